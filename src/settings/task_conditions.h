#pragma once

#include <cstdint>

namespace owl {

// The values that define one test, with the options for responses, feedback, display and analysis.
// Stored in section OWLSINFO of the settings file; defaults are those of a settings file without the key.
// Switches are 0 = off, anything else = on; times are ms unless the name says otherwise.
struct TaskConditions {
    std::uint16_t CondType = 1;           // preset id; 0 = free condition
    std::int16_t ResultAreaSw = 0;        // result panel shows the analysis area
    std::int16_t ShowRespMean = 0;        // reaction-time graphs label mean and spread
    std::int16_t ShowTaskInfoSw = 1;      // stimulus window shows its status strip
    std::int16_t ResultFeedbackSw = 1;    // outcome text and reaction time after each presentation
    std::int16_t ResultFeedbackBeep = 0;  // a commission error beeps at once
    std::uint16_t TargetSelectSw = 0;     // random sound cues every 8 to 16 s
    std::int16_t MouseKeySw = 0;          // mouse buttons count as responses
    std::int16_t AudioIndicateSw = 1;     // spoken start and change messages
    std::uint16_t TaskType = 0;           // 0 figure task, 1 place task, other: nothing drawn
    std::uint16_t ReverseTarget = 0;      // figure task: the rule reverses at half time
    std::uint16_t ReverseWaitTime = 20;   // s, the pause before the reversed phase
    std::uint16_t PositionNum = 3;        // N of the N x N grid, 1 to 5
    std::int16_t AutoAppearTimeSw = 0;    // progressive exposure
    std::int16_t RandomAppearSw = 0;      // random exposure; stored only for the free condition
    std::int16_t ReptFirstExitSw = 0;     // evaluation window leaves out the first minute
    std::int32_t TargetAppear = 1500;     // exposure time
    std::int32_t TargetInterval = 4000;   // mean blank time after the exposure
    std::int32_t TargetRandom = 25;       // jitter, % of TargetInterval
    std::int32_t TargetRate = 25;         // % of presentations that are targets
    std::int32_t TotalTaskTime = 600;     // s, pauses excluded
    std::uint32_t RespMaxScale = 5000;    // top of the response graph's axis
    std::uint32_t CommissionTime = 100;   // a correct press faster than this is a commission error
    std::uint32_t AreaStartTime = 60;     // s, start of the analysis area
    std::uint32_t AreaStopTime = 30;      // s before the end where the analysis area ends
    std::int32_t AutoAppearStart = 6;     // min, first minute of progressive exposure
    std::int32_t AutoAppearEndTime = 100; // shortest exposure
    std::uint32_t ReptCalcSession = 0;    // min, length of the evaluation window; 0 = to the end
    std::uint32_t MonitorSize = 12;       // inch, size of the stimulus display

    bool operator==(const TaskConditions&) const = default;
};

} // namespace owl
