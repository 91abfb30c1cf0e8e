/*
 * Describes the measures of a run in one static table and derives from it the lists, labels,
 * explanations and verdicts shown for them. The compared, reported and exported lists are copies
 * of table rows, each built once on first use and differing in selection and order. The text
 * functions take a row and read its unit, decimals, basis or favourable direction, so a change to
 * a row reaches them all. Verdicts on a difference start from its rounded value, so the words
 * agree with the printed figure.
 */
#include "results/measure_table.h"

#include "results/decimal_text.h"
#include "results/measures.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace owl {

// Row order matters: the compared list keeps it, and so does the tail of the exported list. The
// meaning texts are stored raw, and a "%1" in one is filled in by meaningText.
const std::vector<MeasureInfo>& measureTable()
{
    using enum MeasureId;
    static const std::vector<MeasureInfo> kTable = {
        {CorrectRate, "CorrectRate", "正答率", "%", "%", 1, TestKind::Proportions, Favourable::Higher,
         Basis::Presentations, "集計区間の全提示のうち正しく答えた割合。", kCompared},
        {OmissionRate, "OmissionRate", "見逃し率", "%", "%", 1, TestKind::Proportions, Favourable::Lower,
         Basis::Targets, "標的のうち押さなかった割合。", kCompared},
        {CommissionRate, "CommissionRate", "お手つき率", "%", "%", 1, TestKind::Proportions,
         Favourable::Lower, Basis::NonTargets, "非標的のうち押してしまった割合。", kCompared},
        {AnticipationRate, "AnticipationRate", "早すぎる反応", "%", "%", 1, TestKind::Proportions,
         Favourable::Lower, Basis::Targets,
         // The panel counts them as commissions, the commission rate (non-targets) does not: both said,
         // since the two figures stand on one page.
         "標的に %1 ms 未満で押した割合。結果のお手つき(CE)に含め、お手つき率には含めない。",
         kCompared | kReported},
        // Faster hits are the favourable way, read beside the commission rate: speed bought with
        // presses on non-targets shows there.
        {HitRtMean, "HitRtMean", "正反応時間 平均", "ms", "ms", 1, TestKind::Means, Favourable::Lower,
         Basis::OneHit, "標的に正しく押せた試行の反応時間の平均。", kCompared | kReported},
        {HitRtSd, "HitRtSd", "正反応時間 SD", "ms", "ms", 1, TestKind::Spread, Favourable::Lower,
         Basis::TwoHits, "正反応時間のばらつき(標準偏差)。大きいほど反応の速さが不安定。",
         kCompared | kReported},
        // A positive slope is slowing over the run (the vigilance decrement): less is favourable.
        {HitRtSlope, "HitRtSlope", "正反応時間の傾き", "ms/分", "ms/min", 2, TestKind::SlopeChange,
         Favourable::Lower, Basis::TwoSlopeMinutes,
         "1 分ごとの正反応時間の変化。正なら後の分ほど遅くなった(疲れや注意の低下)。", kCompared | kReported},
        {DPrime, "DPrime", "d′(弁別力)", "", "", 2, TestKind::DetectionChange, Favourable::Higher,
         Basis::TargetsAndNonTargets, "標的と非標的を見分ける力。大きいほどよく見分けられている。",
         kCompared | kReported},
        {Criterion, "Criterion", "判断基準 c", "", "", 2, TestKind::DetectionChange, Favourable::Neither,
         Basis::TargetsAndNonTargets, "押す判断の慎重さ。正は慎重(見逃し寄り)、負は積極的(お手つき寄り)。",
         kCompared | kReported},
        {Beta, "Beta", "β(尤度比)", "", "", 2, TestKind::None, Favourable::Neither,
         Basis::TargetsAndNonTargets, "判断基準を尤度比で表したもの。1 より大きいと慎重、小さいと積極的。",
         kReported},
        {HitRtSe, "HitRtSe", "正反応時間 SE", "ms", "ms", 2, TestKind::None, Favourable::Neither,
         Basis::TwoHits, "平均の標準誤差。平均反応時間がどれだけ確かかの目安。", kReported},
    };
    return kTable;
}

