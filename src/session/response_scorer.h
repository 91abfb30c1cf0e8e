#pragma once

#include "session/session_record.h"

#include <cstdint>
#include <string>

namespace owl {

inline constexpr std::uint16_t kOutcomeNone = 0;
inline constexpr std::uint16_t kOutcomeError = 1;
inline constexpr std::uint16_t kOutcomeCorrect = 2;
inline constexpr std::uint16_t kErrorNone = 0;
inline constexpr std::uint16_t kErrorOmission = 1;
inline constexpr std::uint16_t kErrorCommission = 2;

struct Classification {
    std::uint16_t Outcome = kOutcomeNone;
    std::uint16_t ErrorKind = kErrorNone;
    bool keepsReactionTime = false; // only a hit keeps the press's reaction time

    bool operator==(const Classification&) const = default;
};

// answered: the presentation was pressed; inForce: it showed what the rule in force asks to answer.
Classification classifyPresentation(bool answered, bool inForce);

// A press is a commission error at once when it answers what the rule in force does not ask for.
bool isCommissionPress(std::uint16_t taskType, std::uint16_t kind, bool reversed);

// Live texts of the status strip.
std::string scoreText(int correct, int count);                           // field 1151, "%i/%i"
std::string outcomeText(std::uint16_t outcome, std::uint16_t errorKind); // field 1152
std::string reactionTimeText(int reactionTime);                          // field 1154

// What the scheduler knows about a presentation when it ends.
struct EndedPresentation {
    std::uint16_t Kind = 0;
    std::uint16_t Position = 0;
    std::uint16_t Hour = 0;
    std::uint16_t Minute = 0;
    std::uint16_t Second = 0;
    std::int32_t Elapsed = 0;
    std::int32_t AppearTime = 0; // logged only with random exposure; 0 otherwise
    std::uint16_t TaskType = 0;
    bool answered = false;
    bool reversed = false;
    std::int32_t ReactionTime = 0; // of the accepted press, if answered
};

// The entry a presentation logs, with TrialNo = trialIndex + 1.
TrialEntry scorePresentation(const EndedPresentation& presentation, int trialIndex);

} // namespace owl
