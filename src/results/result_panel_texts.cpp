/*
 * Turns a session's conditions and statistics into the texts of the result panel and of the table
 * by minute. resultPanelTexts asks figureRange which span of the run applies; the answer gives the
 * range text and also decides whether the figures come from AreaGroup or EvalGroup. The table
 * functions work apart from that, one MinuteBin to a row. Numbers pass through formatText, and
 * figures without enough data become fixed placeholder texts, which also keeps the divisions away
 * from zero.
 */
#include "results/result_panel_texts.h"

#include "settings/presets.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace owl {

namespace {

const char* const kNoBasis = "....";
// The error figures of a window with too little data read as a zero, not as "no basis".
const char* const kZeroFigure = "   0 ";

// Rates are 32-bit floats; the formatter widens them to double as printf does.
float percentOf(std::int32_t part, std::int32_t whole)
{
    // The caller must rule out a whole of 0 first. 7 of 8 gives 87.5.
    return static_cast<float>(part) * 100.0f / static_cast<float>(whole);
}

// The root of the sum of the squares, so rates of 3 and 4 give 5.
double totalError(float oe, float ce)
{
    return std::sqrt(static_cast<double>(oe * oe + ce * ce));
}

// Fields 1200, 1201 and 1211, the same for either window.
void fillCommonFigures(PanelTexts& t, const ResultGroup& g)
{
    t.CorrectRate = g.Count < 1 ? kNoBasis : formatText("%3.1f", static_cast<double>(percentOf(g.Correct, g.Count)));
    t.RtMean = g.RtMean < 1 ? kNoBasis : formatText("%i", g.RtMean);
    // The deviation as a fraction of the mean: 80 over 400 shows as 0.200. A mean below 1 gets the
    // placeholder, so the division never sees 0.
    t.Cv = g.RtMean < 1 ? kNoBasis
                        : formatText("%1.3f", static_cast<double>(g.RtSd / static_cast<float>(g.RtMean)));
    t.RtSd = formatText("%4.1f", static_cast<double>(g.RtSd));
}

void fillErrorFigures(PanelTexts& t, const ResultGroup& g)
{
    t.OeRate = formatText("%3.1f", static_cast<double>(g.OeRate));
    t.CeRate = formatText("%3.1f", static_cast<double>(g.CeRate));
    t.TotalError = formatText("%3.1f", totalError(g.OeRate, g.CeRate));
}

} // namespace

// Formats twice, first to learn the length and then into a string of that size. The arguments must
// match the format exactly, as with printf; a formatting error or an empty result gives an empty
// string.
std::string formatText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // vsnprintf uses up the list it is given, so the measuring pass runs on a copy and the
    // original stays fresh for the second pass.
    va_list copy;
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (size > 0) {
        // The extra byte is for the terminator vsnprintf writes; the last resize takes it off
        // again.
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
    // The area setting yields to ReverseTarget: with both on, the whole run is used.
    if (c.ResultAreaSw != 0 && c.ReverseTarget == 0) {
        r.Area = true;
        r.From = c.AreaStartTime;
        // AreaStopTime counts back from the end: a run of 1200 with a stop time of 120 ends the
        // range at 1080.
        r.To = T - c.AreaStopTime;
        return r;
    }
    if (c.ReverseTarget != 0) {
        r.From = 0;
        r.To = T;
        return r;
    }
    // The limits below are worked out in whole minutes and turned back into seconds. Starting at
    // 60 with ReptCalcSession 5 and T 1200, the end is 60 * min(1 + 5, 20) = 360. The + 1 lets a
    // run of 1199 count as 20 minutes.
    r.From = c.ReptFirstExitSw != 0 ? 60 : 0;
    if (c.AutoAppearTimeSw != 0)
        r.To = 60 * std::min(c.AutoAppearStart, (T + 1) / 60);
    else if (c.ReptCalcSession > 0)
        r.To = 60 * std::min(r.From / 60 + c.ReptCalcSession, (T + 1) / 60);
    else
        r.To = T;
    return r;
}

