#pragma once

namespace owl {

struct AppState;
struct TimingSummaryCheck;
struct SessionRecord;

// What the result displays read: the program's state and the session record of the last run. The
// main window owns it for its whole life and points `Record` at the record of each new run (or at
// none); the displays hold only this pointer and read through it whenever they redraw.
struct ViewContext {
    AppState* State = nullptr;
    SessionRecord* Record = nullptr; // the last run, with its statistics; none before the first run
    const TimingSummaryCheck* Timing = nullptr; // that run's timing summary as read and checked
};

} // namespace owl
