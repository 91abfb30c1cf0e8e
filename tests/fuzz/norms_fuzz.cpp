// fuzz-libs: owlwatch_results
// A reference group file is read from wherever the settings point: any bytes must parse or be refused
// without a fault, and what parses must write back and read again the same.
#include "results/json_document.h"
#include "results/reference_norms.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const owl::JsonParseResult json = owl::parseJson(text);
    if (json.ok) {
        const owl::JsonParseResult again = owl::parseJson(owl::serializeJson(json.value));
        check(again.ok);
        check(owl::serializeJson(again.value) == owl::serializeJson(json.value));
    } else {
        check(!json.error.empty() && json.errorOffset <= size);
    }
    const owl::NormsReadResult norms = owl::parseNorms(text);
    if (norms.ok) {
        const owl::NormsReadResult again = owl::parseNorms(owl::normsToJson(norms.norms));
        check(again.ok);
        check(again.norms.Groups.size() == norms.norms.Groups.size());
    }
    return 0;
}
