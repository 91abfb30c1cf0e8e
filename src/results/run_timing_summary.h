#pragma once

#include "results/json_document.h"
#include "session/timing_integrity.h"

#include <cstdint>
#include <optional>
#include <string>

namespace owl {

// How a run's figures reached the screen and how far they strayed from their plan, kept beside its
// result file as NAME.timing.json for every run. It holds no personal data: no name, no ID, no
// date of birth, only times relative to the run.
struct RunTimingSummary {
    // "frame-locked" when every presentation was shown at the display's frames (a fallback taken
    // back counts as frame-locked, with its figures below), else "unsynchronised".
    std::string Presentation;
    // Why the run was unsynchronised, or how frame-locking was decided; empty when nothing to say.
    std::string Reason;
    double RefreshPeriodMs = 0.0; // 0: not measured
    TimingIntegrity Integrity;
    // Taken from the journal of a run that never ended: its figures go up to this presentation, the
    // last one journalled, and what came after it (the moments before the program stopped) is not
    // known. 0: the summary covers the whole run.
    std::int32_t KnownThroughPresentation = 0;
    // The run it belongs to (runIdentity of its result file); empty in summaries kept before it was.
    std::string Run;
    // The display session the run was shown in ("x11", "xwayland", "wayland"); empty: not known.
    std::string Session;
    // A Wayland run: what the compositor's presentation feedback said of the onsets. Without
    // hw_clock the times are the compositor's own estimate, not the display's.
    struct PresentationFeedback {
        bool Vsync = false;
        bool HwClock = false;
        bool HwCompletion = false;
        bool ZeroCopy = false;
        std::string Clock;           // the compositor's presentation clock, converted to CLOCK_MONOTONIC
        std::uint32_t Discarded = 0; // onsets and erases that never reached the screen as committed
        // How far the presentation clock's offset to CLOCK_MONOTONIC moved during the run (it is
        // read again at every frame, so no time is off by more than a frame's share of this).
        double ClockDriftMs = 0.0;
    };
    std::optional<PresentationFeedback> Feedback;
};

inline constexpr const char* kFrameLocked = "frame-locked";
inline constexpr const char* kUnsynchronised = "unsynchronised";

// Whose times the onsets are: "display hardware", "compositor's estimate", "display server" (X
// Present), or "program's own stamps" (unsynchronised).
std::string onsetTimesName(const RunTimingSummary& summary);

// NAME.OWL -> NAME.timing.json in the same folder.
std::string timingSummaryPathFor(const std::string& resultPath);

// The summary as a JSON object (the file's whole text, and the "Timing" member of a report).
JsonValue timingSummaryValue(const RunTimingSummary& summary);
std::string timingSummaryJson(const RunTimingSummary& summary);

struct TimingSummaryRead {
    bool found = false; // a file is there (false: a run from before summaries were kept)
    std::optional<RunTimingSummary> summary;
    std::string error; // found but unreadable: why, in Japanese
};
// Reads the summary beside a result file through the safe reader. A missing file is no error; a
// link that leads nowhere is (the summary was there once).
TimingSummaryRead readTimingSummaryFor(const std::string& resultPath);
// Checks the form and the ranges of every member (whole counts, finite times within a day), not
// whether it fits a run: see checkTimingSummaryFor.
std::optional<RunTimingSummary> parseTimingSummary(const std::string& text, std::string* error);

// Writes the summary beside the result file, atomically; empty when written, else why not (Japanese).
// A summary without its run's identity is given that of the result file.
std::string writeTimingSummaryFor(const std::string& resultPath, const RunTimingSummary& summary);

// Whether the examiner must hear of the run's timing: irregular presentations, presses set aside
// or presentation that fell back.
bool timingNeedsNotice(const RunTimingSummary& summary);
// One Japanese line for the reports (and the panel's tool tip).
std::string timingSummaryLine(const RunTimingSummary& summary);
// Only what needs the examiner's notice, short enough for the result panel and the status line.
std::string timingPanelLine(const RunTimingSummary& summary);

} // namespace owl
