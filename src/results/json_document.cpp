/*
 * Turns JSON text into a tree of JsonValue nodes and such a tree back into text. Parsing is
 * recursive descent: parseJson runs a Parser, whose value method looks at one character and hands
 * over to object, array, string, literal or number. These share one read position and one error
 * message, and a false return unwinds the recursion up to run, which fills in the result. Writing
 * goes the other way: serializeJson starts appendValue at indent 0, and it calls itself for items
 * and members, adding to a single string.
 */
#include "results/json_document.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace owl {

JsonValue JsonValue::makeNumber(double value)
{
    JsonValue v;
    v.type = Type::Number;
    v.number = value;
    return v;
}

JsonValue JsonValue::makeString(std::string value)
{
    JsonValue v;
    v.type = Type::String;
    v.text = std::move(value);
    return v;
}

JsonValue JsonValue::makeBool(bool value)
{
    JsonValue v;
    v.type = Type::Bool;
    v.boolean = value;
    return v;
}

JsonValue JsonValue::makeArray()
{
    JsonValue v;
    v.type = Type::Array;
    return v;
}

JsonValue JsonValue::makeObject()
{
    JsonValue v;
    v.type = Type::Object;
    return v;
}

// Searches from the front, so the first of several members with the same name wins. The pointer
// leads into members and holds only until that vector changes.
const JsonValue* JsonValue::find(std::string_view name) const
{
    if (type != Type::Object) {
        return nullptr;
    }
    for (const auto& [key, value] : members) {
        if (key == name) {
            return &value;
        }
    }
    return nullptr;
}

// Names are not compared, so adding one twice keeps both members and find returns the earlier. The
// type is not set here: call this on a value from makeObject, or find and appendValue will pass
// over the member. A later add can reallocate the vector and invalidate the returned reference.
JsonValue& JsonValue::add(std::string name, JsonValue value)
{
    members.push_back({std::move(name), std::move(value)});
    return members.back().value;
}

namespace {

// Bounds the recursion through value, object and array, so that very deep nesting ends in an error
// message instead of using up the stack.
constexpr int kMaxDepth = 64;

// Serves one text once, as the position and the error are not reset. It holds only a view, so the
// text must outlive it. m_pos must not pass the end of the text, because substr throws for a start
// beyond it.
class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text) {}

    JsonParseResult run()
    {
        JsonParseResult result;
        if (value(result.value, 0)) {
            space();
            if (m_pos != m_text.size()) {
                fail("text after the end of the value");
            }
        }
        // Failing paths all go through fail, so an empty message means success. After a failure
        // the value may hold the part built before the error, so callers should look at ok first.
        result.ok = m_error.empty();
        result.error = m_error;
        result.errorOffset = result.ok ? 0 : m_pos;
        return result;
    }