PanelTexts resultPanelTexts(const SessionRecord* record, bool hasResult)
{
    PanelTexts t;
    t.Title = "結果表示";
    // Without a result the panel keeps the bare title, and the other texts stay at their defaults.
    if (!hasResult || record == nullptr)
        return t;

    const ConditionsSnapshot& c = record->Conditions;
    const StartStamp& s = record->Start;
    t.RangeEnabled = true;
    t.TaskName = presetName(c.CondType);
    t.Title += formatText(" [%4i/%02i/%02i %02i:%02i  年齢 %iY%iM ]", s.StartYear, s.StartMonth, s.StartDay,
                          s.StartHour, s.StartMinute, record->SubjectBlock.AgeYear,
                          record->SubjectBlock.AgeMonth);
    t.Condition = formatText(" %i×%i分割  提示時間=%1.2fs  待ち時間=%1.2fs 割合=%i ", c.PositionNum,
                             c.PositionNum, c.TargetAppear * 0.001, c.TargetInterval * 0.001, c.TargetRate);

    const FigureRange range = figureRange(c);
    t.Range = formatText("%4is～%4is", range.From, range.To);

    if (range.Area) {
        const ResultGroup& g = record->Statistics.AreaGroup;
        fillCommonFigures(t, g);
        t.CorrectRateSd = "--";
        if (g.Count >= 1) {
            fillErrorFigures(t, g);
        } else {
            t.OeRate = t.CeRate = t.TotalError = kZeroFigure;
        }
        return t;
    }

    const ResultGroup& g = record->Statistics.EvalGroup;
    fillCommonFigures(t, g);
    // In this branch a deviation of 0 decides for the error figures too: they show the zero text
    // whatever OeRate and CeRate hold.
    if (g.CorrectRateSd > 0) {
        t.CorrectRateSd = formatText("%2.2f", static_cast<double>(g.CorrectRateSd));
        fillErrorFigures(t, g);
    } else {
        t.CorrectRateSd = t.OeRate = t.CeRate = t.TotalError = kZeroFigure;
    }
    return t;
}

// A started minute gets its own row: 120 gives 2 rows, 125 gives 3, and zero or a negative length
// gives none.
int minuteRowCount(int totalTaskTime)
{
    // Rounded up without overflowing for a hostile length near INT_MAX.
    return totalTaskTime > 0 ? totalTaskTime / 60 + (totalTaskTime % 60 != 0 ? 1 : 0) : 0;
}

const MinuteRowTexts& minuteTableHeaders()
{
    static const MinuteRowTexts headers = {"時間",         "正答率(%)", "反応時間(ms)", "反応時間(SD)",
                                           "変動率(CV)", "OE(%)",     "CE(%)"};
    return headers;
}

MinuteRowTexts minuteRowTexts(const MinuteBin& bin, int minute)
{
    MinuteRowTexts row;
    // minute counts from 0, the table from 1.
    row[0] = formatText("%i", minute + 1);
    const bool counted = bin.Count > 0;
    row[1] = counted ? formatText("%3.1f", static_cast<double>(percentOf(bin.Correct, bin.Count))) : kNoBasis;
    // The mean and the deviation are tested on their own, not through Count, so a minute with
    // presentations but no mean still shows its rates.
    row[2] = bin.RtMean > 0 ? formatText("%5i", bin.RtMean) : kNoBasis;
    row[3] = bin.RtSd > 0 ? formatText("%3i", bin.RtSd) : kNoBasis;
    row[4] = bin.RtMean > 0
                 ? formatText("%1.3f", static_cast<double>(static_cast<float>(bin.RtSd) / static_cast<float>(bin.RtMean)))
                 : kNoBasis;
    row[5] = counted ? formatText("%3.1f", static_cast<double>(percentOf(bin.OeCount, bin.Count))) : kNoBasis;
    row[6] = counted ? formatText("%3.1f", static_cast<double>(percentOf(bin.CeCount, bin.Count))) : kNoBasis;
    return row;
}

const MinuteBin& minuteBinOrEmpty(const SessionRecord& record, int minute)
{
    // The result is a reference, so the empty bin must be static to outlive the call. A bin from
    // the record is valid only as long as the record is.
    static const MinuteBin empty;
    if (minute < 0 || minute >= kMinuteBins)
        return empty;
    return record.Statistics.MinuteBins[static_cast<std::size_t>(minute)];
}

} // namespace owl
