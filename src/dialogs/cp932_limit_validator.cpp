/*
 * Trims an edited text until its CP932 form fits a byte limit and holds no control or unstorable
 * characters, instead of refusing the edit. validate() hands fit() the text it accepted last and
 * the new one; fit() works out which part differs, cleans the text and shortens the differing part
 * first. The result becomes the remembered text, so each comparison depends on the call before it.
 */
#include "dialogs/cp932_limit_validator.h"

#include "settings/cp932.h"

#include <algorithm>

namespace owl {

namespace {

std::size_t bytesOf(const QString& text)
{
    return cp932Length(text.toStdString());
}

bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// The text without control characters and characters CP932 cannot store.
QString cleaned(const QString& text, Cp932LimitValidator::Fit& fit)
{
    QString out;
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is taken as one character, so it is kept or dropped whole.
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, length);
        i += length;
        const char32_t c = character.toUcs4().value(0);
        if (isControl(c)) {
            fit.problems |= Cp932LimitValidator::ControlCharacter;
            continue;
        }
        if (!isCp932Encodable(character.toStdString())) {
            fit.problems |= Cp932LimitValidator::NotStorable;
            // A character that occurs several times is listed once.
            if (!fit.notStorable.contains(character))
                fit.notStorable += character;
            continue;
        }
        out += character;
    }
    return out;
}

} // namespace

Cp932LimitValidator::Cp932LimitValidator(std::size_t maxBytes, QObject* parent)
    : QValidator(parent), m_maxBytes(maxBytes)
{
}

Cp932LimitValidator::Fit Cp932LimitValidator::fit(const QString& previous, const QString& proposed,
                                                  int cursor, std::size_t maxBytes)
{
    Fit fit;
    // The typed or pasted part: what lies between the parts the two texts share at each end.
    qsizetype head = 0;
    const qsizetype shorter = std::min(previous.size(), proposed.size());
    while (head < shorter && previous.at(head) == proposed.at(head))
        ++head;
    qsizetype tail = 0;
    // The bound keeps the shared parts from overlapping: from "aa" to "aaa" head is 2, so tail
    // stays 0 and one "a" counts as inserted.
    while (tail < shorter - head &&
           previous.at(previous.size() - 1 - tail) == proposed.at(proposed.size() - 1 - tail))
        ++tail;
    // Never split a surrogate pair between the parts.
    if (head > 0 && head < proposed.size() && proposed.at(head - 1).isHighSurrogate())
        --head;
    if (tail > 0 && proposed.size() - tail > head && proposed.at(proposed.size() - tail).isLowSurrogate())
        --tail;
    const QString before = cleaned(proposed.left(head), fit);
    const QString after = cleaned(proposed.right(tail), fit);
    QString inserted = cleaned(proposed.mid(head, proposed.size() - head - tail), fit);

    const std::size_t kept = bytesOf(before) + bytesOf(after);
    // With a limit of 10, "XYZ" typed in the middle of "abcdefgh" makes 8 + 3 = 11 bytes, so the
    // insertion is cut to the 2 bytes left.
    if (kept + bytesOf(inserted) > maxBytes) {
        fit.problems |= TooLong;
        const QString fitting =
            kept < maxBytes ? QString::fromStdString(cutToCp932Bytes(inserted.toStdString(), maxBytes - kept))
                            : QString();
        fit.cutCharacters = static_cast<int>(inserted.toUcs4().size() - fitting.toUcs4().size());
        inserted = fitting;
    }
    fit.text = before + inserted + after;
    if (bytesOf(fit.text) > maxBytes) // what was there already was too long
        fit.text = QString::fromStdString(cutToCp932Bytes(fit.text.toStdString(), maxBytes));
    // After a correction the cursor goes behind what was kept of the insertion, but not past the
    // end of the text.
    fit.cursor = fit.problems == 0
                     ? cursor
                     : static_cast<int>(std::min(before.size() + inserted.size(), fit.text.size()));
    return fit;
}

QValidator::State Cp932LimitValidator::validate(QString& input, int& pos) const
{
    const Fit result = fit(m_last, input, pos, m_maxBytes);
    m_last = result.text;
    if (result.problems == 0)
        return Acceptable;
    // The text is put right in place and still reported as Acceptable; Invalid would make the
    // field drop the whole edit.
    input = result.text;
    pos = result.cursor;
    Q_EMIT adjusted(result);
    return Acceptable;
}

} // namespace owl
