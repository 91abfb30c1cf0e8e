#include "timing_format.h"

#include "results/run_timing_summary.h"

namespace owltool {

namespace {

void writeValue(JsonWriter& json, const owl::JsonValue& v)
{
    switch (v.type) {
    case owl::JsonValue::Type::Null:
        json.null();
        return;
    case owl::JsonValue::Type::Bool:
        json.value(v.boolean);
        return;
    case owl::JsonValue::Type::Number:
        json.value(v.number);
        return;
    case owl::JsonValue::Type::String:
        json.value(v.text);
        return;
    case owl::JsonValue::Type::Array:
        json.beginArray(true);
        for (const owl::JsonValue& item : v.items)
            writeValue(json, item);
        json.endArray();
        return;
    case owl::JsonValue::Type::Object:
        json.beginObject();
        for (const owl::JsonMember& m : v.members) {
            json.key(m.name);
            writeValue(json, m.value);
        }
        json.endObject();
        return;
    }
}

} // namespace

void writeTimingJson(JsonWriter& json, const std::string& resultFile)
{
    json.key("Timing");
    const owl::TimingSummaryRead read = owl::readTimingSummaryFor(resultFile);
    if (read.summary)
        writeValue(json, owl::timingSummaryValue(*read.summary));
    else if (read.found)
        json.beginObject(true)
            .field("Error", owl::timingSummaryPathFor(resultFile) + ": " + read.error)
            .endObject();
    else
        json.null();
}

std::string timingText(const std::string& resultFile)
{
    const owl::TimingSummaryRead read = owl::readTimingSummaryFor(resultFile);
    if (read.summary)
        return owl::timingSummaryLine(*read.summary) + "\n";
    if (read.found)
        return "タイミングの要約を読めません: " + read.error + "\n";
    return {};
}

} // namespace owltool