private:
    // Keeps the first message, which comes from nearest the cause, when an outer step fails as
    // well. The constant false lets callers report and leave in one statement.
    bool fail(const char* what)
    {
        if (m_error.empty()) {
            m_error = what;
        }
        return false;
    }
    void space()
    {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' ||
                                         m_text[m_pos] == '\n' || m_text[m_pos] == '\r')) {
            ++m_pos;
        }
    }
    // A mismatch leaves m_pos at the start of the word, so the error offset points there. Only the
    // length of the word is compared: in nullx the x is left over and the caller rejects it.
    bool literal(std::string_view word)
    {
        if (m_text.substr(m_pos, word.size()) != word) {
            return fail("unknown word");
        }
        m_pos += word.size();
        return true;
    }
    bool value(JsonValue& out, int depth)
    {
        if (depth > kMaxDepth) {
            return fail("nested too deeply");
        }
        space();
        if (m_pos >= m_text.size()) {
            return fail("value expected");
        }
        const char c = m_text[m_pos];
        if (c == '{') {
            return object(out, depth);
        }
        if (c == '[') {
            return array(out, depth);
        }
        if (c == '"') {
            // string appends to its argument; the text is empty here because each caller passes a
            // newly made JsonValue.
            out.type = JsonValue::Type::String;
            return string(out.text);
        }
        if (c == 't' || c == 'f') {
            out = JsonValue::makeBool(c == 't');
            return literal(c == 't' ? "true" : "false");
        }
        if (c == 'n') {
            out = JsonValue{};
            return literal("null");
        }
        // Any other character lands here too. One that cannot start a number, such as the closing
        // bracket in [1,], is reported as a missing value.
        return number(out);
    }
    bool object(JsonValue& out, int depth)
    {
        out = JsonValue::makeObject();
        ++m_pos;
        space();
        if (m_pos < m_text.size() && m_text[m_pos] == '}') {
            ++m_pos;
            return true;
        }
        // After a comma the loop insists on another quoted name, so a trailing comma before the
        // closing brace is an error. Repeated names are all kept, in file order.
        while (true) {
            space();
            std::string key;
            if (m_pos >= m_text.size() || m_text[m_pos] != '"') {
                return fail("member name expected");
            }
            if (!string(key)) {
                return false;
            }
            space();
            if (m_pos >= m_text.size() || m_text[m_pos] != ':') {
                return fail("':' expected");
            }
            ++m_pos;
            JsonValue member;
            if (!value(member, depth + 1)) {
                return false;
            }
            out.members.push_back({std::move(key), std::move(member)});
            space();
            if (m_pos < m_text.size() && m_text[m_pos] == ',') {
                ++m_pos;
                continue;
            }
            if (m_pos < m_text.size() && m_text[m_pos] == '}') {
                ++m_pos;
                return true;
            }
            return fail("',' or '}' expected");
        }
    }
    bool array(JsonValue& out, int depth)
    {
        out = JsonValue::makeArray();
        ++m_pos;
        space();
        if (m_pos < m_text.size() && m_text[m_pos] == ']') {
            ++m_pos;
            return true;
        }
        while (true) {
            JsonValue item;
            if (!value(item, depth + 1)) {
                return false;
            }
            out.items.push_back(std::move(item));
            space();
            if (m_pos < m_text.size() && m_text[m_pos] == ',') {
                ++m_pos;
                continue;
            }
            if (m_pos < m_text.size() && m_text[m_pos] == ']') {
                ++m_pos;
                return true;
            }
            return fail("',' or ']' expected");
        }
    }
    // Checking the length first lets the loop read four characters without testing for the end.
    // Each digit shifts the earlier ones up by four bits: 00e9 gives 0xE9.
    bool hex4(unsigned& code)
    {
        if (m_pos + 4 > m_text.size()) {
            return fail("bad \\u escape");
        }
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = m_text[m_pos++];
            code <<= 4;
            if (h >= '0' && h <= '9') {
                code |= static_cast<unsigned>(h - '0');
            } else if (h >= 'a' && h <= 'f') {
                code |= static_cast<unsigned>(h - 'a' + 10);
            } else if (h >= 'A' && h <= 'F') {
                code |= static_cast<unsigned>(h - 'A' + 10);
            } else {
                return fail("bad \\u escape");
            }
        }
        return true;
    }
    // Puts the high bits in the lead byte and six bits in each byte after it: 0xE9 becomes C3 A9.
    // Surrogates must be dealt with before the call, as string does.
    static void appendUtf8(std::string& out, unsigned code)
    {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    bool string(std::string& out)
    {
        ++m_pos; // the opening quote
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos++];
            if (c == '"') {
                return true;
            }
            // Without the cast, bytes from 0x80 up would be negative where char is signed, and
            // UTF-8 text would be taken for control characters.
            if (static_cast<unsigned char>(c) < 0x20) {
                return fail("control character in a string");
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the last character leaves the loop and is reported as an unterminated
            // string.
            if (m_pos >= m_text.size()) {
                break;
            }
            const char e = m_text[m_pos++];
            switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                unsigned code = 0;
                if (!hex4(code)) {
                    return false;
                }
                // Characters above 0xFFFF come as two escapes, high half first. For D83D and DE00
                // the sum is 0x10000 + 0xF400 + 0x200 = 0x1F600, written as one four-byte
                // character.
                if (code >= 0xD800 && code <= 0xDBFF) {
                    unsigned low = 0;
                    // The order matters: the position moves past the second prefix only once that
                    // prefix has matched, and low is compared only after hex4 has filled it. If
                    // hex4 fails, its own message stays.
                    if (m_text.substr(m_pos, 2) != "\\u" || (m_pos += 2, !hex4(low)) || low < 0xDC00 ||
                        low > 0xDFFF) {
                        return fail("unpaired surrogate");
                    }
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code <= 0xDFFF) {
                    return fail("unpaired surrogate");
                }
                appendUtf8(out, code);
                break;
            }
            default:
                return fail("bad escape");
            }
        }
        return fail("unterminated string");
    }
    bool number(JsonValue& out)
    {
        const std::size_t start = m_pos;
        auto digits = [&] {
            const std::size_t from = m_pos;
            while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9') {
                ++m_pos;
            }
            return m_pos > from;
        };
        if (m_pos < m_text.size() && m_text[m_pos] == '-') {
            ++m_pos;
        }
        // A leading zero stands alone, so in 012 the number ends after the 0 and the caller
        // rejects the remaining digits.
        if (m_pos < m_text.size() && m_text[m_pos] == '0') {
            ++m_pos;
        } else if (!digits()) {
            m_pos = start;
            return fail("value expected");
        }
        if (m_pos < m_text.size() && m_text[m_pos] == '.') {
            ++m_pos;
            if (!digits()) {
                return fail("digit expected");
            }
        }
        if (m_pos < m_text.size() && (m_text[m_pos] == 'e' || m_text[m_pos] == 'E')) {
            ++m_pos;
            if (m_pos < m_text.size() && (m_text[m_pos] == '+' || m_text[m_pos] == '-')) {
                ++m_pos;
            }
            if (!digits()) {
                return fail("digit expected");
            }
        }
        // strtod needs a terminated string, which a view does not promise. The scan above has
        // already kept out forms that strtod accepts but JSON does not, such as hexadecimal or
        // inf.
        const std::string token(m_text.substr(start, m_pos - start));
        const double value = std::strtod(token.c_str(), nullptr);
        // An overflow such as 1e999 comes back as infinity and is refused, with the offset put
        // back to the start of the number.
        if (!std::isfinite(value)) {
            m_pos = start;
            return fail("number out of range");
        }
        out = JsonValue::makeNumber(value);
        return true;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
    std::string m_error;
};

