#pragma once

#include <QSpinBox>

#include <functional>

namespace owl {

// A number field of the free-condition editor that holds only what a run can use. What it cannot
// take as typed (a letter, a minus sign, a number past its end) it refuses, and says why in the
// examiner's words; a number below its start that is left in the field is put right, and that is
// said too. The limits and the unit are part of every message, so the examiner need not look them up.
class ConditionSpinBox : public QSpinBox {
public:
    // Called with the message for the field, or an empty text once the field holds a good value.
    using Say = std::function<void(const QString&)>;

    ConditionSpinBox(long long low, long long high, QString unit, Say say, QWidget* parent = nullptr);

    // "1〜600000 ms", or "0 ms 以上" where the end is only the file's.
    QString rangeText() const;
    static QString rangeText(long long low, long long high, const QString& unit);

    // Whether the field put a value right since the last call.
    bool takeCorrected();

    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

private:
    QString withUnit(long long value) const;

    const QString m_unit;
    const Say m_say;
    mutable bool m_corrected = false;
};

} // namespace owl
