/*
 * Carries a run's timing summary between memory, the JSON file beside the result file, and the
 * Japanese text shown to the examiner. On saving, the summary gets the identity of the run in the
 * result file if it has none, becomes a JSON object and is written atomically. On reading, the
 * JSON is taken member by member, and the first fault found is reported instead of a partly filled
 * summary. The long line for reports and the short one for the panel are built from the same
 * figures by appending clauses, and timingNeedsNotice tells whether those figures call for
 * attention.
 */
#include "results/run_timing_summary.h"

#include "results/json_document.h"
#include "results/result_file_reader.h"
#include "results/result_panel_texts.h"
#include "results/run_timing_check.h"
#include "settings/atomic_file.h"
#include "settings/file_read.h"

#include <cmath>
#include <sys/stat.h>
#include <utility>

namespace owl {

namespace {

// Written to each file, and the parser refuses any other number. Members that may be absent are
// handled as optional under the same number, so raising it would make existing files unreadable.
constexpr int kFormat = 1;
// A summary is a few hundred bytes; anything far larger is not one.
constexpr std::size_t kMaxBytes = 64 * 1024;

// These words are stored in the file and readWorst compares against the same spellings, so both
// must change together. The last return only serves a value outside the enumeration.
const char* pointName(TimingPoint p)
{
    switch (p) {
    case TimingPoint::Onset:
        return "onset";
    case TimingPoint::ExposureEnd:
        return "exposure end";
    case TimingPoint::End:
        return "end";
    }
    return "onset";
}

const char* pointText(TimingPoint p)
{
    // Japanese words for the same points, fitted into the "第 N 提示の…" clause of timingSummaryLine;
    // they are never stored.
    switch (p) {
    case TimingPoint::Onset:
        return "開始";
    case TimingPoint::ExposureEnd:
        return "消去";
    case TimingPoint::End:
        return "終わり";
    }
    return "開始";
}

JsonValue trialOrNull(std::int32_t trialNo)
{
    // Presentations are numbered from 1 and 0 stands for none. None is written as null, which
    // count() turns back into 0 for nullable members.
    return trialNo > 0 ? JsonValue::makeNumber(trialNo) : JsonValue{};
}

// No run lasts a day: a time or a count beyond this is not a measurement.
constexpr double kMaxMs = 86400.0 * 1000.0;
constexpr double kMaxSeconds = 86400.0;
// Well below the 32-bit integer limits, so a value that passes this bound can be cast without
// overflow.
constexpr double kMaxCount = 1.0e7;

// Reads the members of a summary, keeping the first fault in Japanese.
class MemberReader {
public:
    // Keeps a reference, not a copy: the object must outlive the reader.
    explicit MemberReader(const JsonValue& object) : m_object(object) {}
    bool ok() const { return m_error.empty(); }
    const std::string& error() const { return m_error; }

