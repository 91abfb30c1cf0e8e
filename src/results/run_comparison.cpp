/*
 * Compares two analysed runs, always as B minus A, in two passes. The first takes the texts the
 * result panel shows, reads them back as numbers and subtracts them at the displayed precision,
 * with no test attached. The second walks the list from runMeasures(), fetches each value with
 * measureValue and picks a test by measure, fed with counts, reaction-time samples or standard
 * errors. A value absent on either side leaves both the difference and the test unset.
 * testExplanation supplies the Japanese sentence for each kind of test.
 */
#include "results/run_comparison.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace owl {

namespace {

// Accepts a text only when all of it is one number. strtod skips leading blanks and the loop skips
// trailing spaces, so a padded " 512 " parses, while an empty text or "...." yields nothing.
std::optional<double> panelNumber(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    if (end == begin) {
        return std::nullopt;
    }
    while (*end == ' ') {
        ++end;
    }
    // strtod also accepts "nan" and "inf"; isfinite keeps those out of the subtraction.
    return *end == '\0' && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// Counts the digits after the first point: "12.50" gives 2, "87" gives 0, and a trailing blank
// ends the count.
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
    // Both rates must lie strictly between 0 and 1, or a density in the divisor becomes 0;
    // testMeasure checks the counts before calling. With H = F = 0.5 and 100 presentations of each
    // kind, each term is 0.25 / (100 * 0.159), about 0.0157, so the standard error of d' is about
    // 0.18.
    const double h = m.HitRate;
    const double f = m.FalseAlarmRate;
    const double ph = normalDensity(inverseNormal(h));
    const double pf = normalDensity(inverseNormal(f));
    return h * (1 - h) / (m.Targets * ph * ph) + f * (1 - f) / (m.NonTargets * pf * pf);
}

std::optional<TestResult> testMeasure(const MeasureInfo& info, const ResultAnalysis& a,
                                      const ResultAnalysis& b)
{
    const CptMeasures& ma = a.measures;
    const CptMeasures& mb = b.measures;
    switch (info.id) {
    case MeasureId::CorrectRate: {
        const ResultGroup& ga = a.record.Statistics.EvalGroup;
        const ResultGroup& gb = b.record.Statistics.EvalGroup;
        return compareProportions(ga.Correct, ga.Count, gb.Correct, gb.Count);
    }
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
        // Only the standard errors are checked, so a slope must be set whenever its standard error
        // is.
        if (!ma.HitRtSlopeSe || !mb.HitRtSlopeSe) {
            return std::nullopt;
        }
        // A fitted line uses up two parameters, hence minutes minus 2 degrees of freedom: 10
        // minutes leave 8.
        return reliableChange(*ma.HitRtSlope, *ma.HitRtSlopeSe, *mb.HitRtSlope, *mb.HitRtSlopeSe,
                              ma.SlopeMinutes - 2.0, mb.SlopeMinutes - 2.0);
    case MeasureId::DPrime:
    case MeasureId::Criterion: {
        if (ma.Targets <= 0 || ma.NonTargets <= 0 || mb.Targets <= 0 || mb.NonTargets <= 0) {
            return std::nullopt;
        }
        // A quarter of the variance is half the standard error, so 0.18 for d' becomes 0.09 for c.
        const double scale = info.id == MeasureId::DPrime ? 1.0 : 0.5;
        const double xa = info.id == MeasureId::DPrime ? ma.DPrime : ma.Criterion;
        const double xb = info.id == MeasureId::DPrime ? mb.DPrime : mb.Criterion;
        return reliableChange(xa, scale * std::sqrt(dPrimeVariance(ma)), xb,
                              scale * std::sqrt(dPrimeVariance(mb)));
    }
    }
    return std::nullopt;
}

} // namespace

RunComparison compareRuns(const ResultAnalysis& a, const ResultAnalysis& b)
{
    RunComparison out;
    const PanelTexts& pa = a.panel;
    const PanelTexts& pb = b.panel;
    const std::pair<const char*, std::pair<std::string PanelTexts::*, const char*>> panel[] = {
        {"CorrectRate", {&PanelTexts::CorrectRate, "正答率(%)"}},
        {"CorrectRateSd", {&PanelTexts::CorrectRateSd, "正答率ばらつき(%)"}},
        {"RtMean", {&PanelTexts::RtMean, "平均反応時間(ms)"}},
        {"RtSd", {&PanelTexts::RtSd, "反応ばらつき(ms)"}},
        {"OeRate", {&PanelTexts::OeRate, "見逃し(OE)"}},
        {"CeRate", {&PanelTexts::CeRate, "お手つき(CE)"}},
        {"TotalError", {&PanelTexts::TotalError, "総合エラー率"}},
        {"Cv", {&PanelTexts::Cv, "反応変動率(CV)"}},
    };
    for (const auto& [key, field] : panel) {
        PanelFigureComparison figure{key, field.second, pa.*field.first, pb.*field.first, std::nullopt, 0};
        // The finer of the two texts sets the precision. For "512.4" and "498.1" the unit is 10
        // and the difference is rounded to -14.3, which removes the binary residue of the
        // subtraction.
        figure.decimals = std::max(decimalsOf(figure.a), decimalsOf(figure.b));
        const std::optional<double> va = panelNumber(figure.a);
        const std::optional<double> vb = panelNumber(figure.b);
        if (va && vb) {
            const double unit = std::pow(10.0, figure.decimals);
            figure.diff = std::round((*vb - *va) * unit) / unit;
        }
        out.panel.push_back(std::move(figure));
    }
    for (const MeasureInfo& info : runMeasures()) {
        MeasureComparison c;
        // A pointer is stored, not a copy, so the entries behind runMeasures() must outlive the
        // returned comparison.
        c.info = &info;
        c.a = measureValue(a, info.id);
        c.b = measureValue(b, info.id);
        if (c.a && c.b) {
            c.diff = *c.b - *c.a;
            c.test = testMeasure(info, a, b);
        }
        out.measures.push_back(std::move(c));
    }
    return out;
}

const char* testExplanation(TestKind kind)
{
    // With no default label, a compiler that checks enum switches can report a TestKind that has
    // no text.
    switch (kind) {
    case TestKind::Proportions:
        return "率の差: 2つの比率の z 検定(件数が少ないときは Fisher "
               "の正確検定)"
               "。正答率は全提示、見逃し率と早すぎる反応は標的、お手つき率は非標的に対する率です。p "
               "は、差がなくても偶然にこれ以上の差が出る確率です。";
    case TestKind::Means:
        return "平均反応時間の差: Welch の t "
               "検定(分散が違ってもよい)"
               "。一回ごとの反応時間のばらつきから、この長さの検査で偶然に出る差の大きさを見積もります。";
    case TestKind::Spread:
        return "反応時間SDの差: Brown-Forsythe 検定(中央値からの隔たりに Welch の t 検定)。";
    case TestKind::SlopeChange:
        return "傾きの差: 信頼性変化指標。各回の分ごとの平均への回帰の標準誤差から t 値を求めます(自由度は "
               "Welch-Satterthwaite)。";
    case TestKind::DetectionChange:
        return "d′・判断基準の差: 信頼性変化指標。各回の的中率と誤反応率の二項分布の標準誤差から z "
               "値を求めます。";
    }
    return "";
}

} // namespace owl
