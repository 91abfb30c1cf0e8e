#include "report/measure_lines.h"

namespace owl {

namespace {

const QString kNoBasis = QStringLiteral("....");

QString fixed(const std::optional<double>& value, int decimals, const QString& unit)
{
    return value ? QString::number(*value, 'f', decimals) + unit : kNoBasis;
}

} // namespace

std::vector<MeasureLine> measureLines(const CptMeasures& m, int commissionTime)
{
    const QString slope = m.HitRtSlope ? QString::asprintf("%+.2f ms/分", *m.HitRtSlope) : kNoBasis;
    return {
        {QStringLiteral("d′（弁別力）"), QString::number(m.DPrime, 'f', 2),
         QStringLiteral("標的と非標的を見分ける力。大きいほどよく見分けられている。")},
        {QStringLiteral("判断基準 c"), QString::number(m.Criterion, 'f', 2),
         QStringLiteral("押す判断の慎重さ。正は控えめ（見逃し寄り）、負は押しがち（お手つき寄り）。")},
        {QStringLiteral("β（尤度比）"), QString::number(m.Beta, 'f', 2),
         QStringLiteral("判断基準を尤度比で表したもの。1 より大きいと慎重、小さいと衝動的。")},
        {QStringLiteral("早すぎる反応"), QStringLiteral("%1 回").arg(m.Anticipations),
         QStringLiteral(
             "提示から %1 ms 未満の押下。見てからでは間に合わない反応で、結果のお手つき(CE)に数える。")
             .arg(commissionTime)},
        {QStringLiteral("正反応時間 平均"), fixed(m.HitRtMean, 1, QStringLiteral(" ms")),
         QStringLiteral("標的に正しく押せた試行の反応時間の平均。")},
        {QStringLiteral("正反応時間 SD"), fixed(m.HitRtSd, 1, QStringLiteral(" ms")),
         QStringLiteral("反応時間のばらつき（標準偏差）。大きいほど反応の速さが不安定。")},
        {QStringLiteral("正反応時間 SE"), fixed(m.HitRtSe, 2, QStringLiteral(" ms")),
         QStringLiteral("平均の標準誤差。平均反応時間がどれだけ確かかの目安。")},
        {QStringLiteral("正反応時間の傾き"), slope,
         QStringLiteral("1 分ごとの反応時間の変化。正なら後の分ほど遅くなった（疲れや注意の低下）。")},
    };
}

} // namespace owl
