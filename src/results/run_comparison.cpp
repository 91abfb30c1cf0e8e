/*
 * Sets two runs side by side: their printed panel figures, their measures with a statistical test
 * where one applies, and a check whether both belong to one subject. compareRuns takes the panel
 * differences from the printed texts, then settles the window both runs covered and compares the
 * measures over that window. Differences are taken as b minus a, so the order of the arguments
 * decides which run is the baseline. The remaining functions put the outcome into Japanese
 * wording, including which seconds each set of figures covers.
 */
#include "results/run_comparison.h"

#include "results/decimal_text.h"
#include "results/related_runs.h"
#include "results/result_file_name.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace owl {

namespace {

// Reads a figure back from its printed form. An empty text and placeholders such as "...." and
// "--" hold no number, so strtod stops where it began and the result is empty.
std::optional<double> panelNumber(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    if (end == begin) {
        return std::nullopt;
    }
    // Trailing spaces are allowed, other characters are not. isfinite keeps out words like "inf"
    // that strtod accepts.
    while (*end == ' ') {
        ++end;
    }
    return *end == '\0' && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// Counts the digits behind the first dot: "92.5" has 1, "412" has 0, and "...." has 0 because no
// digit follows its first dot.
int decimalsOf(const std::string& text)
{
    const std::size_t dot = text.find('.');
    if (dot == std::string::npos) {
        return 0;
    }
    std::size_t end = dot + 1;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
        ++end;
    }
    return static_cast<int>(end - dot - 1);
}

// Standard errors of d' and c from the binomial variance of the two rates (delta method):
// Var(d') = H(1-H) / (nT phi(zH)^2) + F(1-F) / (nN phi(zF)^2), Var(c) = Var(d') / 4.
double dPrimeVariance(const CptMeasures& m)
{
    // The counts have to be above 0, which testMeasure checks, and the rates strictly between 0
    // and 1, where the density is not 0. With both rates 0.5, 100 targets and 100 non-targets,
    // each term is 0.25 / (100 * 0.159) = 0.0157, so the variance is 0.0314.
    const double h = m.HitRate;
    const double f = m.FalseAlarmRate;
    const double ph = normalDensity(inverseNormal(h));
    const double pf = normalDensity(inverseNormal(f));
    return h * (1 - h) / (m.Targets * ph * ph) + f * (1 - f) / (m.NonTargets * pf * pf);
}

// Picks the test by the measure's id and hands it counts, samples or standard errors, whichever it
// needs. An empty result means that there is no test; compareRuns calls this only when both runs
// have a value, and then asks noTestText for the reason.
std::optional<TestResult> testMeasure(const MeasureInfo& info, const CptMeasures& ma, const CptMeasures& mb)
{
    switch (info.id) {
    case MeasureId::CorrectRate:
        // Each rate brings its own denominator: all presentations, targets or non-targets. A
        // mixed-up pair would still compile but test another rate than the one shown.
        return compareProportions(ma.Correct, ma.Presentations, mb.Correct, mb.Presentations);
    case MeasureId::OmissionRate:
        return compareProportions(ma.Omissions, ma.Targets, mb.Omissions, mb.Targets);
    case MeasureId::CommissionRate:
        return compareProportions(ma.Commissions, ma.NonTargets, mb.Commissions, mb.NonTargets);
    case MeasureId::AnticipationRate:
        return compareProportions(ma.Anticipations, ma.Targets, mb.Anticipations, mb.Targets);
    case MeasureId::HitRtMean:
        return welchTest(ma.HitRtSamples, mb.HitRtSamples);
    case MeasureId::HitRtSd:
        return spreadTest(ma.HitRtSamples, mb.HitRtSamples);
    case MeasureId::HitRtSlope:
        // Both slopes need their SE: fewer than three full minutes give a slope but no error.
        if (!ma.HitRtSlopeSe || !mb.HitRtSlopeSe) {
            return std::nullopt;
        }
        // A line fitted to n minute means leaves n - 2 degrees of freedom, so five minutes give 3
        // and three give 1.
        return reliableChange(*ma.HitRtSlope, *ma.HitRtSlopeSe, *mb.HitRtSlope, *mb.HitRtSlopeSe,
                              ma.SlopeMinutes - 2.0, mb.SlopeMinutes - 2.0);
    case MeasureId::DPrime:
    case MeasureId::Criterion: {
        if (ma.Targets <= 0 || ma.NonTargets <= 0 || mb.Targets <= 0 || mb.NonTargets <= 0) {
            return std::nullopt;
        }
        // Var(c) is a quarter of Var(d'), so its standard error is half: a variance of 0.0314
        // gives 0.177 for d' and 0.089 for c.
        const double scale = info.id == MeasureId::DPrime ? 1.0 : 0.5;
        const double xa = info.id == MeasureId::DPrime ? ma.DPrime : ma.Criterion;
        const double xb = info.id == MeasureId::DPrime ? mb.DPrime : mb.Criterion;
        return reliableChange(xa, scale * std::sqrt(dPrimeVariance(ma)), xb,
                              scale * std::sqrt(dPrimeVariance(mb)));
    }
    case MeasureId::Beta:
    case MeasureId::HitRtSe:
        break;
    }
    return std::nullopt;
}

// Why two runs that both have a value of the measure give its test no basis.
std::string noTestText(const MeasureInfo& info, const CptMeasures& ma, const CptMeasures& mb)
{
    // The kind of test picks the wording, not the measure, so measures with the same kind share a
    // reason. For a slope, too few minutes are told apart from minute means that lie on a straight
    // line and so leave no error.
    switch (info.test) {
    case TestKind::Means:
    case TestKind::Spread:
        return "どちらの回も反応時間にばらつきがありません";
    case TestKind::SlopeChange:
        return ma.SlopeMinutes < 3 || mb.SlopeMinutes < 3
                   ? "傾きの誤差を出すには、各回に正反応のある30秒以上の分が3つ必要です"
                   : "どちらの回も分ごとの平均が直線上にあり、傾きの誤差がありません";
    case TestKind::Proportions:
    case TestKind::DetectionChange:
    case TestKind::None:
        break;
    }
    return "検定できません";
}

} // namespace

