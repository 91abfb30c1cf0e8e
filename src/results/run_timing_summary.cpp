#include "results/run_timing_summary.h"

#include "results/json_document.h"
#include "results/result_panel_texts.h"
#include "settings/atomic_file.h"
#include "settings/file_read.h"

#include <cmath>
#include <utility>

namespace owl {

namespace {

constexpr int kFormat = 1;
// A summary is a few hundred bytes; anything far larger is not one.
constexpr std::size_t kMaxBytes = 64 * 1024;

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
    return trialNo > 0 ? JsonValue::makeNumber(trialNo) : JsonValue{};
}

// Reads a whole, non-negative number that fits the field; false when the member is absent or wrong.
template <typename T> bool readCount(const JsonValue& object, const char* name, T* out, bool nullable = false)
{
    const JsonValue* v = object.find(name);
    if (!v)
        return false;
    if (nullable && v->type == JsonValue::Type::Null) {
        *out = 0;
        return true;
    }
    if (!v->isNumber() || v->number < 0 || v->number > 2.0e9 || v->number != std::floor(v->number))
        return false;
    *out = static_cast<T>(v->number);
    return true;
}

bool readNumber(const JsonValue& object, const char* name, double* out)
{
    const JsonValue* v = object.find(name);
    if (!v || !v->isNumber())
        return false;
    *out = v->number;
    return true;
}

bool readText(const JsonValue& object, const char* name, std::string* out)
{
    const JsonValue* v = object.find(name);
    if (!v || v->type != JsonValue::Type::String)
        return false;
    *out = v->text;
    return true;
}

} // namespace

std::string timingSummaryPathFor(const std::string& resultPath)
{
    const std::size_t slash = resultPath.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = resultPath.find_last_of('.');
    if (dot == std::string::npos || dot < nameStart)
        dot = resultPath.size();
    return resultPath.substr(0, dot) + ".timing.json";
}

JsonValue timingSummaryValue(const RunTimingSummary& s)
{
    const TimingIntegrity& t = s.Integrity;
    JsonValue o = JsonValue::makeObject();
    o.add("Format", JsonValue::makeNumber(kFormat));
    o.add("Presentation", JsonValue::makeString(s.Presentation));
    o.add("Reason", JsonValue::makeString(s.Reason));
    o.add("RefreshPeriodMs", s.RefreshPeriodMs > 0
                                 ? JsonValue::makeNumber(std::round(s.RefreshPeriodMs * 1e4) / 1e4)
                                 : JsonValue{});
    o.add("Presentations", JsonValue::makeNumber(t.Presentations));
    o.add("IrregularLimitMs", JsonValue::makeNumber(kIrregularDeviationMs));
    o.add("IrregularPresentations", JsonValue::makeNumber(t.Irregular));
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
    return o;
}

std::string timingSummaryJson(const RunTimingSummary& s)
{
    return serializeJson(timingSummaryValue(s));
}

std::optional<RunTimingSummary> parseTimingSummary(const std::string& text, std::string* error)
{
    auto fail = [error](std::string why) -> std::optional<RunTimingSummary> {
        if (error)
            *error = std::move(why);
        return std::nullopt;
    };
    const JsonParseResult parsed = parseJson(text);
    if (!parsed.ok)
        return fail("not JSON: " + parsed.error);
    const JsonValue& o = parsed.value;
    if (o.type != JsonValue::Type::Object)
        return fail("not a timing summary");
    int format = 0;
    if (!readCount(o, "Format", &format) || format != kFormat)
        return fail("not a timing summary of a known format");
    RunTimingSummary s;
    TimingIntegrity& t = s.Integrity;
    double worstElapsed = 0;
    const JsonValue* worst = o.find("WorstDeviationMs");
    bool ok = readText(o, "Presentation", &s.Presentation) && readText(o, "Reason", &s.Reason) &&
              (s.Presentation == kFrameLocked || s.Presentation == kUnsynchronised) &&
              readCount(o, "Presentations", &t.Presentations) &&
              readCount(o, "IrregularPresentations", &t.Irregular) && t.Irregular <= t.Presentations &&
              readCount(o, "WorstPresentation", &t.WorstTrialNo, true) &&
              readCount(o, "StallPresses", &t.StallPresses) && readCount(o, "Fallbacks", &t.Fallbacks) &&
              readCount(o, "UnsynchronisedFromPresentation", &t.FirstFallbackTrialNo, true) &&
              readCount(o, "UnsynchronisedPresentations", &t.UnsynchronisedPresentations) &&
              readCount(o, "Resumptions", &t.Resumptions) &&
              readCount(o, "FrameLockedAgainFromPresentation", &t.LastResumedTrialNo, true) && worst;
    // Absent from the summaries of older versions, which scored every presentation and press.
    for (auto [name, field] : {std::pair{"UnscoredPresentations", &t.UnscoredPresentations},
                               std::pair{"UntimedPresses", &t.UntimedPresses}})
        if (ok && o.find(name))
            ok = readCount(o, name, field);
    if (ok && t.WorstTrialNo > 0)
        ok = readNumber(o, "WorstDeviationMs", &t.WorstDeviationMs) &&
             readNumber(o, "WorstElapsedSeconds", &worstElapsed);
    if (!ok)
        return fail("a timing summary with missing or wrong members");
    t.WorstElapsedS = static_cast<std::int32_t>(worstElapsed);
    if (std::string point; readText(o, "WorstPoint", &point))
        t.WorstPoint = point == "exposure end" ? TimingPoint::ExposureEnd
                       : point == "end"        ? TimingPoint::End
                                               : TimingPoint::Onset;
    readNumber(o, "RefreshPeriodMs", &s.RefreshPeriodMs);
    return s;
}

