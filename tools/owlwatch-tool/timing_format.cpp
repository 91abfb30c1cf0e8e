/*
 * Puts a run's timing check into a report, either as a JSON member or as a line of text. Both
 * forms call the same check on the result file and its record, so they rest on the same verdict.
 * In JSON, a usable summary is copied value by value through a recursive writer.
 */
#include "timing_format.h"

#include "results/run_timing_check.h"
#include "results/run_timing_summary.h"

namespace owltool {

namespace {

// Calls itself for array items and member values, so nesting in the summary carries over at any
// depth and members keep their stored order.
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

void writeTimingJson(JsonWriter& json, const std::string& resultFile, const owl::SessionRecord& record)
{
    // The key goes out before the check, so every status below has to write exactly one value
    // after it.
    json.key("Timing");
    const owl::TimingSummaryCheck check = owl::checkTimingSummaryFor(resultFile, record);
    switch (check.status) {
    case owl::TimingSummaryCheck::Status::Absent:
        json.null();
        return;
    case owl::TimingSummaryCheck::Status::Ok:
        // The summary is dereferenced only under this status.
        writeValue(json, owl::timingSummaryValue(*check.summary));
        return;
    case owl::TimingSummaryCheck::Status::Unreadable:
    case owl::TimingSummaryCheck::Status::Mismatch:
        // Never its figures: they are not this run's, or not figures at all.
        json.beginObject(true)
            .field("Error", check.line())
            .field("File", owl::timingSummaryPathFor(resultFile))
            .endObject();
        return;
    }
}

std::string timingText(const std::string& resultFile, const owl::SessionRecord& record)
{
    const std::string line = owl::checkTimingSummaryFor(resultFile, record).line();
    // An empty line stays empty without a newline, so a run without a summary adds no blank line
    // to the report.
    return line.empty() ? line : line + "\n";
}

} // namespace owltool