namespace {

std::vector<MeasureInfo> selected(unsigned use)
{
    std::vector<MeasureInfo> out;
    for (const MeasureInfo& info : measureTable()) {
        // `uses` is a bit mask, so a row flagged both compared and reported is picked by either
        // flag.
        if ((info.uses & use) != 0) {
            out.push_back(info);
        }
    }
    return out;
}

} // namespace

const std::vector<MeasureInfo>& runMeasures()
{
    // The qualified MeasureUse::kCompared is needed here: the vector's own name is already in
    // scope in its initialiser and hides the flag.
    static const std::vector<MeasureInfo> kCompared = selected(MeasureUse::kCompared);
    return kCompared;
}

const std::vector<MeasureInfo>& reportedMeasures()
{
    // The report reads from the detection of the figures to the reaction times behind them.
    static const std::vector<MeasureInfo> kReported = [] {
        std::vector<MeasureInfo> out;
        // The list is written by hand for its order and does not read the kReported flag. A
        // measure newly flagged as reported appears here only once its id is added too.
        for (const MeasureId id :
             {MeasureId::DPrime, MeasureId::Criterion, MeasureId::Beta, MeasureId::AnticipationRate,
              MeasureId::HitRtMean, MeasureId::HitRtSd, MeasureId::HitRtSe, MeasureId::HitRtSlope}) {
            out.push_back(measureInfo(id));
        }
        return out;
    }();
    return kReported;
}

const std::vector<MeasureInfo>& exportedMeasures()
{
    static const std::vector<MeasureInfo> kExported = [] {
        // Spreadsheets made before the rates were exported find these where they were.
        const MeasureId first[] = {MeasureId::DPrime,    MeasureId::Criterion, MeasureId::Beta,
                                   MeasureId::HitRtMean, MeasureId::HitRtSd,   MeasureId::HitRtSe,
                                   MeasureId::HitRtSlope};
        std::vector<MeasureInfo> out;
        for (const MeasureId id : first) {
            out.push_back(measureInfo(id));
        }
        // The remaining rows follow in table order: the correct, omission, commission and
        // anticipation rates. A new row placed last in the table therefore lands at the end of the
        // export, while one placed earlier can shift the columns after it.
        for (const MeasureInfo& info : measureTable()) {
            if (std::find(std::begin(first), std::end(first), info.id) == std::end(first)) {
                out.push_back(info);
            }
        }
        return out;
    }();
    return kExported;
}

// The reference points into the static table and stays valid until the program ends. An id without
// a row throws, so every MeasureId in use needs one.
const MeasureInfo& measureInfo(MeasureId id)
{
    for (const MeasureInfo& info : measureTable()) {
        if (info.id == id) {
            return info;
        }
    }
    throw std::logic_error("unknown measure");
}

std::string labelWithUnit(const MeasureInfo& info)
{
    // Measures without a unit, such as d′, hold an empty string there and get no brackets.
    return *info.unit == '\0' ? std::string(info.label) : std::string(info.label) + "(" + info.unit + ")";
}

std::string meaningText(const MeasureInfo& info, int commissionTime)
{
    std::string text = info.meaning;
    // Only the first "%1" is replaced. With a commissionTime of 100 the anticipation row reads
    // "標的に 100 ms 未満で押した割合"; a text without the mark comes back unchanged.
    const std::size_t at = text.find("%1");
    if (at != std::string::npos) {
        text.replace(at, 2, std::to_string(commissionTime));
    }
    return text;
}

// Gives the reason to show when hasBasis is false for the same Basis, so a new Basis value needs a
// case in both switches. The empty string is reached only by a value that has no case.
const char* noBasisText(Basis basis)
{
    switch (basis) {
    case Basis::Presentations:
        return "集計区間に提示がありません";
    case Basis::Targets:
        return "標的がありません";
    case Basis::NonTargets:
        return "非標的がありません";
    case Basis::TargetsAndNonTargets:
        return "標的か非標的がありません";
    case Basis::OneHit:
        return "正反応がありません";
    case Basis::TwoHits:
        return "正反応が2回未満です";
    case Basis::TwoSlopeMinutes:
        return "正反応のある30秒以上の分が2つ未満です";
    }
    return "";
}

