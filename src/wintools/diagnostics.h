#pragma once

namespace owl {

// The program-wide diagnostic switch. Once started (settings key Debug, or Shift with the help
// command), each run writes its timing audit beside its result; nothing else changes.
class Diagnostics {
public:
    // Switches diagnostics on; calling it again changes nothing.
    static void start();
    static bool enabled();
    // Switches diagnostics off again (for tests and for a program that wants to end an audit).
    static void stop();
};

} // namespace owl
