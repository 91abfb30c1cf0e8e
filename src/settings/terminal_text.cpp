/*
 * Escapes text for a terminal one code point at a time, and tells a streaming caller how many
 * trailing bytes to hold back so that a character split between two chunks is not escaped as
 * invalid.
 */
#include "settings/terminal_text.h"

#include "settings/unicode_text.h"

#include <cstdio>

namespace owl {

namespace {

void appendEscape(std::string& out, unsigned char byte)
{
    switch (byte) {
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    default:
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", byte);
        out += hex;
    }
}

} // namespace

std::size_t incompleteUtf8Tail(std::string_view text)
{
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for its lead
        // A tail of E3 81 gives 2, because the lead E3 wants three bytes; E3 81 82 is complete and
        // gives 0. Bytes that cannot lead a sequence also give 0, so they are not held back.
        const std::size_t wanted = byte >= 0xC2 && byte <= 0xDF   ? 2
                                   : byte >= 0xE0 && byte <= 0xEF ? 3
                                   : byte >= 0xF0 && byte <= 0xF4 ? 4
                                                                  : 0;
        return wanted > back ? back : 0;
    }
    return 0;
}

std::string terminalSafe(std::string_view text, bool multiLine)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        const std::optional<char32_t> c = nextUtf8(text, i);
        const bool control = c && (*c < 0x20 || (*c >= 0x7F && *c < 0xA0));
        if (!c || (control && !(multiLine && (*c == '\n' || *c == '\t')))) {
            // Works on the original bytes, so U+009B, stored as C2 9B, becomes "\xc2\x9b".
            for (std::size_t k = at; k < i; ++k)
                appendEscape(out, static_cast<unsigned char>(text[k]));
        } else {
            out.append(text.substr(at, i - at));
        }
    }
    return out;
}

} // namespace owl
