/*
 * Turns JSON text into a tree of Value nodes that a test can index by key or position. parse()
 * builds a Parser over the text, and parseDocument() descends through parseValue(), which calls
 * itself for nested items and members. The helpers share one position, which only moves forward.
 * Errors come out as exceptions, not as return values, so a test need not check the parse
 * separately.
 */
#pragma once

// A minimal JSON reader for checking the tool's output: enough of RFC 8259 for what it prints.

#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace jsontest {

// The type tells which other fields carry data. The rest keep their defaults, so reading number
// from a string node gives 0 and no error.
struct Value {
    enum class Type { Null, Bool, Number, String, Array, Object } type = Type::Null;
    bool boolean = false;
    double number = 0;
    std::string text; // a string, or the number exactly as written
    std::vector<Value> items;
    std::map<std::string, Value> members;

    const Value& operator[](const std::string& key) const
    {
        const auto it = members.find(key);
        // An absent key and a node that is not an object both throw, so a misspelt key fails the
        // test and is not taken for a null.
        if (type != Type::Object || it == members.end()) {
            throw std::runtime_error("no member " + key);
        }
        return it->second;
    }
    const Value& operator[](std::size_t i) const { return items.at(i); }
    // True also for a member whose value is null; only the key is looked up.
    bool has(const std::string& key) const { return members.count(key) != 0; }
    bool isNull() const { return type == Type::Null; }
};

class Parser {
public:
    explicit Parser(const std::string& text) : m_text(text) {}

    Value parseDocument()
    {
        Value v = parseValue();
        skipSpace();
        // Without this check a valid value followed by stray text, such as {} x, would be
        // accepted.
        if (m_pos != m_text.size()) {
            fail("trailing text");
        }
        return v;
    }

private:
    [[noreturn]] void fail(const std::string& what) const
    {
        throw std::runtime_error("JSON " + what + " at " + std::to_string(m_pos));
    }
    void skipSpace()
    {
        while (m_pos < m_text.size() && std::string(" \t\r\n").find(m_text[m_pos]) != std::string::npos) {
            ++m_pos;
        }
    }
    bool take(char c)
    {
        // Blanks are consumed even when c does not follow, so this is for use between tokens and
        // not within a string.
        skipSpace();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    void expect(char c)
    {
        if (!take(c)) {
            fail(std::string("expected '") + c + "'");
        }
    }
    Value parseValue()
    {
        skipSpace();
        if (m_pos >= m_text.size()) {
            fail("unexpected end");
        }
        Value v;
        const char c = m_text[m_pos];
        if (c == '{') {
            ++m_pos;
            v.type = Value::Type::Object;
            // The empty object is settled here because the loop demands a key on each pass. For
            // the same reason {"a":1,} fails: after the comma parseString() finds a brace.
            if (take('}')) {
                return v;
            }
            do {
                // parseString() does not skip blanks itself.
                skipSpace();
                const std::string key = parseString();
                expect(':');
                // The map would otherwise let the later value replace the earlier one unnoticed.
                if (v.members.count(key) != 0) {
                    fail("duplicate key " + key);
                }
                v.members[key] = parseValue();
            } while (take(','));
            expect('}');
        } else if (c == '[') {
            ++m_pos;
            v.type = Value::Type::Array;
            if (take(']')) {
                return v;
            }
            do {
                v.items.push_back(parseValue());
            } while (take(','));
            expect(']');
        } else if (c == '"') {
            v.type = Value::Type::String;
            v.text = parseString();
        } else if (m_text.compare(m_pos, 4, "null") == 0) {
            // The type is already Null by default, so only the position moves.
            m_pos += 4;
        } else if (m_text.compare(m_pos, 4, "true") == 0) {
            m_pos += 4;
            v.type = Value::Type::Bool;
            v.boolean = true;
        } else if (m_text.compare(m_pos, 5, "false") == 0) {
            m_pos += 5;
            v.type = Value::Type::Bool;
        } else {
            const std::size_t start = m_pos;
            if (m_text[m_pos] == '-') {
                ++m_pos;
            }
            // Gathers any run of characters that can occur in a number and leaves the judging to
            // strtod, which must use them all. For 1-2 it stops at the minus sign, and the value
            // is refused.
            while (m_pos < m_text.size() &&
                   std::string("0123456789.eE+-").find(m_text[m_pos]) != std::string::npos) {
                ++m_pos;
            }
            v.type = Value::Type::Number;
            v.text = m_text.substr(start, m_pos - start);
            char* end = nullptr;
            v.number = std::strtod(v.text.c_str(), &end);
            if (v.text.empty() || *end != '\0') {
                fail("bad number");
            }
        }
        return v;
    }
    std::string parseString()
    {
        if (m_pos >= m_text.size() || m_text[m_pos] != '"') {
            fail("expected a string");
        }
        ++m_pos;
        std::string out;
        while (m_pos < m_text.size() && m_text[m_pos] != '"') {
            char c = m_text[m_pos++];
            if (static_cast<unsigned char>(c) < 0x20) {
                fail("control character in a string");
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            // at() throws if the text ends right after the backslash.
            c = m_text.at(m_pos++);
            switch (c) {
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            // Writes the four hex digits as one to three bytes of UTF-8. For 5DEE these are E5, B7
            // and AE.
            case 'u': {
                const unsigned code = static_cast<unsigned>(std::stoul(m_text.substr(m_pos, 4), nullptr, 16));
                m_pos += 4;
                if (code < 0x80) {
                    out += static_cast<char>(code);
                } else if (code < 0x800) {
                    out += static_cast<char>(0xC0 | (code >> 6));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                } else {
                    out += static_cast<char>(0xE0 | (code >> 12));
                    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                }
                break;
            }
            // Quote, backslash and slash stand for themselves after a backslash.
            default:
                out += c;
            }
        }
        // The loop also stops at the end of the text, and then this reports the missing quote.
        expect('"');
        return out;
    }

    // A reference, not a copy: the text must outlive the parser, as it does within parse().
    const std::string& m_text;
    std::size_t m_pos = 0;
};

inline Value parse(const std::string& text)
{
    return Parser(text).parseDocument();
}

} // namespace jsontest