// Escapes only what JSON requires, so a slash and the bytes of UTF-8 characters go out unchanged.
void appendString(std::string& out, const std::string& text)
{
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                out += escape;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// The indent is that of the line on which the value starts, and its closing bracket returns to it.
// The caller has already written any padding before the value; pad is for the children, two spaces
// further in.
void appendValue(std::string& out, const JsonValue& v, int indent)
{
    const std::string pad(static_cast<std::size_t>(indent + 2), ' ');
    switch (v.type) {
    case JsonValue::Type::Null:
        out += "null";
        break;
    case JsonValue::Type::Bool:
        out += v.boolean ? "true" : "false";
        break;
    case JsonValue::Type::Number: {
        // JSON has no notation for infinity or NaN. Such a number reads back as Null, so isNumber
        // is then false.
        if (!std::isfinite(v.number)) {
            out += "null";
            break;
        }
        char text[32];
        // to_chars ignores the locale and writes no terminator, hence the append up to r.ptr. The
        // shortest form of a double needs at most 24 characters, so the buffer suffices.
        const auto r = std::to_chars(text, text + sizeof text, v.number);
        out.append(text, r.ptr);
        break;
    }
    case JsonValue::Type::String:
        appendString(out, v.text);
        break;
    case JsonValue::Type::Array: {
        // Arrays of numbers and strings stay on one line; arrays of objects take a line per item.
        const bool nested = std::any_of(v.items.begin(), v.items.end(), [](const JsonValue& item) {
            return item.type == JsonValue::Type::Object || item.type == JsonValue::Type::Array;
        });
        out += '[';
        for (std::size_t i = 0; i < v.items.size(); ++i) {
            out += nested ? (i == 0 ? "\n" : ",\n") + pad : (i == 0 ? "" : ", ");
            appendValue(out, v.items[i], indent + 2);
        }
        // An empty array is never nested and comes out as [] on the same line.
        if (nested && !v.items.empty()) {
            out += "\n" + std::string(static_cast<std::size_t>(indent), ' ');
        }
        out += ']';
        break;
    }
    case JsonValue::Type::Object: {
        if (v.members.empty()) {
            out += "{}";
            break;
        }
        out += "{\n";
        for (std::size_t i = 0; i < v.members.size(); ++i) {
            out += pad;
            appendString(out, v.members[i].name);
            out += ": ";
            appendValue(out, v.members[i].value, indent + 2);
            out += i + 1 < v.members.size() ? ",\n" : "\n";
        }
        out += std::string(static_cast<std::size_t>(indent), ' ') + "}";
        break;
    }
    }
}

} // namespace

JsonParseResult parseJson(std::string_view text)
{
    return Parser(text).run();
}

// The final newline does no harm on reading back, since run skips white space after the value.
std::string serializeJson(const JsonValue& value)
{
    std::string out;
    appendValue(out, value, 0);
    out += '\n';
    return out;
}

} // namespace owl