    // A whole, non-negative number up to limit; null reads as 0 when nullable.
    template <typename T>
    void count(const char* name, T* out, double limit = kMaxCount, bool nullable = false)
    {
        const JsonValue* v = find(name);
        // Null here means either a missing member or an earlier fault. In both cases the output
        // keeps its value.
        if (!v)
            return;
        if (nullable && v->type == JsonValue::Type::Null) {
            *out = 0;
            return;
        }
        // The finiteness test is needed because infinity equals its own floor and would pass as
        // whole. 3.0 is accepted, 3.5 is not.
        if (!v->isNumber() || !std::isfinite(v->number) || v->number != std::floor(v->number))
            return fail(name, "整数ではありません");
        if (v->number < 0 || v->number > limit)
            return fail(name, "範囲外の値です");
        *out = static_cast<T>(v->number);
    }
    // A finite number of at most limit either side of 0.
    void number(const char* name, double* out, double limit)
    {
        const JsonValue* v = find(name);
        if (!v)
            return;
        if (!v->isNumber())
            return fail(name, "数ではありません");
        if (!std::isfinite(v->number) || std::fabs(v->number) > limit)
            return fail(name, "範囲外の値です");
        *out = v->number;
    }
    void text(const char* name, std::string* out, bool optional = false)
    {
        // Looks the member up directly, since find() would record its absence as a fault. An
        // optional member that is present must still be a string.
        const JsonValue* v = m_object.find(name);
        if (!v && optional)
            return;
        v = find(name);
        if (!v)
            return;
        if (v->type != JsonValue::Type::String)
            return fail(name, "文字列ではありません");
        *out = v->text;
    }
    void fail(const std::string& name, const char* why)
    {
        // Only the first fault is kept, so the message names the member where reading went wrong
        // and not a later consequence.
        if (m_error.empty())
            m_error = name + " が" + why;
    }
    bool isNull(const char* name) const
    {
        // False for a missing member as well, so the caller goes on to read it and the absence is
        // reported.
        const JsonValue* v = m_object.find(name);
        return v && v->type == JsonValue::Type::Null;
    }
    bool has(const char* name) const { return m_object.find(name) != nullptr; }

private:
    const JsonValue* find(const char* name)
    {
        // After a fault every later lookup gives null. Callers can therefore read a series of
        // members and check ok() once at the end.
        if (!ok())
            return nullptr;
        const JsonValue* v = m_object.find(name);
        if (!v)
            fail(name, "ありません");
        return v;
    }

