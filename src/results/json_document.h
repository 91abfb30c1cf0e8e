#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace owl {

struct JsonMember;

// A JSON value, enough for the files the program writes itself and reads back (the reference group).
struct JsonValue {
    enum class Type { Null, Bool, Number, String, Array, Object };
    Type type = Type::Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;                           // Array
    std::vector<JsonMember> members; // Object, in file order

    static JsonValue makeNumber(double value);
    static JsonValue makeString(std::string value);
    static JsonValue makeBool(bool value);
    static JsonValue makeArray();
    static JsonValue makeObject();

    // The member of that name, or nullptr (also for a value that is not an object).
    const JsonValue* find(std::string_view name) const;
    // Adds a member to an object and returns it.
    JsonValue& add(std::string name, JsonValue value);
    bool isNumber() const { return type == Type::Number; }
};

struct JsonMember {
    std::string name;
    JsonValue value;
};

struct JsonParseResult {
    bool ok = false;
    JsonValue value;
    std::size_t errorOffset = 0;
    std::string error; // what is wrong at errorOffset
};

// Strict RFC 8259 parsing of a whole text; nesting deeper than 64 levels is refused.
JsonParseResult parseJson(std::string_view text);

// Two-space indented text; numbers as the shortest text that reads back as the same double,
// values that are not finite as null.
std::string serializeJson(const JsonValue& value);

} // namespace owl
