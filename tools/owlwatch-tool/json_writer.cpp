/*
 * Builds JSON text in one string while the caller names keys, values and brackets in order. A
 * stack of open containers decides where commas, line breaks and indentation go, and a flag set by
 * a key makes the next value follow it directly. Keys, values and opening brackets all pass
 * through one function that places the separator first. Calls must be balanced, and inside an
 * object each value needs a key before it.
 */
#include "json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace owltool {

namespace {

// Returns the byte length of the UTF-8 sequence at i, or 0 if there is none. The lead byte gives
// the length and each following byte must have the form 10xxxxxx: C3 A9 gives 2, while C3 at the
// end of the text gives 0.
std::size_t utf8Length(std::string_view text, std::size_t i)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80                    ? 1
                               : lead >= 0xC2 && lead <= 0xDF ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    if (length == 0 || i + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

} // namespace

std::string jsonString(std::string_view text)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8Length(text, i);
        if (length == 0) {
            out += "\\ufffd";
            // Just one byte is skipped, so a valid character right after a bad byte is kept.
            ++i;
            continue;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    out += '"';
    return out;
}

void JsonWriter::newline()
{
    m_out += '\n';
    m_out.append(2 * m_levels.size(), ' ');
}

// Writes what must stand before the next key or value. Right after a key that is nothing, as the
// comma was placed before the key; at the top level there is nothing to separate.
void JsonWriter::beforeValue()
{
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (m_levels.empty()) {
        return;
    }
    Level& level = m_levels.back();
    if (!level.empty) {
        m_out += level.compact ? ", " : ",";
    }
    if (!level.compact) {
        newline();
    }
    level.empty = false;
}

void JsonWriter::raw(std::string_view text)
{
    beforeValue();
    m_out.append(text);
}

JsonWriter& JsonWriter::beginObject(bool compact)
{
    return open('{', false, compact);
}

JsonWriter& JsonWriter::endObject()
{
    return close('}');
}

JsonWriter& JsonWriter::beginArray(bool compact)
{
    return open('[', true, compact);
}

JsonWriter& JsonWriter::endArray()
{
    return close(']');
}

JsonWriter& JsonWriter::open(char bracket, bool array, bool compact)
{
    // Inside a compact container everything stays on the line.
    const bool inherit = !m_levels.empty() && m_levels.back().compact;
    // The bracket is written before the new level is pushed, so its comma and indentation belong
    // to the parent.
    raw(std::string_view(&bracket, 1));
    m_levels.push_back({array, compact || inherit, true});
    return *this;
}

JsonWriter& JsonWriter::close(char bracket)
{
    // Needs an open level. It is popped before the line break, so the bracket lines up with the
    // parent; an empty container closes on the same line, as {}.
    const Level level = m_levels.back();
    m_levels.pop_back();
    if (!level.empty && !level.compact) {
        newline();
    }
    m_out += bracket;
    if (m_levels.empty()) {
        m_out += '\n';
    }
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name)
{
    raw(jsonString(name));
    m_out += ": ";
    m_afterKey = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view text)
{
    raw(jsonString(text));
    return *this;
}

JsonWriter& JsonWriter::value(std::int64_t number)
{
    raw(std::to_string(number));
    return *this;
}

JsonWriter& JsonWriter::value(double number)
{
    // JSON has no notation for NaN or infinity.
    if (!std::isfinite(number)) {
        return null();
    }
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, number);
    // to_chars adds no terminating null, so the length comes from the end pointer.
    raw(std::string_view(text, static_cast<std::size_t>(result.ptr - text)));
    return *this;
}

// Kept apart from double because the shortest text depends on the type: 0.1f prints as 0.1, but
// widened to double it would print as 0.10000000149011612.
JsonWriter& JsonWriter::value(float number)
{
    if (!std::isfinite(number)) {
        return null();
    }
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, number);
    raw(std::string_view(text, static_cast<std::size_t>(result.ptr - text)));
    return *this;
}

JsonWriter& JsonWriter::value(bool flag)
{
    raw(flag ? "true" : "false");
    return *this;
}

JsonWriter& JsonWriter::value(const std::optional<double>& number)
{
    return number ? value(*number) : null();
}

JsonWriter& JsonWriter::null()
{
    raw("null");
    return *this;
}

} // namespace owltool