    const JsonValue& m_object;
    std::string m_error;
};

// The members that only a measured worst presentation has.
void readWorst(MemberReader& in, TimingIntegrity& t)
{
    // WorstPresentation must have been read before this call. When it is 0 the writer stored null
    // in the other three members, which the strict reads below would reject.
    if (t.WorstTrialNo == 0)
        return;
    double elapsed = 0;
    in.number("WorstDeviationMs", &t.WorstDeviationMs, kMaxMs);
    // Read through a double, but count() accepts only whole seconds from 0 to 86400, so the cast
    // loses nothing.
    in.count("WorstElapsedSeconds", &elapsed, kMaxSeconds);
    t.WorstElapsedS = static_cast<std::int32_t>(elapsed);
    std::string point;
    in.text("WorstPoint", &point);
    if (point == "exposure end")
        t.WorstPoint = TimingPoint::ExposureEnd;
    else if (point == "end")
        t.WorstPoint = TimingPoint::End;
    else if (point == "onset")
        t.WorstPoint = TimingPoint::Onset;
    else if (in.ok())
        in.fail("WorstPoint", "知らない値です");
}

bool readFlag(const JsonValue& object, const char* name, bool* out)
{
    // A missing flag and one that is not a boolean are treated alike, and the output is then left
    // untouched.
    const JsonValue* v = object.find(name);
    if (!v || v->type != JsonValue::Type::Bool)
        return false;
    *out = v->boolean;
    return true;
}

} // namespace

std::string onsetTimesName(const RunTimingSummary& s)
{
    // The presentation mode decides first: feedback matters only for a frame-locked run, where its
    // hardware clock flag picks between the two feedback sources.
    if (s.Presentation != kFrameLocked)
        return "program's own stamps";
    if (s.Feedback)
        return s.Feedback->HwClock ? "display hardware" : "compositor's estimate";
    return "display server";
}

std::string timingSummaryPathFor(const std::string& resultPath)
{
    const std::size_t slash = resultPath.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // A dot counts as an extension only after the last slash. "/data/RUN.OWL" gives
    // "/data/RUN.timing.json", and "/a.b/RUN" gives "/a.b/RUN.timing.json" without cutting the
    // folder's name.
    std::size_t dot = resultPath.find_last_of('.');
    if (dot == std::string::npos || dot < nameStart)
        dot = resultPath.size();
    return resultPath.substr(0, dot) + ".timing.json";
}

JsonValue timingSummaryValue(const RunTimingSummary& s)
{
    // Figures that were not measured are written as null and not left out, because the parser
    // reports most missing members as faults. Any new member should be optional there, or files
    // saved earlier will be refused.
    const TimingIntegrity& t = s.Integrity;
    JsonValue o = JsonValue::makeObject();
    o.add("Format", JsonValue::makeNumber(kFormat));
    o.add("Presentation", JsonValue::makeString(s.Presentation));
    o.add("Reason", JsonValue::makeString(s.Reason));
    // Kept to four decimals: 16.666667 becomes 16.6667. An unknown period becomes null, which the
    // parser skips.
    o.add("RefreshPeriodMs", s.RefreshPeriodMs > 0
                                 ? JsonValue::makeNumber(std::round(s.RefreshPeriodMs * 1e4) / 1e4)
                                 : JsonValue{});
    o.add("Presentations", JsonValue::makeNumber(t.Presentations));
    // Tells a reader of the file which limit the irregular count was made with. The parser does
    // not take it back, and timingSummaryLine prints the current constant, so changing that
    // constant also changes the text shown for files already saved.
    o.add("IrregularLimitMs", JsonValue::makeNumber(kIrregularDeviationMs));
    o.add("IrregularPresentations", JsonValue::makeNumber(t.Irregular));
    // One decimal is kept, so 12.34 is stored as 12.3 and read back as that.
    o.add("WorstDeviationMs",
          t.WorstTrialNo > 0 ? JsonValue::makeNumber(std::round(t.WorstDeviationMs * 10) / 10) : JsonValue{});
    o.add("WorstPresentation", trialOrNull(t.WorstTrialNo));
    o.add("WorstElapsedSeconds", t.WorstTrialNo > 0 ? JsonValue::makeNumber(t.WorstElapsedS) : JsonValue{});
    o.add("WorstPoint", t.WorstTrialNo > 0 ? JsonValue::makeString(pointName(t.WorstPoint)) : JsonValue{});
    o.add("StallPresses", JsonValue::makeNumber(t.StallPresses));
    o.add("UnscoredPresentations", JsonValue::makeNumber(t.UnscoredPresentations));
    o.add("UntimedPresses", JsonValue::makeNumber(t.UntimedPresses));
    o.add("Fallbacks", JsonValue::makeNumber(t.Fallbacks));
    o.add("UnsynchronisedFromPresentation", trialOrNull(t.FirstFallbackTrialNo));
    o.add("UnsynchronisedPresentations", JsonValue::makeNumber(t.UnsynchronisedPresentations));
    o.add("Resumptions", JsonValue::makeNumber(t.Resumptions));
    o.add("FrameLockedAgainFromPresentation", trialOrNull(t.LastResumedTrialNo));
    o.add("KnownThroughPresentation", trialOrNull(s.KnownThroughPresentation));
    // Left out when unknown; the parser then leaves it empty and the identity test is skipped.
    if (!s.Run.empty())
        o.add("Run", JsonValue::makeString(s.Run));
    if (!s.Session.empty()) {
        o.add("Session", JsonValue::makeString(s.Session));
        // Derived from the mode and the feedback for whoever reads the file; the parser does not
        // use it.
        o.add("OnsetTimes", JsonValue::makeString(onsetTimesName(s)));
    }
    if (s.Feedback) {
        // The parser demands all four flags, the clock and the discarded count once this object
        // exists; only the drift may be missing.
        JsonValue f = JsonValue::makeObject();
        f.add("vsync", JsonValue::makeBool(s.Feedback->Vsync));
        f.add("hw_clock", JsonValue::makeBool(s.Feedback->HwClock));
        f.add("hw_completion", JsonValue::makeBool(s.Feedback->HwCompletion));
        f.add("zero_copy", JsonValue::makeBool(s.Feedback->ZeroCopy));
        f.add("Clock", JsonValue::makeString(s.Feedback->Clock));
        f.add("Discarded", JsonValue::makeNumber(s.Feedback->Discarded));
        f.add("ClockDriftMs", JsonValue::makeNumber(std::round(s.Feedback->ClockDriftMs * 1e4) / 1e4));
        o.add("Feedback", std::move(f));
    }
    return o;
}

std::string timingSummaryJson(const RunTimingSummary& s)
{
    return serializeJson(timingSummaryValue(s));
}

std::optional<RunTimingSummary> parseTimingSummary(const std::string& text, std::string* error)
{
    // The caller may pass no error string when only success matters, as fitsItsResult does.
    auto fail = [error](std::string why) -> std::optional<RunTimingSummary> {
        if (error)
            *error = std::move(why);
        return std::nullopt;
    };
    const JsonParseResult parsed = parseJson(text);
    if (!parsed.ok)
        return fail("JSON として読めません（" + std::to_string(parsed.errorOffset) + " バイト目）");
    const JsonValue& o = parsed.value;
    // An object without Format is called something other than a summary, while a wrong number is
    // called an unknown form, so the two cases can be told apart.
    if (o.type != JsonValue::Type::Object || !o.find("Format"))
        return fail("タイミングの要約ではありません");
    MemberReader in(o);
    int format = 0;
    in.count("Format", &format);
    // Checked before any other member, so a different layout is reported as such and not as a
    // missing or odd member.
    if (!in.ok() || format != kFormat)
        return fail("知らない形式の要約です");
    RunTimingSummary s;
    TimingIntegrity& t = s.Integrity;
    in.text("Presentation", &s.Presentation);
    if (in.ok() && s.Presentation != kFrameLocked && s.Presentation != kUnsynchronised)
        in.fail("Presentation", "知らない値です");
    in.text("Reason", &s.Reason);
    // Null is allowed, but absence is a fault that number() reports.
    if (!in.isNull("RefreshPeriodMs")) {
        in.number("RefreshPeriodMs", &s.RefreshPeriodMs, 1000.0);
        // number() accepts either sign, so zero and negative periods are refused here. What
        // remains is above 0 and at most 1000 ms.
        if (in.ok() && !(s.RefreshPeriodMs > 0))
            in.fail("RefreshPeriodMs", "範囲外の値です");
    }
    in.count("Presentations", &t.Presentations);
    in.count("IrregularPresentations", &t.Irregular);
    in.count("WorstPresentation", &t.WorstTrialNo, kMaxCount, true);
    in.count("StallPresses", &t.StallPresses);
    in.count("Fallbacks", &t.Fallbacks);
    in.count("UnsynchronisedFromPresentation", &t.FirstFallbackTrialNo, kMaxCount, true);
    in.count("UnsynchronisedPresentations", &t.UnsynchronisedPresentations);
    in.count("Resumptions", &t.Resumptions);
    in.count("FrameLockedAgainFromPresentation", &t.LastResumedTrialNo, kMaxCount, true);
    // Nullable covers only a null value, so the member's presence has to be tested first.
    if (in.has("KnownThroughPresentation"))
        in.count("KnownThroughPresentation", &s.KnownThroughPresentation, kMaxCount, true);
    in.text("Run", &s.Run, true);
    in.text("Session", &s.Session, true);
    // Absent from the summaries of older versions, which scored every presentation and press.
    if (in.has("UnscoredPresentations"))
        in.count("UnscoredPresentations", &t.UnscoredPresentations);
    if (in.has("UntimedPresses"))
        in.count("UntimedPresses", &t.UntimedPresses);
    // Has to follow the reading of WorstPresentation above, which decides whether these members
    // are expected.
    readWorst(in, t);
    if (!in.ok())
        return fail(in.error());
    // Each figure may be within its own range and still contradict another: 12 irregular out of 10
    // presentations is refused here.
    if (t.Irregular > t.Presentations || t.UnsynchronisedPresentations > t.Presentations)
        return fail("ずれた提示の数が提示の数より多くなっています");
    // Returning to frame lock presupposes having left it, so 2 fallbacks with 3 resumptions cannot
    // be a real run.
    if (t.Resumptions > t.Fallbacks)
        return fail("同期への復帰が同期をやめた回数より多くなっています");
    if (const JsonValue* f = o.find("Feedback"); f != nullptr) {
        if (f->type != JsonValue::Type::Object)
            return fail("Feedback がオブジェクトではありません");
        RunTimingSummary::PresentationFeedback feedback;
        // A separate reader, so that its faults can be prefixed with the name of the object they
        // lie in.
        MemberReader fin(*f);
        fin.text("Clock", &feedback.Clock);
        fin.count("Discarded", &feedback.Discarded);
        if (fin.has("ClockDriftMs"))
            fin.number("ClockDriftMs", &feedback.ClockDriftMs, kMaxMs);
        if (!fin.ok())
            return fail("Feedback の " + fin.error());
        if (!readFlag(*f, "vsync", &feedback.Vsync) || !readFlag(*f, "hw_clock", &feedback.HwClock) ||
            !readFlag(*f, "hw_completion", &feedback.HwCompletion) ||
            !readFlag(*f, "zero_copy", &feedback.ZeroCopy))
            return fail("Feedback の印が真偽値ではありません");
        s.Feedback = feedback;
    }
    return s;
}

TimingSummaryRead readTimingSummaryFor(const std::string& resultPath)
{
    // Three outcomes: not found, found with an error, or found with a summary.
    // checkTimingSummaryFor maps the first two to Absent and Unreadable, and tests the third
    // against the run.
    TimingSummaryRead r;
    const std::string path = timingSummaryPathFor(resultPath);
    const FileRead read = readFileSafely(path, kMaxBytes);
    if (read.failure == ReadFailure::Missing) {
        struct stat info {};
        // A link to nothing also reads as missing. lstat sees the link itself, so this is reported
        // as a fault and not taken for a run without a summary.
        if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
            r.found = true;
            r.error = "リンク先のファイルがありません";
        }
        return r;
    }
    r.found = true;
    if (!read) {
        r.error = read.japaneseReason();
        return r;
    }
    r.summary = parseTimingSummary(read.bytes, &r.error);
    return r;
}

