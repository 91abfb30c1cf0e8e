// fuzz-libs: owlwatch_settings
// Settings files come from users' hands: any bytes must load, edit and save without a fault, and the
// values read must be within the limits a run relies on.
#include "settings/condition_limits.h"
#include "settings/cp932.h"
#include "settings/profile_file.h"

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
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    owl::ProfileFile file;
    file.setBytes(bytes);
    check(file.bytes() == bytes); // reading alone changes nothing

    owl::TaskConditions c;
    c.PositionNum = static_cast<std::uint16_t>(file.readInt("OWLSINFO", "PositionNum", 3, 0, 65535));
    c.TargetAppear = static_cast<std::int32_t>(file.readInt("OWLSINFO", "TargetAppear", 1500));
    c.TargetInterval = static_cast<std::int32_t>(file.readInt("OWLSINFO", "TargetInterval", 4000));
    c.TargetRandom = static_cast<std::int32_t>(file.readInt("OWLSINFO", "TargetRandom", 25));
    c.TargetRate = static_cast<std::int32_t>(file.readInt("OWLSINFO", "TargetRate", 25));
    c.TotalTaskTime = static_cast<std::int32_t>(file.readInt("OWLSINFO", "TotalTaskTime", 600));
    c.AutoAppearEndTime = static_cast<std::int32_t>(file.readInt("OWLSINFO", "AutoAppearEndTime", 100));
    c = owl::clampConditions(c).conditions;
    check(owl::clampConditions(c).changes.empty());
    check(owl::shortestOnsetToOnset(c) >= owl::kMinOnsetToOnset);

    const std::string hospital = file.readString("BASE", "Hospital", "FREE", 79);
    check(owl::cp932Length(hospital) <= 79 || !owl::isCp932Encodable(hospital));

    file.writeInt("OWLSINFO", "PositionNum", c.PositionNum);
    file.writeString("BASE", "Hospital", hospital);
    owl::ProfileFile again;
    again.setBytes(file.bytes());
    check(again.readInt("OWLSINFO", "PositionNum", -1) == c.PositionNum);
    return 0;
}
