#pragma once

#include <string>

namespace owl {

// Which of the two figures to draw: the target under the normal rule, or the other one.
enum class FigureKind { Target, Other };

// Status-strip fields the engine writes, by control id.
enum class StatusField : int {
    Score = 1151,        // "%i/%i" correct / presentations
    Outcome = 1152,      // outcome text of the presentation that has just ended
    BottomLine = 1153,   // instruction line at the bottom
    ReactionTime = 1154, // "%imsec" or "   ----   "
};

// Why a run ended.
enum class EndReason {
    EndKey,        // Esc or a page key, also while waiting for the start
    TimeLimit,     // TotalTaskTime of presentation time has passed
    PracticeLimit, // a practice run reached its minute
};

// The window operations the scheduler calls, all on the UI thread.
class EventSink {
public:
    virtual ~EventSink() = default;

    // Draws a figure in a grid cell. Returns once the pixels have been flushed to the screen: the
    // scheduler reads the clock right after the call and times the presentation from there.
    virtual void drawFigure(int position, FigureKind kind) = 0;
    virtual void eraseFigure(int position) = 0;
    virtual void clearGrid() = 0;
    // The screens of the reverse pause; the resume screen clears the grid.
    virtual void showChangeScreen() = 0;
    virtual void showResumeScreen() = 0;
    // A start has been accepted: call Scheduler::completeStart() delayMs ms from now, without
    // handling responses in between (presses still go to Scheduler::press, which holds them).
    // The window also turns the AutoSave switch on here.
    virtual void scheduleStart(int delayMs) = 0;
    // The run has ended and its timer has stopped: compute the statistics of a test run, close
    // the window and hand the focus back to the main window.
    virtual void runEnded(EndReason reason) = 0;
    // The default system beep.
    virtual void beep() = 0;
    // Random sound cue n (1 to 10, the file "%i.WAV").
    virtual void playCue(int number) = 0;
    // Call Scheduler::cueTimerFired() once, delayMs ms from now (replaces a pending cue timer).
    virtual void startCueTimer(int delayMs) = 0;
    // The texts are UTF-8; they are set whether or not the strip is visible.
    virtual void setStatusText(StatusField field, const std::string& text) = 0;
    // Frame-locked presentation was given up during the run: the rest is drawn at its moments.
    virtual void presentationUnsynchronised() {}
    // The display confirms frames again: presentations are shown at its frames once more.
    virtual void presentationSynchronisedAgain() {}
};

} // namespace owl