std::string writeTimingSummaryFor(const std::string& resultPath, const RunTimingSummary& summary)
{
    RunTimingSummary s = summary;
    // The identity is taken from the saved file, so the result file must be written before its
    // summary. If it cannot be read, the summary is still written, without an identity.
    if (s.Run.empty()) {
        const ResultFileReadResult result = readResultFile(resultPath);
        if (result.ok)
            s.Run = runIdentity(result.content.record);
    }
    const WriteResult written = writeFileAtomically(timingSummaryPathFor(resultPath), timingSummaryJson(s));
    // An empty string means success; otherwise the text says why the write failed.
    return written ? std::string() : japaneseErrorText(written.error);
}

bool timingNeedsNotice(const RunTimingSummary& s)
{
    const TimingIntegrity& t = s.Integrity;
    // A run that was unsynchronised from its start does not need notice for that alone; only
    // falling back during the run counts.
    return t.Irregular > 0 || t.StallPresses > 0 || t.Fallbacks > 0 || t.UnscoredPresentations > 0 ||
           t.UntimedPresses > 0 || s.KnownThroughPresentation > 0;
}

std::string timingSummaryLine(const RunTimingSummary& s)
{
    const TimingIntegrity& t = s.Integrity;
    std::string line;
    // The first clause has three forms: irregular presentations with details of the worst, all as
    // planned with the largest deviation, or nothing measured. The clauses below are appended to
    // whichever was chosen. The plus in the format keeps the sign visible, as in "+24 ms".
    if (t.Irregular > 0)
        line = formatText(
            "タイミング: 予定から %.0f ms を超えてずれた提示が %u 回（最大 %+.0f ms、第 %d 提示の%s、"
            "%d 秒）",
            kIrregularDeviationMs, t.Irregular, t.WorstDeviationMs, t.WorstTrialNo, pointText(t.WorstPoint),
            t.WorstElapsedS);
    else if (t.WorstTrialNo > 0)
        line = formatText(t.UnscoredPresentations > 0
                              ? "タイミング: 採点した全 %u 提示が予定どおり（ずれは最大 %+.1f ms）"
                              : "タイミング: 全 %u 提示が予定どおり（ずれは最大 %+.1f ms）",
                          t.Presentations, t.WorstDeviationMs);
    else
        line = "タイミング: 測った提示はありません";
    if (t.UnscoredPresentations > 0)
        line +=
            formatText("、予定どおりに表示されなかった提示 %u 回は採点していません", t.UnscoredPresentations);
    if (t.StallPresses > 0)
        line += formatText("、画面に何もない間の押下 %u 回は採点していません", t.StallPresses);
    if (t.UntimedPresses > 0)
        line +=
            formatText("、画面の停止直後で時刻の分からない押下 %u 回は採点していません", t.UntimedPresses);
    // Names the first fallback and the last resumption; any changes between them are not listed.
    // The other branch covers a run that was unsynchronised without falling back.
    if (t.Fallbacks > 0) {
        line += formatText("、第 %d 提示から画面の更新に同期せずに提示", t.FirstFallbackTrialNo);
        if (t.Resumptions > 0)
            line += formatText("（第 %d 提示から同期に復帰）", t.LastResumedTrialNo);
    } else if (s.Presentation == kUnsynchronised) {
        line += "、画面の更新に同期せずに提示";
    }
    // Starts a new sentence, since it limits everything said before it to the presentations up to
    // that number.
    if (s.KnownThroughPresentation > 0)
        line += formatText("。途中で止まった検査の記録から作った要約で、第 %d 提示より後のタイミングは"
                           "わかりません",
                           s.KnownThroughPresentation);
    return line;
}