bool hasBasis(const CptMeasures& m, Basis basis)
{
    switch (basis) {
    case Basis::Presentations:
        return m.Presentations > 0;
    case Basis::Targets:
        return m.Targets > 0;
    case Basis::NonTargets:
        return m.NonTargets > 0;
    case Basis::TargetsAndNonTargets:
        return m.Targets > 0 && m.NonTargets > 0;
    // From here on the basis is read from whether the figure itself was computed, not from a
    // count. The limits named in noBasisText, two hits or two minutes of 30 seconds, have to match
    // the conditions under which these optionals are filled.
    case Basis::OneHit:
        return m.HitRtMean.has_value();
    case Basis::TwoHits:
        return m.HitRtSd.has_value();
    case Basis::TwoSlopeMinutes:
        return m.HitRtSlope.has_value();
    }
    return false;
}

const char* favourableText(const MeasureInfo& info)
{
    switch (info.favourable) {
    case Favourable::Lower:
        return "低いほど良好";
    case Favourable::Higher:
        return "高いほど良好";
    case Favourable::Neither:
        break;
    }
    // The wording fits a measure where higher means more cautious. A Neither measure running the
    // other way would need its own text.
    return "良し悪しなし(高いほど慎重、低いほど積極的に押す)";
}

const char* favourableKey(const MeasureInfo& info)
{
    return info.favourable == Favourable::Lower    ? "lower"
           : info.favourable == Favourable::Higher ? "higher"
                                                   : "neither";
}

// Builds one sentence from the compared measures, sorting each label into one of three lists. Beta
// is also Neither but is not compared, so only the criterion stands in the brackets. The sentence
// has fixed slots and reads properly only while each list has at least one label.
std::string favourableWaysText()
{
    std::string higher;
    std::string lower;
    std::string neither;
    for (const MeasureInfo& info : runMeasures()) {
        std::string& list = info.favourable == Favourable::Higher  ? higher
                            : info.favourable == Favourable::Lower ? lower
                                                                   : neither;
        list += (list.empty() ? "" : "・") + std::string(info.label);
    }
    return higher + " は高いほど、" + lower + " は低いほど良好として(" + neither +
           " に良し悪しはなく、慎重か積極的かを示します)";
}

double roundedToShown(const MeasureInfo& info, double value)
{
    return roundedHalfAway(value, info.decimals);
}

std::string shownValue(const MeasureInfo& info, const std::optional<double>& value, bool sign)
{
    // A missing value prints the same dots that decimalText gives for one that is not finite.
    return value ? decimalText(*value, info.decimals, sign) : std::string("....");
}

namespace {

// -1 the unfavourable (or, for the criterion, the liberal) way, +1 the favourable (cautious) way,
// 0 no difference as printed.
int leaning(const MeasureInfo& info, double difference)
{
    // Rounding comes before the sign is taken. A correct rate differing by 0.04 prints as 0.0 and
    // leans nowhere, while a mean reaction time differing by -12.34 ms rounds to -12.3 and, lower
    // being favourable, gives +1.
    const double shown = roundedToShown(info, difference);
    if (shown == 0) {
        return 0;
    }
    const int up = shown > 0 ? 1 : -1;
    return info.favourable == Favourable::Lower ? -up : up;
}

} // namespace

// `change` selects the wording for a shift (改善, 悪化) over that for a position (良好な側, 不良な側); the
// lean is worked out the same way for both.
std::string directionText(const MeasureInfo& info, double difference, bool change)
{
    const int lean = leaning(info, difference);
    if (lean == 0) {
        return change ? "変化なし" : kSameAsMeanText;
    }
    if (info.favourable == Favourable::Neither) {
        return lean > 0 ? (change ? "より慎重" : "慎重な側") : (change ? "より積極的" : "積極的な側");
    }
    return lean > 0 ? (change ? "改善" : "良好な側") : (change ? "悪化" : "不良な側");
}

// Follows the same branches as directionText, so key and text agree for the same arguments. Here
// `change` matters only for measures with a favourable direction: "none", "cautious" and "liberal"
// serve both uses.
const char* directionKey(const MeasureInfo& info, double difference, bool change)
{
    const int lean = leaning(info, difference);
    if (lean == 0) {
        return "none";
    }
    if (info.favourable == Favourable::Neither) {
        return lean > 0 ? "cautious" : "liberal";
    }
    return lean > 0 ? (change ? "improved" : "favourable") : (change ? "worsened" : "unfavourable");
}

} // namespace owl
