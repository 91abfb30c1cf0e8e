#pragma once

#include "settings/subject_info.h"

#include <array>
#include <cstdint>
#include <vector>

namespace owl {

// Task conditions as they were when the run started; later changes do not reach them.
struct ConditionsSnapshot {
    std::uint16_t CondType = 0;
    std::uint16_t TaskType = 0;
    std::uint16_t PositionNum = 0;
    std::uint16_t AutoAppearTimeSw = 0;
    std::uint16_t RandomAppearSw = 0;
    std::uint16_t ReptFirstExitSw = 0;
    std::uint16_t ResultAreaSw = 0;
    std::int32_t TargetAppear = 0;
    std::int32_t TargetInterval = 0;
    std::int32_t TargetRandom = 0;
    std::int32_t TargetRate = 0;
    std::int32_t TotalTaskTime = 0; // set to 0 when the run is declared invalid
    std::uint32_t ReverseTarget = 0;
    std::uint32_t TargetSelectSw = 0;
    std::int32_t AutoAppearStart = 0;
    std::int32_t AutoAppearEndTime = 0;
    std::int32_t CommissionTime = 0;
    std::int32_t AreaStartTime = 0;
    std::int32_t AreaStopTime = 0;
    std::int32_t ReptCalcSession = 0;
    std::int32_t MonitorSize = 0;

    bool operator==(const ConditionsSnapshot&) const = default;
};

// Local date and time taken just before the record is created.
struct StartStamp {
    std::uint16_t StartYear = 0;
    std::uint16_t StartMonth = 0;
    std::uint16_t StartDay = 0;
    std::uint16_t StartHour = 0;
    std::uint16_t StartMinute = 0;
    std::uint16_t StartSecond = 0;

    bool operator==(const StartStamp&) const = default;
};

// One presentation, written once when it ends.
struct TrialEntry {
    std::uint16_t Kind = 0;     // 1 = the target under the normal rule, 0 = the other
    std::uint16_t Position = 0; // 0 .. N*N-1, row by row from the top left
    std::uint16_t Hour = 0;     // local time at the onset
    std::uint16_t Minute = 0;
    std::uint16_t Second = 0;
    std::uint16_t Outcome = 0;     // 2 correct, 1 error, 0 none
    std::uint16_t ErrorKind = 0;   // 1 omission, 2 commission, 0 for a correct outcome
    std::int32_t Elapsed = 0;      // whole s from the run's start to the onset
    std::int32_t TrialNo = 0;      // index + 1
    std::int32_t AppearTime = 0;   // exposure of this presentation, only with random exposure
    std::int32_t ReactionTime = 0; // ms from onset to press for a hit, else 0

    bool operator==(const TrialEntry&) const = default;
};

struct ResultGroup {
    std::int32_t Count = 0;
    std::int32_t Correct = 0;
    std::int32_t RtMean = 0;
    std::int32_t OeCount = 0;
    std::int32_t CeCount = 0;
    float OeRate = 0;
    float CeRate = 0;
    float CorrectRateSd = 0;
    float RtSd = 0;

    bool operator==(const ResultGroup&) const = default;
};

struct MinuteBin {
    std::int32_t Count = 0;
    std::int32_t Correct = 0;
    std::int32_t RtMean = 0;
    std::int32_t RtSd = 0;
    std::int32_t OeCount = 0;
    std::int32_t CeCount = 0;

    bool operator==(const MinuteBin&) const = default;
};

constexpr int kPositionSlots = 25;
constexpr int kMinuteBins = 60;

// All zero until the statistics of a finished test run are computed.
struct SessionStatistics {
    std::array<std::int32_t, kPositionSlots> PosPresented{};
    std::array<std::int32_t, kPositionSlots> PosCorrect{};
    std::array<std::int32_t, kPositionSlots> PosRtCount{};
    std::array<float, kPositionSlots> PosRtMean{};
    std::array<float, kPositionSlots> PosRtSd{};
    ResultGroup EvalGroup;
    ResultGroup AreaGroup;
    std::array<MinuteBin, kMinuteBins> MinuteBins{};

    bool operator==(const SessionStatistics&) const = default;
};

// One run, practice or test, from its start until the next run starts.
struct SessionRecord {
    ConditionsSnapshot Conditions;
    SubjectInfo SubjectBlock;
    std::int32_t LogCapacity = 0; // 2 x TotalTaskTime: the entries the record is made for
    StartStamp Start;
    SessionStatistics Statistics;
    std::vector<TrialEntry> TrialLog; // LogCount is TrialLog.size()

    std::int32_t logCount() const { return static_cast<std::int32_t>(TrialLog.size()); }
};

} // namespace owl
