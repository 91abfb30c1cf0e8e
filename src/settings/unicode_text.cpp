/*
 * Converts between UTF-8 and UTF-16 of either byte order and checks UTF-8. nextUtf8 is the one
 * decoder for UTF-8, and the other functions step through text with it. Bad input is treated
 * differently by direction: utf16ToUtf8 rejects the whole text, while utf8ToUtf16 puts in a
 * replacement character and goes on. A byte order mark is neither added nor removed.
 */
#include "settings/unicode_text.h"

#include <cstdint>

namespace owl {
namespace {

// U+3042 takes the three-byte branch and gives E3 81 82. Surrogates are not checked here;
// utf16ToUtf8 has to filter them out first.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void appendUnit(std::string& out, std::uint16_t unit, bool bigEndian)
{
    const auto high = static_cast<char>(unit >> 8);
    const auto low = static_cast<char>(unit & 0xFF);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
}

// The code point at text[i], advancing i; nothing for a byte that does not start a valid sequence.
} // namespace

// Requires i < text.size(). On failure i moves by a single byte, so loops always advance and a
// good character after a broken lead is not swallowed: E3 41 gives one failure, then "A".
std::optional<char32_t> nextUtf8(std::string_view text, std::size_t& i)
{
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = b(i);
    int length = 0;
    char32_t c = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, c = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, c = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, c = lead & 0x07, least = 0x10000;
    } else {
        ++i;
        return std::nullopt;
    }
    if (i + static_cast<std::size_t>(length) > text.size()) {
        ++i;
        return std::nullopt;
    }
    for (int k = 1; k < length; ++k) {
        const unsigned char next = b(i + static_cast<std::size_t>(k));
        if ((next & 0xC0) != 0x80) {
            ++i;
            return std::nullopt;
        }
        c = (c << 6) | (next & 0x3F);
    }
    // Refuses overlong forms, such as C0 80 for zero, as well as surrogates and values above
    // U+10FFFF.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return std::nullopt;
    }
    i += static_cast<std::size_t>(length);
    return c;
}

std::optional<std::string> utf16ToUtf8(std::string_view bytes, bool bigEndian)
{
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(bytes.size());
    const auto unitAt = [&](std::size_t i) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<std::uint16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    };
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const std::uint16_t unit = unitAt(i);
        // A low surrogate is valid only after a high one, and pairs are consumed together below.
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return std::nullopt;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 3 >= bytes.size())
                return std::nullopt;
            const std::uint16_t low = unitAt(i + 2);
            if (low < 0xDC00 || low > 0xDFFF)
                return std::nullopt;
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
            appendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00));
            // Skips the low half; the loop's own step skips the high one.
            i += 2;
            continue;
        }
        appendUtf8(out, unit);
    }
    return out;
}

std::string utf8ToUtf16(std::string_view utf8, bool bigEndian)
{
    std::string out;
    out.reserve(utf8.size() * 2);
    for (std::size_t i = 0; i < utf8.size();) {
        // Each byte that fails to decode gives its own U+FFFD.
        const char32_t c = nextUtf8(utf8, i).value_or(U'\uFFFD');
        if (c >= 0x10000) {
            const char32_t v = c - 0x10000;
            appendUnit(out, static_cast<std::uint16_t>(0xD800 + (v >> 10)), bigEndian);
            appendUnit(out, static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)), bigEndian);
        } else {
            appendUnit(out, static_cast<std::uint16_t>(c), bigEndian);
        }
    }
    return out;
}

// Empty text counts as valid.
bool isValidUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();)
        if (!nextUtf8(text, i))
            return false;
    return true;
}

} // namespace owl