// The overlap of both windows: 60 to 360 and 60 to 200 give 60 to 200, with differs set and
// shorter 1. shorter goes by the end alone, and equal ends give 0.
CommonWindow commonWindow(const ResultAnalysis& a, const ResultAnalysis& b)
{
    const CoveredWindow wa = coveredWindow(a.record);
    const CoveredWindow wb = coveredWindow(b.record);
    CommonWindow w;
    w.From = std::max(wa.From, wb.From);
    w.To = std::min(wa.To, wb.To);
    w.differs = wa.From != wb.From || wa.To != wb.To;
    w.shorter = wa.To <= wb.To ? 0 : 1;
    return w;
}

namespace {

} // namespace

RunComparison compareRuns(const ResultAnalysis& a, const ResultAnalysis& b)
{
    RunComparison out;
    const PanelTexts& pa = a.panel;
    const PanelTexts& pb = b.panel;
    // The member pointer lets one loop read the same field from both panels. The order of the
    // table becomes the order of out.panel.
    struct PanelField {
        const char* key;
        std::string PanelTexts::*text;
        const char* label;
        const char* unit;
    };
    // OE and CE are the mean of the minutes' percentages; the total error rate their root sum of squares.
    const PanelField panel[] = {
        {"CorrectRate", &PanelTexts::CorrectRate, "正答率(%)", "%"},
        {"CorrectRateSd", &PanelTexts::CorrectRateSd, "正答率ばらつき(%)", "%"},
        {"RtMean", &PanelTexts::RtMean, "平均反応時間(ms)", "ms"},
        {"RtSd", &PanelTexts::RtSd, "反応ばらつき(ms)", "ms"},
        {"OeRate", &PanelTexts::OeRate, "見逃し(OE)", "%"},
        {"CeRate", &PanelTexts::CeRate, "お手つき(CE)", "%"},
        {"TotalError", &PanelTexts::TotalError, "総合エラー率", "%"},
        {"Cv", &PanelTexts::Cv, "反応変動率(CV)", ""},
    };
    for (const PanelField& field : panel) {
        PanelFigureComparison figure{field.key,      field.label,  field.unit, pa.*field.text,
                                     pb.*field.text, std::nullopt, 0};
        // The text with more decimals sets the precision of the difference.
        figure.decimals = std::max(decimalsOf(figure.a), decimalsOf(figure.b));
        const std::optional<double> va = panelNumber(figure.a);
        const std::optional<double> vb = panelNumber(figure.b);
        // The printed numbers are subtracted, so the result is what a reader would get: "92.5" and
        // "95.0" give 2.5. Rounding clears the binary residue of the subtraction. A placeholder on
        // either side leaves diff empty rather than counting as 0.
        if (va && vb) {
            figure.diff = roundedHalfAway(*vb - *va, figure.decimals);
        }
        out.panel.push_back(std::move(figure));
    }
    // Like with like: runs whose windows differ (one ended early) are compared over the part both
    // covered, the later minutes of the longer one left out, as its subject would never have reached
    // them in the shorter run.
    out.window = commonWindow(a, b);
    if (out.window.differs) {
        // The measures stored with each run cover its own window, so they are computed anew from
        // the records here and reused only when the windows agree.
        out.measuresA = computeMeasures(a.record, out.window.From, out.window.To);
        out.measuresB = computeMeasures(b.record, out.window.From, out.window.To);
    } else {
        out.measuresA = a.measures;
        out.measuresB = b.measures;
    }
    const CptMeasures& ma = out.measuresA;
    const CptMeasures& mb = out.measuresB;
    for (const MeasureInfo& info : runMeasures()) {
        MeasureComparison c;
        // Points into the list that runMeasures gives, which therefore has to outlive the
        // comparison.
        c.info = &info;
        c.a = measureValue(ma, info.id);
        c.b = measureValue(mb, info.id);
        if (!c.a || !c.b) {
            // 0 when run a lacks the value, 1 when run b does, 2 when both do.
            c.missingIn = c.a ? 1 : c.b ? 0 : 2;
            c.noTestReason = noBasisText(info.basis);
        } else {
            c.diff = *c.b - *c.a;
            // The rounded values are subtracted, so the change fits the two numbers shown: at one
            // decimal 10.04 and 10.06 appear as 10.0 and 10.1, a change of 0.1, while diff is
            // 0.02.
            c.shownDiff = roundedToShown(info, roundedToShown(info, *c.b) - roundedToShown(info, *c.a));
            c.test = testMeasure(info, ma, mb);
            // The interval comes in fractions, while the rates are shown in percent: 0.02 to 0.08
            // becomes 2 to 8. Intervals of other kinds of test are left as they come.
            if (c.test && c.test->ci && info.test == TestKind::Proportions) {
                c.test->ci = Interval{100 * c.test->ci->low, 100 * c.test->ci->high}; // percentage points
            }
            if (!c.test) {
                c.noTestReason = noTestText(info, ma, mb);
            }
        }
        out.measures.push_back(std::move(c));
    }
    return out;
}

