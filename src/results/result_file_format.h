#pragma once

#include <cstddef>
#include <cstdint>

namespace owl::result_file {

// Layout of a result file: a header block, a subject block and one trial block per log slot, no gaps.
// Every number is a 32-bit little-endian integer; every byte that no constant below names is 0.

inline constexpr char kMagic[8] = {'Q', 'O', 'W', 'L', 'S', 'D', 'A', 'T'};
inline constexpr std::size_t kHeaderSize = 1024;
inline constexpr std::size_t kSubjectSize = 2048;
inline constexpr std::size_t kTrialSize = 64;
inline constexpr std::size_t kFixedSize = kHeaderSize + kSubjectSize;
inline constexpr std::int32_t kHeaderConstant = 100; // at offsets 12 and 16
inline constexpr std::int32_t kSubjectConstant = 200;

constexpr std::size_t fileSize(std::size_t logCapacity)
{
    return kFixedSize + kTrialSize * logCapacity;
}

// Header block offsets.
namespace header {
inline constexpr std::size_t Magic = 0, BlockSize = 8, Constant1 = 12, Constant2 = 16, LogCapacity = 20,
                             LogCount = 24, TaskType = 28, PositionNum = 32, Zero36 = 36, StartYear = 40,
                             StartMonth = 44, StartDay = 48, StartHour = 52, StartMinute = 56,
                             StartSecond = 60, Zero64 = 64, TargetAppear = 128, TargetInterval = 132,
                             TargetRandom = 136, TargetRate = 140, TotalTaskTime = 144, ReverseTarget = 148,
                             TargetSelectSw = 152, Reserved156 = 156, AutoAppearTimeSw = 160,
                             AutoAppearStart = 164, AutoAppearEndTime = 168, TotalTaskTimeAgain = 172,
                             CondType = 176, ReptFirstExitSw = 180, CommissionTime = 184, AreaStartTime = 188,
                             AreaStopTime = 192, ReptCalcSession = 196, MonitorSize = 200,
                             RandomAppearSw = 204, ResultAreaSw = 208, Zero212 = 212, PosPresented = 256,
                             PosCorrect = 356, PosRtCount = 456, PosRtMean = 556, PosRtSd = 656,
                             Zero756 = 756;
} // namespace header

// Subject block offsets, from the start of the block, with the width of each text field.
namespace subject {
inline constexpr std::size_t BlockSize = 0, Constant = 4, Zero8 = 8, SleepTime = 12, ReservedWords = 16,
                             Age = 28, ID = 32, Name1 = 64, Name2 = 96, Sex = 128, ReservedText1 = 132,
                             ReservedText2 = 172, ReservedText3 = 212, ReservedText4 = 244,
                             ReservedText5 = 276, ReservedText6 = 308, Hospital = 388, Comments = 512,
                             Zero1536 = 1536;
inline constexpr std::size_t IDWidth = 32, NameWidth = 32, SexWidth = 4, HospitalWidth = 124,
                             CommentWidth = 128, ReservedText6Width = 80;
// The subject block in memory holds texts of at most these many bytes (without the terminator).
inline constexpr std::size_t IDLimit = 20, NameLimit = 32, SexLimit = 23, HospitalLimit = 80,
                             CommentLimit = 128;
} // namespace subject

// Trial block offsets.
namespace trial {
inline constexpr std::size_t BlockSize = 0, Kind = 4, Position = 8, Hour = 12, Minute = 16, Second = 20,
                             Outcome = 24, ErrorKind = 28, Elapsed = 32, TrialNo = 36, ReactionTime = 40,
                             Reserved44 = 44, AppearTime = 52, Reserved56 = 56;
} // namespace trial

} // namespace owl::result_file