TimingSummaryRead readTimingSummaryFor(const std::string& resultPath)
{
    TimingSummaryRead r;
    const std::string path = timingSummaryPathFor(resultPath);
    const FileRead read = readFileSafely(path, kMaxBytes);
    if (read.failure == ReadFailure::Missing)
        return r;
    r.found = true;
    if (!read) {
        r.error = read.reason();
        return r;
    }
    r.summary = parseTimingSummary(read.bytes, &r.error);
    return r;
}

std::string writeTimingSummaryFor(const std::string& resultPath, const RunTimingSummary& summary)
{
    const WriteResult written =
        writeFileAtomically(timingSummaryPathFor(resultPath), timingSummaryJson(summary));
    return written ? std::string() : written.message;
}

bool timingNeedsNotice(const RunTimingSummary& s)
{
    const TimingIntegrity& t = s.Integrity;
    return t.Irregular > 0 || t.StallPresses > 0 || t.Fallbacks > 0 || t.UnscoredPresentations > 0 ||
           t.UntimedPresses > 0;
}

std::string timingSummaryLine(const RunTimingSummary& s)
{
    const TimingIntegrity& t = s.Integrity;
    std::string line;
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
    if (t.Fallbacks > 0) {
        line += formatText("、第 %d 提示から画面の更新に同期せずに提示", t.FirstFallbackTrialNo);
        if (t.Resumptions > 0)
            line += formatText("（第 %d 提示から同期に復帰）", t.LastResumedTrialNo);
    } else if (s.Presentation == kUnsynchronised) {
        line += "、画面の更新に同期せずに提示";
    }
    return line;
}

std::string timingPanelLine(const RunTimingSummary& s)
{
    const TimingIntegrity& t = s.Integrity;
    // Short enough for the panel's one line at 1280 x 720: no spaces between the Japanese and the figures.
    std::string line = "タイミング: ";
    const char* separator = "";
    // What the display's stall left out of the score comes before the worst deviation, which the full
    // line still gives.
    const bool leftOut = t.UnscoredPresentations > 0 || t.UntimedPresses > 0;
    if (t.Irregular > 0 && leftOut) {
        line += formatText("ずれた提示%u回", t.Irregular);
        separator = "・";
    } else if (t.Irregular > 0) {
        line +=
            formatText("ずれた提示%u回(最大%+.0fms、%d秒)", t.Irregular, t.WorstDeviationMs, t.WorstElapsedS);
        separator = "・";
    }
    if (t.Fallbacks > t.Resumptions) {
        line += separator + formatText("第%d提示から同期なし", t.FirstFallbackTrialNo);
        separator = "・";
    }
    // What was left out of the score: presentations not shown as planned, and presses that answered
    // nothing on screen or have no known time (the full line says which).
    const std::uint32_t presses = t.StallPresses + t.UntimedPresses;
    if (t.UnscoredPresentations > 0 && presses > 0)
        line += separator + formatText("提示%u回と押下%u回除外", t.UnscoredPresentations, presses);
    else if (t.UnscoredPresentations > 0)
        line += separator + formatText("提示%u回除外", t.UnscoredPresentations);
    else if (presses > 0)
        line += separator + formatText("押下%u回除外", presses);
    return line;
}

} // namespace owl