// Worded from the rounded difference, so the text agrees with the numbers beside it. It is empty
// when either run has no value.
std::string MeasureComparison::changeText() const
{
    return shownDiff ? directionText(*info, *shownDiff, true) : std::string();
}

bool comesAfter(const ResultAnalysis& a, const ResultAnalysis& b)
{
    // The arguments are swapped on purpose: a comes after b when b started before a.
    return startsBefore(b.record.Start, a.record.Start);
}

namespace {

// Any other text counts as not given, so a missing entry is not taken for a disagreement.
bool sexGiven(const std::string& sex)
{
    return sex == "M" || sex == "F";
}

// Months from the start of the year 0 to the day of the start, counting days as fractions.
double startInMonths(const StartStamp& s)
{
    // 12 May 2024 gives 24288 + 4 + 11/31, about 24292.35. Dividing by 31 keeps the day part below
    // 1 in every month, so a later date does not get a smaller value.
    return s.StartYear * 12.0 + (s.StartMonth - 1) + (s.StartDay - 1) / 31.0;
}

} // namespace

// Compares the subject part of the file names, then sex, then the ages against the dates. Unless
// both names can be read it returns before looking at the records, leaves match at its default,
// and names only nameA if neither can be read. Each reason is kept in two forms, the masked one
// without file names and IDs.
SubjectCheck checkSameSubject(const std::string& nameA, const ResultAnalysis& a, const std::string& nameB,
                              const ResultAnalysis& b)
{
    SubjectCheck check;
    const auto partsA = parseResultFileName(nameA);
    const auto partsB = parseResultFileName(nameB);
    if (!partsA || !partsB) {
        check.reason = "ファイル名から被験者IDが分かりません(" + (!partsA ? nameA : nameB) +
                       ")。結果ファイルには被験者IDが入っていないため、同じ被験者か確かめられません";
        check.maskedReason = "ファイル名から被験者IDが分かりません。結果ファイルには被験者IDが入っていないた"
                             "め、同じ被験者か確かめられません";
        return check;
    }
    // Every fact that disagrees is told, so the reader sees all that speaks against one subject.
    std::vector<std::string> reasons;
    std::vector<std::string> masked;
    // Both lists grow together, so index i means the same fact in each; the loop at the end relies
    // on that.
    if (partsA->subject != partsB->subject) {
        reasons.push_back("ファイル名の被験者ID(検査PC名とID)が違います(" + partsA->subject + " / " +
                          partsB->subject + ")");
        masked.push_back("ファイル名の被験者ID(検査PC名とID)が違います");
    }
    const SubjectInfo& sa = a.record.SubjectBlock;
    const SubjectInfo& sb = b.record.SubjectBlock;
    if (sexGiven(sa.Sex) && sexGiven(sb.Sex) && sa.Sex != sb.Sex) {
        const auto word = [](const std::string& sex) { return sex == "M" ? "男" : "女"; };
        const std::string text = std::string("性別が違います(") + word(sa.Sex) + " / " + word(sb.Sex) + ")";
        reasons.push_back(text);
        masked.push_back(text);
    }
    // Ages and dates are compared in months, with a tolerance of 12. From 10 years 0 months to 12
    // years 3 months is 27; if the runs lie 1 month apart, the gap of 26 speaks against one
    // subject. Both differences are signed b minus a, so either run may be the earlier one.
    const double ageA = sa.AgeYear * 12.0 + sa.AgeMonth;
    const double ageB = sb.AgeYear * 12.0 + sb.AgeMonth;
    const double elapsed = startInMonths(b.record.Start) - startInMonths(a.record.Start);
    if (std::fabs((ageB - ageA) - elapsed) > 12) {
        const std::string text = "年齢が検査日の間隔と合いません(" + std::to_string(sa.AgeYear) + "歳" +
                                 std::to_string(sa.AgeMonth) + "か月 / " + std::to_string(sb.AgeYear) + "歳" +
                                 std::to_string(sb.AgeMonth) + "か月)";
        reasons.push_back(text);
        masked.push_back(text);
    }
    if (reasons.empty()) {
        check.match = SubjectMatch::Same;
        return check;
    }
    check.match = SubjectMatch::Different;
    check.idDiffers = partsA->subject != partsB->subject;
    // When the IDs agree, the first reason is led in by words that say so, and the conflict is
    // then seen to lie elsewhere. Later reasons are joined with a full stop.
    const std::string prefix = check.idDiffers ? "" : "被験者IDは同じですが、";
    for (std::size_t i = 0; i < reasons.size(); ++i) {
        check.reason += (i == 0 ? prefix : std::string("。")) + reasons[i];
        check.maskedReason += (i == 0 ? prefix : std::string("。")) + masked[i];
    }
    return check;
}

