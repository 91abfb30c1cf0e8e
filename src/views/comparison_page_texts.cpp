#include "views/comparison_page_texts.h"

#include "results/decimal_text.h"

namespace owl::comparison_text {

QString sexText(const std::string& sex)
{
    return sex == "M" ? QStringLiteral("男") : sex == "F" ? QStringLiteral("女") : QStringLiteral("記載なし");
}

// When the run began, and the subject's age and sex as the file holds them: two runs of two people
// show what tells them apart.
QString startText(const ResultAnalysis& run)
{
    const StartStamp& s = run.record.Start;
    const SubjectInfo& subject = run.record.SubjectBlock;
    return QString::asprintf("%04d/%02d/%02d %02d:%02d", s.StartYear, s.StartMonth, s.StartDay, s.StartHour,
                             s.StartMinute) +
           QStringLiteral("  年齢 %1Y%2M  性別 %3")
               .arg(subject.AgeYear)
               .arg(subject.AgeMonth)
               .arg(sexText(subject.Sex));
}

// As every output prints a figure (decimalText); a difference that rounds to zero shows no sign.
QString number(const std::optional<double>& value, int decimals, bool sign)
{
    return value ? QString::fromStdString(decimalText(*value, decimals, sign)) : QStringLiteral("....");
}

// What the page calls the two runs: a follow-up of one subject, or two runs compared as asked.
QString earlierWord(const ComparisonPageData& data)
{
    return data.sameSubject ? QStringLiteral("前回") : QStringLiteral("1回目");
}

QString currentWord(const ComparisonPageData& data)
{
    return data.sameSubject ? QStringLiteral("今回") : QStringLiteral("2回目");
}

// The way of the difference: a change of one subject ("改善", "悪化"), or for two runs that may be of
// two subjects, where the second stands ("良好", "不良").
QString wayText(const ComparisonPageData& data, const MeasureComparison& m)
{
    if (!m.shownDiff) {
        return QStringLiteral("—");
    }
    if (data.sameSubject) {
        return QString::fromStdString(m.changeText());
    }
    QString side = QString::fromStdString(directionText(*m.info, *m.shownDiff, false));
    return side == QString::fromUtf8(kSameAsMeanText) ? QStringLiteral("同じ")
                                                      : side.remove(QStringLiteral("な側"));
}

QString intervalText(const MeasureComparison& m)
{
    if (!m.test || !m.test->ci) {
        return QStringLiteral("—");
    }
    const int d = m.info->decimals;
    return QStringLiteral("%1〜%2").arg(number(m.test->ci->low, d, true), number(m.test->ci->high, d, true));
}

QString pText(double p)
{
    return p < 0.001 ? QStringLiteral("<0.001") : QString::fromStdString(decimalText(p, 3));
}

// The cells of a measure's row: label with unit, both runs, the difference, its interval, its way,
// the test, p and the verdict.
QStringList measureCells(const ComparisonPageData& data, const MeasureComparison& m)
{
    const int d = m.info->decimals;
    const QString label = QString::fromStdString(labelWithUnit(*m.info));
    QString verdict = QStringLiteral("検定できず");
    if (m.test) {
        verdict = m.beyondChance() ? QStringLiteral("偶然を超える差") : QStringLiteral("偶然の範囲");
    }
    return {label,
            number(m.a, d),
            number(m.b, d),
            number(m.shownDiff, d, true),
            intervalText(m),
            wayText(data, m),
            m.test ? ComparisonPage::testName(*m.test) : QStringLiteral("—"),
            m.test ? pText(m.test->p) : QStringLiteral("—"),
            verdict};
}

// Why a row has no test, one line for the rows that have none.
QStringList noTestLines(const ComparisonPageData& data)
{
    QStringList lines;
    for (const MeasureComparison& m : data.comparison.measures) {
        if (m.test)
            continue;
        const QString who = m.missingIn == 0   ? earlierWord(data) + QStringLiteral("は")
                            : m.missingIn == 1 ? currentWord(data) + QStringLiteral("は")
                            : m.missingIn == 2 ? QStringLiteral("どちらの回も")
                                               : QString();
        lines << QStringLiteral("・検定できず(%1): %2%3")
                     .arg(QString::fromUtf8(m.info->label), who, QString::fromStdString(m.noTestReason));
    }
    return lines;
}

QStringList testNotes(const ComparisonPageData& data)
{
    const bool sameSubject = data.sameSubject;
    QStringList lines;
    for (const TestKind kind : {TestKind::Proportions, TestKind::Means, TestKind::Spread,
                                TestKind::SlopeChange, TestKind::DetectionChange}) {
        lines << QStringLiteral("・") + QString::fromUtf8(testExplanation(kind));
    }
    // Two runs that may be of two subjects show no change: the note names the column they have instead.
    const QString ways = QString::fromStdString(favourableWaysText());
    if (sameSubject) {
        lines << QStringLiteral("・向き: ") + ways +
                     QStringLiteral(
                         "、その方向の差を「改善」、逆を「悪化」、表示の桁で差がないものを「変化なし」"
                         "としています。検定の結果は判定の列です。");
    } else {
        lines << QStringLiteral("・2回目は: ") + ways +
                     QStringLiteral("、2回目が1回目より良好な側か不良な側か(表示の桁で差がなければ「同じ」)を"
                                    "示します。検定の結果は判定の列です。");
        lines << QStringLiteral("・同じ被験者の結果と確かめられない2回を、検査者の指示で比べています。"
                                "変化ではないので、改善・悪化とは言いません。");
    }
    lines << QStringLiteral(
                 "・p < 0.05 の差を「偶然を超える差」としています。各指標を別々に検定しているので、"
                 "差がなくても%1つのうち1つに印がつくことは珍しくありません。印は臨床的な判断ではありません。")
                 .arg(runMeasures().size());
    lines << noTestLines(data);
    return lines;
}

// The notes of a page of two subjects' runs with every row untested: the most a page can hold.
ComparisonPageData longestNotes()
{
    static const ComparisonPageData data = [] {
        ComparisonPageData d;
        d.sameSubject = false;
        for (const MeasureInfo& info : runMeasures()) {
            MeasureComparison m;
            m.info = &info;
            m.missingIn = 2;
            m.noTestReason = "正反応のある30秒以上の分が2つ未満です";
            d.comparison.measures.push_back(m);
        }
        return d;
    }();
    return data;
}

} // namespace owl::comparison_text
