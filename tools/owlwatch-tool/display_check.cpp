// owlwatch-tool display-check [--json]: opens a full-screen test window for a few seconds and says
// whether a run on this screen would show its figures at the display's frames, why not, and what the
// lab can do about it.
#include "display_check.h"

#include "json_writer.h"
#include "subcommand.h"
#include "tool_args.h"

#include <cstdio>
#include <cstdlib>
#include <ostream>

namespace owltool {

namespace {

// Shared by the registration, the usage errors and the first words of a failure message.
constexpr const char* kName = "display-check";
// The exit codes given here are those runDisplayCheck returns, and the end of the process in its
// lost handler uses code 2 as well.
constexpr const char* kUsage =
    "usage: owlwatch-tool display-check [--json]\n"
    "  Opens a full-screen window for a few seconds and reports how a run on this screen would present\n"
    "  its figures. Exit code 0: frame-locked, 1: unsynchronised, 2: no display to check (unset,\n"
    "  unreadable, unreachable, not answering, or lost during the check).\n";

// Describes the compositor in one line. A running one without a name is still reported, as
// unnamed.
std::string compositorLine(const DisplayReport& r)
{
    if (!r.compositorRunning)
        return "なし";
    std::string line = r.compositorName.empty() ? std::string("名前不明") : r.compositorName;
    // Three states: not known, stepped aside, still compositing. The empty optional has to be
    // ruled out before it is dereferenced.
    if (!r.steppedAside)
        line += "（全画面ウィンドウの合成を止めたかどうかは分かりません）";
    else if (*r.steppedAside)
        line += "（全画面ウィンドウの合成を止めました）";
    else
        line += "（全画面ウィンドウも合成しています）";
    return line;
}

// Prints the report for a person. Lines whose value was not measured are left out or say so, so a
// zero is not taken for a reading.
void writeText(const DisplayReport& r, std::ostream& out)
{
    out << "画面の確認\n";
    out << "  提示方式: " << r.mode
        << (r.frameLocked ? "（図形は画面のフレームに合わせて提示されます）\n"
                          : "（図形は画面の更新に同期せずに提示されます）\n");
    out << "  理由: " << (r.frameLocked ? std::string("―") : r.reasonText + "（" + r.reason + "）") << "\n";
    char period[64];
    // A period of 0 means not measured, and the test also keeps it out of the division. A period
    // of 16.67 ms prints with 1000 / 16.67, that is 60.0 Hz.
    if (r.refreshPeriodMs > 0)
        std::snprintf(period, sizeof period, "%.2f ms（%.1f Hz）", r.refreshPeriodMs,
                      1000.0 / r.refreshPeriodMs);
    else
        std::snprintf(period, sizeof period, "測れませんでした");
    out << "  画面の更新周期: " << period << "\n";
    // Without a frame clock the offset means nothing, so the whole line is dropped.
    if (!r.frameClock.empty()) {
        char clock[160];
        // The clock's name is text of unknown length; snprintf cuts the line at the buffer's size
        // instead of writing past it.
        std::snprintf(clock, sizeof clock, "%s（キー入力の時計 CLOCK_MONOTONIC との差 %.2f ms）",
                      r.frameClock.c_str(), r.frameClockOffsetMs);
        out << "  表示時刻の時計: " << clock << "\n";
    }
    out << "  セッション: " << r.session << "\n";
    // Matches a native Wayland session only; "XWayland" is a different text and skips this block.
    if (r.session == "Wayland") {
        out << "  Wayland の機能: " << (r.waylandProtocols.empty() ? std::string("―") : r.waylandProtocols)
            << "\n";
        // hw_clock is the Wayland presentation flag for a time stamp that came from the display
        // hardware. It is looked for as a part of the joined flags.
        out << "  表示時刻の種類: " << (r.feedbackFlags.empty() ? std::string("―") : r.feedbackFlags)
            << (r.feedbackFlags.find("hw_clock") != std::string::npos
                    ? "（画面の装置が知らせた時刻です）\n"
                    : "（コンポジターが見積もった時刻で、画面の装置の時刻ではありません）\n");
        if (r.announcedPeriodMs > 0) {
            char announced[64];
            std::snprintf(announced, sizeof announced, "%.2f ms", r.announcedPeriodMs);
            out << "  画面が知らせる更新周期: " << announced << "\n";
        }
    }
    out << "  合成マネージャー: " << compositorLine(r) << "\n";
    out << "  ウィンドウマネージャー: " << (r.windowManager.empty() ? std::string("なし") : r.windowManager)
        << "\n";
    out << "  リアルタイム優先度: " << (r.realtime ? "使えます" : "使えません") << "\n";
    if (r.cpus > 0)
        out << "  使える CPU: " << r.cpus << "\n";
    // Spells out what being unsynchronised does to the recorded times, so it is printed for that
    // result only.
    if (!r.frameLocked)
        out << "  検査への影響: "
               "図形が画面に出た時刻は分からず、記録される時刻はプログラム自身が描いた時刻です。"
               "反応時間はその分だけずれ（どれだけかは分かりません）、提示時間は画面のフレームの整数倍に"
               "なりません。\n";
    out << "できること:\n";
    if (r.advice.empty())
        out << "  このままで正確なタイミングで検査できます。\n";
    for (const std::string& a : r.advice)
        out << "  ・" << a << "\n";
}

// Gives the same findings for programs. Values that are not known become null and keep their key,
// but the Wayland object appears only in a Wayland session.
void writeJson(const DisplayReport& r, std::ostream& out)
{
    JsonWriter json;
    json.beginObject();
    json.field("Presentation", r.mode);
    if (r.frameLocked) {
        json.key("Reason").null();
        json.key("ReasonText").null();
    } else {
        json.field("Reason", r.reason);
        json.field("ReasonText", r.reasonText);
    }
    if (r.refreshPeriodMs > 0)
        json.field("RefreshPeriodMs", r.refreshPeriodMs);
    else
        json.key("RefreshPeriodMs").null();
    // The key is written before the branch, so each side must follow it with exactly one value:
    // null or the object.
    json.key("FrameClock");
    if (r.frameClock.empty()) {
        json.null();
    } else {
        json.beginObject(true);
        json.field("Clock", r.frameClock);
        // The same value that the text prints as the difference from the key input's clock.
        json.field("LeastLatenessMs", r.frameClockOffsetMs);
        json.endObject();
    }
    json.field("Session", r.session);
    if (r.session == "Wayland") {
        json.key("Wayland").beginObject();
        json.field("Protocols", r.waylandProtocols);
        json.field("FeedbackFlags", r.feedbackFlags);
        json.field("DisplayHardwareTimes", r.feedbackFlags.find("hw_clock") != std::string::npos);
        if (r.announcedPeriodMs > 0)
            json.field("AnnouncedRefreshPeriodMs", r.announcedPeriodMs);
        else
            json.key("AnnouncedRefreshPeriodMs").null();
        json.field("PresentationClockOffsetMs", r.clockOffsetMs);
        json.endObject();
    }
    json.key("Compositor").beginObject();
    json.field("Running", r.compositorRunning);
    if (r.compositorName.empty())
        json.key("Name").null();
    else
        json.field("Name", r.compositorName);
    // Null means that it could not be told, which a reader must not take for false.
    if (r.steppedAside)
        json.field("SteppedAside", *r.steppedAside);
    else
        json.key("SteppedAside").null();
    json.endObject();
    if (r.windowManager.empty())
        json.key("WindowManager").null();
    else
        json.field("WindowManager", r.windowManager);
    json.field("RealtimePriority", r.realtime);
    if (r.cpus > 0)
        json.field("Cpus", r.cpus);
    else
        json.key("Cpus").null();
    json.array("Advice", r.advice);
    json.endObject();
    out << json.text() << "\n";
}

} // namespace

// Declared in the header, so it stays outside the unnamed namespace. The text goes to err in
// either mode, and the JSON to out only when asked, which keeps out empty for a plain failure.
void writeFailure(const DisplayFailure& failure, bool json, std::ostream& out, std::ostream& err)
{
    err << "owlwatch-tool " << kName << ": " << failure.text << "\n";
    err.flush();
    if (!json)
        return;
    JsonWriter writer;
    writer.beginObject();
    writer.key("Presentation").null();
    writer.field("Problem", failure.problem);
    writer.field("ProblemText", failure.text);
    if (failure.display.empty())
        writer.key("Display").null();
    else
        writer.field("Display", failure.display);
    writer.endObject();
    out << writer.text() << "\n";
    // Both streams are flushed here because the lost handler ends the process with _Exit, which
    // need not write out what is still buffered; without this the JSON could vanish.
    out.flush();
}

namespace {

// Runs the check and picks the output. A failure can arrive in two ways, through the lost handler
// or as a false return, and both report through writeFailure with the same exit code.
int runDisplayCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const ParsedArgs parsed = parseArgs(args, {}, {"json"});
    if (parsed.help) {
        out << kUsage;
        return kExitOk;
    }
    if (!parsed.error.empty())
        return usageError(err, kName, parsed.error);
    if (!parsed.positional.empty())
        return usageError(err, kName, "takes no file");
    const bool json = parsed.has("json");
    DisplayReport report;
    DisplayFailure problem;
    // Holds references to out and err, so it may be called only while this function runs. _Exit
    // runs no destructors or exit handlers, so ending the tool does not wait on a display that has
    // stopped answering.
    const DisplayLost lost = [json, &out, &err](const DisplayFailure& failure) {
        writeFailure(failure, json, out, err);
        std::_Exit(kExitUsage);
    };
    // The report is used only after a true return; on false, problem carries the reason instead.
    if (!checkDisplay(report, problem, lost)) {
        writeFailure(problem, json, out, err);
        return kExitUsage;
    }
    if (json)
        writeJson(report, out);
    else
        writeText(report, out);
    // An unsynchronised screen is a finding, not an error: the full report has been written, and
    // the exit code lets a script tell the two results apart.
    return report.frameLocked ? kExitOk : kExitInvalid;
}

// Makes the check available as a subcommand; runDisplayCheck cannot be named from other sources.
const Registration registration{
    {kName, "open a full-screen test window and say whether runs here are frame-locked", &runDisplayCheck}};

} // namespace

} // namespace owltool
