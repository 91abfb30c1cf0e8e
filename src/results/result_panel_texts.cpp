/*
 * Turns a session record into the strings of the result panel, the minute table and the window
 * notes, without changing the record. resultPanelTexts works out the run's length first, then the
 * range, and then formats the figures that panelFigures computes. A figure without a basis appears
 * as a placeholder rather than as 0. The window ends of a run that stopped early are pulled back
 * by shownWindowEnd, which holds that rule for the panel and the measures alike. The minute
 * functions fill one row of cells per minute, in the column order of minuteTableHeaders.
 */
#include "results/result_panel_texts.h"

#include "results/decimal_text.h"
#include "settings/presets.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace owl {

namespace {

const char* const kNoBasis = "....";

// Rounded as every printed figure is (decimalText).
std::string figureText(const PanelFigure& f, int decimals)
{
    // Asked first, so that a figure which does not apply to an area shows "--" and not the "...."
    // of one that lacks data.
    if (f.missing == MissingBasis::NotForArea)
        return "--";
    return f.computed() ? decimalText(*f.value, decimals) : kNoBasis;
}

void fillFigureTexts(PanelTexts& t, const PanelFigures& f)
{
    t.CorrectRate = figureText(f.CorrectRate, 1);
    t.CorrectRateSd = figureText(f.CorrectRateSd, 2);
    t.RtMean = f.RtMean.computed() ? formatText("%i", static_cast<int>(*f.RtMean.value)) : kNoBasis;
    t.RtSd = figureText(f.RtSd, 1);
    t.Cv = figureText(f.Cv, 3);
    t.OeRate = figureText(f.OeRate, 1);
    t.CeRate = figureText(f.CeRate, 1);
    t.TotalError = figureText(f.TotalError, 1);
    const std::string reasons = missingFiguresNote(f);
    // The placeholder leads the note, so the reader can tie the reasons to the cells that show it.
    t.MissingNote = reasons.empty() ? std::string() : std::string(kNoBasis) + ": " + reasons;
    t.MinutesNote = summarisedMinutesText(f);
}

} // namespace

std::string formatText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The first vsnprintf uses up the argument list it is given, so the measuring pass runs on a
    // copy and args stays fresh for the writing pass.
    va_list copy;
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (size > 0) {
        // One byte more for the terminator that vsnprintf writes, cut off again afterwards. A size
        // of 0, or a negative one from a format error, leaves the text empty.
        out.resize(static_cast<std::size_t>(size) + 1);
        std::vsnprintf(out.data(), out.size(), format, args);
        out.resize(static_cast<std::size_t>(size));
    }
    va_end(args);
    return out;
}

FigureRange figureRange(const ConditionsSnapshot& c)
{
    FigureRange r;
    const int T = c.TotalTaskTime;
    // AreaStopTime counts back from the end of the run: T 600, AreaStartTime 120 and AreaStopTime
    // 60 give 120 to 540. A set ReverseTarget overrides the area switch.
    if (c.ResultAreaSw != 0 && c.ReverseTarget == 0) {
        r.Area = true;
        r.From = c.AreaStartTime;
        r.To = T - c.AreaStopTime;
        return r;
    }
    if (c.ReverseTarget != 0) {
        r.From = 0;
        r.To = T;
        return r;
    }
    // T + 1 lets a run one second short of a full minute keep that minute: 599 gives 10. With the
    // first minute left out, ReptCalcSession 5 and T 600, To is 60 * min(1 + 5, 10) = 360.
    // AutoAppearStart, when its switch is on, goes before ReptCalcSession.
    r.From = c.ReptFirstExitSw != 0 ? 60 : 0;
    if (c.AutoAppearTimeSw != 0)
        r.To = 60 * std::min(c.AutoAppearStart, (T + 1) / 60);
    else if (c.ReptCalcSession > 0)
        r.To = 60 * std::min(r.From / 60 + c.ReptCalcSession, (T + 1) / 60);
    else
        r.To = T;
    return r;
}

// An early end can only shorten the window: a planned 360 becomes 200 if the run stopped at 200
// and stays 360 if it stopped at 400.
int shownWindowEnd(int plannedEnd, const RunLength& length)
{
    return length.EndedEarly ? std::min(plannedEnd, length.ActualSeconds) : plannedEnd;
}

FigureRange figureRange(const ConditionsSnapshot& conditions, const RunLength& length)
{
    FigureRange r = figureRange(conditions);
    r.To = shownWindowEnd(r.To, length);
    return r;
}

MeasuresWindow measuresWindow(int from, int to, const ConditionsSnapshot& c, const RunLength& length)
{
    // Only a window of ReptCalcSession minutes takes the extra second; one that ends with progressive
    // exposure or at the run's end stops where the panel's range does.
    const bool extraSecond = c.AutoAppearTimeSw == 0 && c.ReptCalcSession > 0 && to > from;
    MeasuresWindow w;
    w.From = from;
    w.LastSecond = shownWindowEnd(to, length);
    // to already includes the extra second: 60 and 361 give To 360 and LastSecond 361. A run that
    // stopped at 200 has both at 200, so measuresWindowText leaves its addition out.
    w.To = shownWindowEnd(extraSecond ? to - 1 : to, length);
    return w;
}

std::string measuresWindowText(const MeasuresWindow& w)
{
    std::string text = formatText("%i～%i 秒", w.From, w.To);
    if (w.LastSecond > w.To)
        text += formatText("（終わりは %i 秒台に始まった提示まで）", w.LastSecond);
    return text;
}

