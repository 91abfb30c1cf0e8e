#pragma once

#include "session/random_generator.h"
#include "session/sequence.h"
#include "settings/task_conditions.h"

#include <cstdint>

namespace owl {

// A random table index: the smaller of 499 and r x 500 / 32767.
int sequenceIndex(int r);

// The seed the program uses: wall-clock seconds modulo 32767.
std::uint32_t sequenceSeed(std::int64_t wallClockSeconds);

// Builds the 500-entry sequence: seeds the generator, discards two outputs, then draws in the
// fixed order of the task (target flags, exposure list, positions, intervals). The generator is
// left where the build stopped, so later draws (sound cues) continue from there.
// Values beyond the safe range (PositionNum outside 1-5, TargetRate outside 0-100) are brought
// into it here, so a hand-edited settings file cannot make the build divide by zero or overrun.
Sequence buildSequence(const TaskConditions& conditions, std::uint32_t seed, RandomGenerator& generator);

} // namespace owl
