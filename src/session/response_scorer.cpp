/*
 * Turns an ended presentation into its log entry: whether it was answered, and whether the rule in
 * force asked for a press, decide the outcome and error kind. The text helpers render such results
 * for the status strip. Nothing is kept between calls.
 */
#include "session/response_scorer.h"

#include <cstdio>

namespace owl {

Classification classifyPresentation(bool answered, bool inForce)
{
    if (answered && inForce) {
        return {kOutcomeCorrect, kErrorNone, true};
    }
    if (!answered && inForce) {
        return {kOutcomeError, kErrorOmission, false};
    }
    if (answered && !inForce) {
        return {kOutcomeError, kErrorCommission, false};
    }
    return {kOutcomeCorrect, kErrorNone, false};
}

bool isCommissionPress(std::uint16_t taskType, std::uint16_t kind, bool reversed)
{
    if (taskType == 0) {
        // With the normal rule a press on kind 0 is the error; reversed, kind 0 gives true !=
        // true, so a press on kind 1 is.
        return (kind == 0) != reversed;
    }
    if (taskType == 1) {
        return kind == 0;
    }
    return false;
}

std::string scoreText(int correct, int count)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%i/%i", correct, count);
    return buffer;
}

std::string outcomeText(std::uint16_t outcome, std::uint16_t errorKind)
{
    if (outcome == kOutcomeCorrect) {
        return "あたり";
    }
    if (outcome == kOutcomeError) {
        return errorKind == kErrorCommission ? "はずれ（お手つき）" : "はずれ（見逃し）";
    }
    return "---";
}

std::string reactionTimeText(int reactionTime)
{
    // 0 stands for no reaction time, so a kept one must be at least 1.
    if (reactionTime == 0) {
        return "   ----   ";
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%imsec", reactionTime);
    return buffer;
}

TrialEntry scorePresentation(const EndedPresentation& p, int trialIndex)
{
    TrialEntry e;
    e.TrialNo = trialIndex + 1;
    e.Kind = p.Kind;
    e.Position = p.Position;
    e.Hour = p.Hour;
    e.Minute = p.Minute;
    e.Second = p.Second;
    e.Elapsed = p.Elapsed;
    e.AppearTime = p.AppearTime;
    // Other task types leave the outcome, error kind and reaction time at the entry's defaults.
    if (p.TaskType == 0 || p.TaskType == 1) {
        // In the place task Reversed is never set, so the rule in force is the normal one.
        const bool inForce = (p.Kind == 1) != p.reversed;
        const Classification c = classifyPresentation(p.answered, inForce);
        e.Outcome = c.Outcome;
        e.ErrorKind = c.ErrorKind;
        // A commission press has a time too, but it is logged as 0.
        e.ReactionTime = c.keepsReactionTime ? p.ReactionTime : 0;
    }
    return e;
}

} // namespace owl
