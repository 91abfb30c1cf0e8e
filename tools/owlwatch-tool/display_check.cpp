// owlwatch-tool display-check [--json]: opens a full-screen test window for a few seconds and says
// whether a run on this screen would show its figures at the display's frames, why not, and what the
// lab can do about it.
#include "display_check.h"

#include "json_writer.h"
#include "subcommand.h"
#include "tool_args.h"

#include <cstdio>
#include <ostream>

namespace owltool {

namespace {

constexpr const char* kName = "display-check";
constexpr const char* kUsage =
    "usage: owlwatch-tool display-check [--json]\n"
    "  Opens a full-screen window for a few seconds and reports how a run on this screen would present\n"
    "  its figures. Exit code 0: frame-locked, 1: unsynchronised, 2: no display to check.\n";

std::string compositorLine(const DisplayReport& r)
{
    if (!r.compositorRunning)
        return "なし";
    std::string line = r.compositorName.empty() ? std::string("名前不明") : r.compositorName;
    if (!r.steppedAside)
        line += "（全画面ウィンドウの合成を止めたかどうかは分かりません）";
    else if (*r.steppedAside)
        line += "（全画面ウィンドウの合成を止めました）";
    else
        line += "（全画面ウィンドウも合成しています）";
    return line;
}

void writeText(const DisplayReport& r, std::ostream& out)
{
    out << "画面の確認\n";
    out << "  提示方式: " << r.mode
        << (r.frameLocked ? "（図形は画面のフレームに合わせて提示されます）\n"
                          : "（図形は画面の更新に同期せずに提示されます）\n");
    out << "  理由: " << (r.frameLocked ? std::string("―") : r.reasonText + "（" + r.reason + "）") << "\n";
    char period[64];
    if (r.refreshPeriodMs > 0)
        std::snprintf(period, sizeof period, "%.2f ms（%.1f Hz）", r.refreshPeriodMs, 1000.0 / r.refreshPeriodMs);
    else
        std::snprintf(period, sizeof period, "測れませんでした");
    out << "  画面の更新周期: " << period << "\n";
    if (!r.frameClock.empty()) {
        char clock[160];
        std::snprintf(clock, sizeof clock, "%s（キー入力の時計 CLOCK_MONOTONIC との差 %.2f ms）",
                      r.frameClock.c_str(), r.frameClockOffsetMs);
        out << "  表示時刻の時計: " << clock << "\n";
    }
    out << "  セッション: " << r.session << "\n";
    out << "  合成マネージャー: " << compositorLine(r) << "\n";
    out << "  ウィンドウマネージャー: " << (r.windowManager.empty() ? std::string("なし") : r.windowManager)
        << "\n";
    out << "  リアルタイム優先度: " << (r.realtime ? "使えます" : "使えません") << "\n";
    if (r.cpus > 0)
        out << "  使える CPU: " << r.cpus << "\n";
    if (!r.frameLocked)
        out << "  検査への影響: 反応時間は実際より 0～33 ms の不明な分だけ長く記録され、"
               "提示時間は画面のフレームの整数倍になりません。\n";
    out << "できること:\n";
    if (r.advice.empty())
        out << "  このままで正確なタイミングで検査できます。\n";
    for (const std::string& a : r.advice)
        out << "  ・" << a << "\n";
}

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
    json.key("FrameClock");
    if (r.frameClock.empty()) {
        json.null();
    } else {
        json.beginObject(true);
        json.field("Clock", r.frameClock);
        json.field("LeastLatenessMs", r.frameClockOffsetMs);
        json.endObject();
    }
    json.field("Session", r.session);
    json.key("Compositor").beginObject();
    json.field("Running", r.compositorRunning);
    if (r.compositorName.empty())
        json.key("Name").null();
    else
        json.field("Name", r.compositorName);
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
    DisplayReport report;
    std::string error;
    if (!checkDisplay(report, error))
        return failure(err, kName, error, kExitUsage);
    if (parsed.has("json"))
        writeJson(report, out);
    else
        writeText(report, out);
    return report.frameLocked ? kExitOk : kExitInvalid;
}

const Registration registration{
    {kName, "open a full-screen test window and say whether runs here are frame-locked", &runDisplayCheck}};

} // namespace

} // namespace owltool