std::string timingPanelLine(const RunTimingSummary& s)
{
    const TimingIntegrity& t = s.Integrity;
    // Short enough for the panel's one line at 1280 x 720: no spaces between the Japanese and the figures.
    std::string line = "タイミング: ";
    // Empty until a clause has been added, so the line never begins with a dot. Each clause that
    // may be followed by another has to set it.
    const char* separator = "";
    // What the display's stall left out of the score comes before the worst deviation, which the full
    // line still gives.
    const bool leftOut = t.UnscoredPresentations > 0 || t.UntimedPresses > 0;
    // When something was left out of the score, the irregular clause shrinks to its count to make
    // room for the exclusions.
    if (t.Irregular > 0 && leftOut) {
        line += formatText("ずれた提示%u回", t.Irregular);
        separator = "・";
    } else if (t.Irregular > 0) {
        line +=
            formatText("ずれた提示%u回(最大%+.0fms、%d秒)", t.Irregular, t.WorstDeviationMs, t.WorstElapsedS);
        separator = "・";
    }
    // More fallbacks than resumptions means the run ended without frame lock. With 2 and 1 the
    // clause appears; with 2 and 2 it does not.
    if (t.Fallbacks > t.Resumptions) {
        line += separator + formatText("第%d提示から同期なし", t.FirstFallbackTrialNo);
        separator = "・";
    }
    // What was left out of the score: presentations not shown as planned, and presses that answered
    // nothing on screen or have no known time (the full line says which).
    const std::uint32_t presses = t.StallPresses + t.UntimedPresses;
    // Both kinds of exclusion share one clause. With 3 presentations, 2 stall presses and 1
    // untimed press it reads "提示3回と押下3回除外".
    if (t.UnscoredPresentations > 0 && presses > 0)
        line += separator + formatText("提示%u回と押下%u回除外", t.UnscoredPresentations, presses);
    else if (t.UnscoredPresentations > 0)
        line += separator + formatText("提示%u回除外", t.UnscoredPresentations);
    else if (presses > 0)
        line += separator + formatText("押下%u回除外", presses);
    if (t.UnscoredPresentations > 0 || presses > 0)
        separator = "・";
    if (s.KnownThroughPresentation > 0)
        line += separator + formatText("第%d提示より後は不明", s.KnownThroughPresentation);
    return line;
}

} // namespace owl
