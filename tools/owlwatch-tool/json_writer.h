#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace owltool {

// A small JSON emitter: objects and arrays nest, every member starts on its own line, and objects
// and arrays marked compact stay on one line. Floats print as the shortest text that reads back as the same
// value; values that are not finite print as null.
class JsonWriter {
public:
    JsonWriter& beginObject(bool compact = false);
    JsonWriter& endObject();
    JsonWriter& beginArray(bool compact = false);
    JsonWriter& endArray();
    JsonWriter& key(std::string_view name);

    JsonWriter& value(std::string_view text);
    JsonWriter& value(const char* text) { return value(std::string_view(text)); }
    JsonWriter& value(std::int64_t number);
    JsonWriter& value(int number) { return value(static_cast<std::int64_t>(number)); }
    JsonWriter& value(unsigned number) { return value(static_cast<std::int64_t>(number)); }
    JsonWriter& value(double number);
    JsonWriter& value(float number);
    JsonWriter& value(bool flag);
    JsonWriter& value(const std::optional<double>& number);
    JsonWriter& null();

    template <typename T> JsonWriter& field(std::string_view name, const T& v) { return key(name).value(v); }
    template <typename Container> JsonWriter& array(std::string_view name, const Container& values)
    {
        key(name).beginArray(true);
        for (const auto& v : values) {
            value(v);
        }
        return endArray();
    }

    const std::string& text() const { return m_out; }

private:
    JsonWriter& open(char bracket, bool array, bool compact);
    JsonWriter& close(char bracket);
    struct Level {
        bool array = false;
        bool compact = false;
        bool empty = true;
    };
    void beforeValue();
    void raw(std::string_view text);
    void newline();

    std::string m_out;
    std::vector<Level> m_levels;
    bool m_afterKey = false;
};

// The text as a JSON string literal, quotes included; bytes that are not UTF-8 become U+FFFD.
std::string jsonString(std::string_view text);

} // namespace owltool
