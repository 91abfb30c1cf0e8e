#include "dialogs/condition_spin_box.h"

#include "settings/condition_limits.h"

#include <QLineEdit>

#include <climits>

namespace owl {

namespace {

// Full-width digits from an input method are taken as the digits they are.
QString halfWidth(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        out += c.isDigit() && c.unicode() >= 0x80 ? QChar(u'0' + c.digitValue()) : c;
    return out;
}

} // namespace

ConditionSpinBox::ConditionSpinBox(long long low, long long high, QString unit, Say say, QWidget* parent)
    : QSpinBox(parent), m_unit(std::move(unit)), m_say(std::move(say))
{
    setRange(static_cast<int>(std::max<long long>(low, INT_MIN)),
             static_cast<int>(std::min<long long>(high, INT_MAX)));
    setAccelerated(true);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    // A message stands until the examiner's next edit leaves a good value; the field's own updates
    // (a value put right, a step of the arrows) are checked too, and must not wipe what it said.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
        if (lineEdit()->hasAcceptableInput())
            m_say(QString());
    });
}

QString ConditionSpinBox::withUnit(long long value) const
{
    return m_unit.isEmpty() ? QString::number(value) : QStringLiteral("%1 %2").arg(value).arg(m_unit);
}

QString ConditionSpinBox::rangeText(long long low, long long high, const QString& unit)
{
    const QString u = unit.isEmpty() ? QString() : QStringLiteral(" ") + unit;
    if (high >= static_cast<long long>(kMaxStoredUnsigned))
        return QStringLiteral("%1%2 以上").arg(low).arg(u);
    return QStringLiteral("%1〜%2%3").arg(low).arg(high).arg(u);
}

bool ConditionSpinBox::takeCorrected()
{
    const bool corrected = m_corrected;
    m_corrected = false;
    return corrected;
}

QString ConditionSpinBox::rangeText() const
{
    return rangeText(minimum(), maximum(), m_unit);
}

QValidator::State ConditionSpinBox::validate(QString& input, int& /*pos*/) const
{
    input = halfWidth(input);
    const QString text = input.trimmed();
    if (text.isEmpty())
        return QValidator::Intermediate;
    for (const QChar c : text) {
        if (c.isDigit())
            continue;
        if (c == QLatin1Char('-') || c == QChar(u'−') || c == QChar(u'ー'))
            m_say(QStringLiteral("マイナスの値は入りません（%1）").arg(rangeText()));
        else
            m_say(QStringLiteral("「%1」は入りません。数字だけです（%2）").arg(c).arg(rangeText()));
        return QValidator::Invalid;
    }
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok || value > maximum()) {
        m_say(QStringLiteral("%1 は入りません。%2 までです").arg(text, withUnit(maximum())));
        return QValidator::Invalid;
    }
    if (value < minimum()) {
        m_say(QStringLiteral("%1 以上です。このままでは %1 にします").arg(withUnit(minimum())));
        return QValidator::Intermediate;
    }
    return QValidator::Acceptable;
}

void ConditionSpinBox::fixup(QString& input) const
{
    const QString text = halfWidth(input).trimmed();
    bool ok = false;
    const qlonglong typed = text.toLongLong(&ok);
    m_corrected = true;
    if (ok && typed < minimum()) {
        input = QString::number(minimum());
        m_say(QStringLiteral("%1 は使えないため %2 にしました").arg(text, withUnit(minimum())));
        return;
    }
    // Nothing that names a number: the field keeps the value it had.
    input = QString::number(value());
    m_say(QStringLiteral("空欄のため元の %1 に戻しました").arg(withUnit(value())));
}

} // namespace owl