const char* comparisonTitle(bool sameSubject)
{
    return sameSubject ? "前回との比較" : "2回の結果の比較";
}

std::string testLabel(const TestResult& test)
{
    // The strings have to match the names that the tests put into TestResult exactly. A name not
    // listed gets the z label at the end, so a new test needs its own line here.
    if (test.test == "two-proportion z")
        return "比率の z";
    if (test.test == "Fisher exact")
        return "Fisher 正確";
    if (test.test == "Welch t" || test.test == "Brown-Forsythe")
        return test.test;
    if (test.test == "reliable change (t)")
        return "変化指標 t";
    return "変化指標 z";
}

const char* testExplanation(TestKind kind)
{
    // There is no default label, so a compiler that checks enum switches can point out a kind
    // added later. None yields an empty text.
    switch (kind) {
    case TestKind::None:
        break;
    case TestKind::Proportions:
        return "率の差: 2つの比率の z 検定(期待度数が5未満の欄があるときは Fisher "
               "の正確検定で、統計量はありません)"
               "。正答率は全提示、見逃し率と早すぎる反応は標的、お手つき率は非標的に対する率です。p "
               "は、差がなくても偶然にこれ以上の差が出る確率です。95%信頼区間は Newcombe "
               "の方法(件数が少なくても、0件でも幅を持ちます)で、単位はポイントです。";
    case TestKind::Means:
        return "平均反応時間の差: Welch の t "
               "検定(分散が違ってもよい)"
               "。一回ごとの反応時間のばらつきから、この長さの検査で偶然に出る差の大きさを見積もります。"
               "95%信頼区間も Welch の方法です。";
    case TestKind::Spread:
        return "反応時間SDの差: Brown-Forsythe 検定(中央値からの隔たりの一元配置分散分析 F、自由度 1 と "
               "n₁+n₂−2)。";
    case TestKind::SlopeChange:
        return "傾きの差: 信頼性変化指標。各回の分ごとの平均への回帰の標準誤差から t 値を求めます(自由度は "
               "Welch-Satterthwaite)。集計区間に30秒未満しかない分は傾きに入れません。";
    case TestKind::DetectionChange:
        return "d′・判断基準の差: 信頼性変化指標。各回の的中率と誤反応率の二項分布の標準誤差から z "
               "値を求めます。";
    }
    return "";
}

} // namespace owl