std::string placedRunNote(const PanelTexts& panel)
{
    // EarlyEnd doubles as the flag for an early end, so the panel has to be filled by
    // resultPanelTexts first.
    if (panel.EarlyEnd.empty())
        return {};
    return panel.EarlyEnd +
           formatText("（予定 %i 秒）。短い集計区間の値を参照群と比べています", panel.Length.PlannedSeconds);
}

const char* measureRatesMeaning()
{
    return "見逃し率・早すぎる反応は標的、お手つき率は非標的に対する率"
           "（結果パネルの見逃し(OE)・お手つき(CE)とは別の数字）";
}

std::string earlyEndText(const RunLength& length)
{
    // The second of the last presentation logged, not of the key that ended the run.
    return length.EndedEarly ? formatText("中断: 最後の提示 %i 秒", length.ActualSeconds) : std::string();
}

PanelTexts resultPanelTexts(const SessionRecord* record, bool hasResult)
{
    PanelTexts t;
    t.Title = "結果表示";
    if (!hasResult || record == nullptr)
        return t;

    const ConditionsSnapshot& c = record->Conditions;
    const StartStamp& s = record->Start;
    t.RangeEnabled = true;
    t.TaskName = presetName(c.CondType);
    t.Title +=
        formatText(" [%4i/%02i/%02i %02i:%02i  年齢 %iY%iM ]", s.StartYear, s.StartMonth, s.StartDay,
                   s.StartHour, s.StartMinute, record->SubjectBlock.AgeYear, record->SubjectBlock.AgeMonth);
    // TargetAppear and TargetInterval are held in milliseconds: 500 is shown as 0.50s.
    t.Condition = formatText(" %i×%i分割  提示時間=%1.2fs  待ち時間=%1.2fs 割合=%i ", c.PositionNum,
                             c.PositionNum, c.TargetAppear * 0.001, c.TargetInterval * 0.001, c.TargetRate);

    // The length has to be known before the early-end text and the range, which both depend on it.
    t.Length = runLength(*record);
    t.EarlyEnd = earlyEndText(t.Length);
    const FigureRange range = figureRange(c, t.Length);
    t.Range = formatText("%4is～%4is", range.From, range.To);
    // The figures are kept beside their texts, so both come from one computation.
    t.Figures = panelFigures(*record);
    fillFigureTexts(t, t.Figures);
    return t;
}

const char* panelErrorRatesMeaning(bool area)
{
    return area ? "見逃し(OE)・お手つき(CE)は分析区間の全提示に対する割合(%)"
                : "見逃し(OE)・お手つき(CE)は集計区間の全提示に対する割合(%)の1分ごとの平均";
}

// 330 seconds give 5 + 1 = 6 rows, 600 give 10.
int minuteRowCount(int totalTaskTime)
{
    // Rounded up without overflowing for a hostile length near INT_MAX.
    return totalTaskTime > 0 ? totalTaskTime / 60 + (totalTaskTime % 60 != 0 ? 1 : 0) : 0;
}

// The order is that of the cells minuteRowTexts fills by index, so the two have to change
// together.
const MinuteRowTexts& minuteTableHeaders()
{
    static const MinuteRowTexts headers = {"時間",       "正答率(%)", "反応時間(ms)", "反応時間(SD)",
                                           "変動率(CV)", "OE(%)",     "CE(%)"};
    return headers;
}

// The cast makes this a floating-point division: 90 over 450 is 0.2 rather than 0.
double minuteCv(const MinuteBin& bin)
{
    return static_cast<double>(bin.RtSd) / bin.RtMean;
}

MinuteRowTexts minuteRowTexts(const MinuteBin& bin, int minute, int rtSamples)
{
    MinuteRowTexts row;
    row[0] = formatText("%i", minute + 1);
    // Count is the divisor of the three rates, so rate is called only when it is above 0; 37 of 40
    // gives 92.5.
    const bool counted = bin.Count > 0;
    // Rounded half away from zero as every other printed figure (decimalText), from the counts.
    const auto rate = [&bin](std::int32_t part) { return decimalText(100.0 * part / bin.Count, 1); };
    row[1] = counted ? rate(bin.Correct) : kNoBasis;
    row[2] = bin.RtMean > 0 ? formatText("%5i", bin.RtMean) : kNoBasis;
    // A minute of one reaction time has no SD, so no coefficient of variation either (its 0 is no figure).
    const bool sd = bin.RtMean > 0 && minuteSdComputed(rtSamples);
    row[3] = sd ? formatText("%3i", bin.RtSd) : kNoBasis;
    row[4] = sd ? decimalText(minuteCv(bin), 3) : kNoBasis;
    row[5] = counted ? rate(bin.OeCount) : kNoBasis;
    row[6] = counted ? rate(bin.CeCount) : kNoBasis;
    return row;
}

MinuteRowTexts minuteRowTexts(const SessionRecord& record, int minute)
{
    // The same bounds as in minuteBinOrEmpty, checked here too because minute also indexes the
    // sample counts.
    const bool binned = minute >= 0 && minute < kMinuteBins;
    const int samples = binned ? minuteRtSamples(record)[static_cast<std::size_t>(minute)] : 0;
    return minuteRowTexts(minuteBinOrEmpty(record, minute), minute, samples);
}

const MinuteBin& minuteBinOrEmpty(const SessionRecord& record, int minute)
{
    // Static, so that the returned reference stays valid after the call. A reference into the
    // record lasts only as long as the record does.
    static const MinuteBin empty;
    if (minute < 0 || minute >= kMinuteBins)
        return empty;
    return record.Statistics.MinuteBins[static_cast<std::size_t>(minute)];
}

} // namespace owl
