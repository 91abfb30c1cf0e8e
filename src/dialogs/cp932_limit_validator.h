#pragma once

#include <QValidator>

#include <cstddef>

namespace owl {

// Accepts a text only while its CP932 form fits the field's byte limit and every character has a CP932
// form, so what the examiner types is exactly what the files will hold (a longer text would be cut,
// a character without a CP932 form would be stored as '?').
class Cp932LimitValidator : public QValidator {
    Q_OBJECT
public:
    Cp932LimitValidator(std::size_t maxBytes, QObject* parent);

    State validate(QString& input, int& pos) const override;

private:
    std::size_t m_maxBytes;
};

} // namespace owl