namespace owl {

std::string ownWindowText(const ResultAnalysis& run)
{
    // This is the window of the measures, not the panel's range. panel.Length brings in an early
    // end, so a run that stopped is described by the seconds it reached.
    const CptMeasures& m = run.measures;
    return measuresWindowText(
        measuresWindow(m.WindowFrom, m.WindowTo, run.record.Conditions, run.panel.Length));
}

std::string commonWindowText(const RunComparison& comparison, const ResultAnalysis& a,
                             const ResultAnalysis& b)
{
    if (!comparison.window.differs) {
        return {};
    }
    // The common part is the shorter run's own window, told as its own texts tell it.
    return "比較は両方の回が行った " + ownWindowText(comparison.window.shorter == 0 ? a : b) +
           "で行っています";
}

std::string ownWindowsText(const RunComparison& comparison, const ResultAnalysis& a, const ResultAnalysis& b,
                           const std::string& nameA, const std::string& nameB)
{
    // compareRuns leaves the panel texts as each run's own even when it cuts the measures to the
    // common window, so the reader is told which seconds they cover. Equal windows need no such
    // sentence.
    if (!comparison.window.differs) {
        return {};
    }
    return "結果パネルの値は各回の集計区間のままです(" + nameA + " " + ownWindowText(a) + "、" + nameB + " " +
           ownWindowText(b) + ")";
}

} // namespace owl
