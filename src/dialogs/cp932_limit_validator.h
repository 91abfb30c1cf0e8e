#pragma once

#include <QString>
#include <QValidator>

#include <cstddef>

namespace owl {

// Keeps a text field to what the files can hold: a text whose CP932 form fits the field's byte limit,
// with no control characters and no characters that CP932 cannot store (an emoji would be stored as
// '?'). What is typed or pasted is taken as far as it fits; the rest, and every character that
// cannot be stored, is left out, and adjusted() says so at that moment, so that the field can tell
// the examiner why the text is not what was typed.
class Cp932LimitValidator : public QValidator {
    Q_OBJECT
public:
    enum Problem { TooLong = 1, NotStorable = 2, ControlCharacter = 4 };

    // What a change to the field comes to.
    struct Fit {
        QString text;
        int cursor = 0;
        int problems = 0;      // Problem bits
        QString notStorable;   // the characters left out for want of a CP932 form
        int cutCharacters = 0; // characters of the typed or pasted text that did not fit
    };

    Cp932LimitValidator(std::size_t maxBytes, QObject* parent);

    std::size_t maxBytes() const { return m_maxBytes; }
    State validate(QString& input, int& pos) const override;

    // The field held `previous` and now would hold `proposed` with the cursor at `cursor`: the part
    // that differs is what was typed or pasted, and it is the part that gives way.
    static Fit fit(const QString& previous, const QString& proposed, int cursor, std::size_t maxBytes);

Q_SIGNALS:
    void adjusted(const owl::Cp932LimitValidator::Fit& fit) const;

private:
    std::size_t m_maxBytes;
    mutable QString m_last; // the text as last accepted
};

} // namespace owl
