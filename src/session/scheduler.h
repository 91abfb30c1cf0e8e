#pragma once

#include "session/event_sink.h"
#include "session/random_generator.h"
#include "session/run_state.h"
#include "session/scheduler_event.h"
#include "session/sequence.h"
#include "session/tick_handler.h"
#include "session/timing_integrity.h"
#include "settings/task_conditions.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

namespace owl {

class Clock;
class FramePresenter;
class PeriodicTimer;
struct SessionRecord;
struct TrialEntry;

// What a run is made of, taken when the stimulus window opens.
struct RunSetup {
    TaskConditions Conditions; // after the exposure-mode rule has been applied
    bool PracticeRun = false;
    bool KanaMode = false;
    std::uint32_t Seed = 0; // the program passes sequenceSeed(wall-clock seconds)
};

// The trial scheduler and scorer of one stimulus window. Every member function runs on the UI
// thread except onTick(), which the periodic timer calls on its own thread; the two share only
// atomic fields. The session record is touched only on the UI thread.
class Scheduler final : public TickHandler {
public:
    static constexpr int kStartDelayMs = 1000;
    static constexpr int kPracticeSeconds = 60;

    Scheduler(Clock& clock, EventSink& sink, EventPoster& poster, PeriodicTimer& timer);
    ~Scheduler() override; // stops the timer
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // The window has opened: builds the sequence and waits for the start (phase 1). record may be
    // null (it could not be made): the run goes on and nothing is logged.
    void open(const RunSetup& setup, SessionRecord* record);
    // The window released the record (Release session record): nothing more is logged into it and
    // the scoring fields go back to 0.
    void releaseRecord();
    // Called on the UI thread with each entry as soon as it is in the record, before the next
    // onset: a run's journal keeps every logged presentation on disk this way.
    void setLogListener(std::function<void(const TrialEntry&)> listener)
    {
        m_logListener = std::move(listener);
    }

    // One response (space, Enter, a mouse button), with the monotonic time the key went down.
    // Waiting: starts the run. Running: answers the presentation on screen.
    void press(double pressMs);
    // Second half of the start, called by the window kStartDelayMs after scheduleStart().
    void completeStart();
    // Timer tick (tick thread).
    void onTick() noexcept override;
    double nextDueMs() const noexcept override;
    // How long an erase takes to reach the screen, as the window measures it: the exposure end is
    // posted that much earlier, so the figure is gone when its exposure time is over. Kept within
    // 0 to kMaxExposureLeadMs. Presses and the presentation's end are not moved.
    void setExposureLeadMs(double leadMs) noexcept;
    double exposureLeadMs() const noexcept { return m_exposureLeadMs.load(std::memory_order_relaxed); }
    static constexpr double kMaxExposureLeadMs = 2.0;
    // An event posted by onTick(), on the UI thread.
    void handleEvent(SchedulerEvent event);

    // Frame-locked presentation: each figure and its erase are queued in the display ahead of time
    // and the presentation is timed from the moment the display showed it. Null (the default) draws
    // each figure through the sink at its moment. Set while no run is going.
    void setFramePresenter(FramePresenter* presenter);
    bool frameLocked() const { return m_presenter != nullptr; }
    // UI thread: the display showed presentation serial at onsetMs (monotonic).
    void presentationShown(std::uint32_t serial, double onsetMs);
    // UI thread: the display erased presentation serial's figure at offsetMs (monotonic).
    void presentationErased(std::uint32_t serial, double offsetMs);
    // UI thread: the display showed no frame from lastFrameMs until resumedMs although the program was
    // running: the display itself was stopped, and what it stamped as it resumed (presses queued while
    // it was stopped) has no known time. Such presses answer nothing, and are counted apart.
    void displayStalled(double lastFrameMs, double resumedMs);
    // Presses stamped this long after a display's stall ended still belong to its burst.
    static constexpr double kStallBurstMs = 25.0;
    // Drawn after a fallback, while the display shows no frames, a presentation's end waits in steps
    // of this for the display to go on, at most kMaxQuietHoldMs past its due time (a display whose
    // frame reports stopped for good must not stop the run).
    static constexpr double kQuietHoldStepMs = 50.0;
    static constexpr double kMaxQuietHoldMs = 5000.0;
    // The display stopped confirming frames: what follows is drawn at its moments until the display
    // confirms frames again (see supervise()).
    void presenterFailed();
    // The display's frames no longer say when the screen showed a figure (a compositing manager began
    // drawing the window): the rest of the run is drawn at its moments, never frame-locked again.
    void abandonFramePresenter();
    // Planned onset of the presentation on screen, for the audit.
    double plannedOnsetMs() const { return m_plannedOnsetMs; }
    // How far the run's presentations strayed from their plan, and what became of frame-locking.
    const TimingIntegrity& timingIntegrity() const { return m_integrity; }
    // A gap this much longer than supervise()'s second means the program itself was stopped: the
    // display's reports are still on their way and prove nothing.
    static constexpr double kOwnStallMs = 1500.0;
    // A presentation's log waits this long after the next onset, so that a press made before that
    // onset but handled after it still counts for the presentation it answered.
    static constexpr int kSettleMs = 20;
    // The first presentation of a run (and after the pause) is planned this far ahead.
    static constexpr double kFirstOnsetLeadMs = 40.0;
    // A queued onset the display has not confirmed this long after its plan means the presenter failed.
    static constexpr double kConfirmTimeoutMs = 1000.0;
    // Once per second while running: the reverse pause and the time limit.
    void supervise();
    // End run: Esc or a page key (also while waiting), the time limit, the practice limit.
    void endRun(EndReason reason);
    // Schedule cue: draws from the sequence's generator; with sound it first plays a cue.
    void scheduleCue(bool withSound);
    // The window's cue timer fired.
    void cueTimerFired() { scheduleCue(true); }

    const RunState& state() const { return m_state; }
    const Sequence& sequence() const { return m_sequence; }
    const TaskConditions& conditions() const { return m_setup.Conditions; }
    RandomGenerator& generator() { return m_generator; }
    // Milliseconds since the current onset, by the clock; 0 when nothing is presented.
    int tickCount() const;

private:
    // The next entry of the sequence, worked out before it is shown.
    struct Upcoming {
        bool queued = false;
        bool shown = false;
        std::uint32_t serial = 0;
        std::int32_t seqIndex = 0; // the entry it came from
        std::uint16_t kind = 0;
        std::int16_t position = 0;
        std::int32_t nextOnset = 0;
        std::int32_t appearTime = 0;
        std::int32_t loggedAppearTime = 0;
        std::int32_t elapsed = 0;
        double plannedMs = 0.0;
        double shownMs = 0.0;
        double erasedMs = 0.0;
        bool answerUnknown = false; // see m_answerUnknown
    };
    Upcoming prepareNext(double onsetMs);
    void applyUpcoming(const Upcoming& next);
    void queueNext(double plannedMs);
    void beginNext();
    void dropQueued();
    void holdPress(double pressMs);
    // Applies the held presses; with setAsideEarlier, those made before the onset on screen fell in a
    // stall's blank (the one before had long ended) and answer nothing.
    void applyHeldPresses(bool setAsideEarlier = false);
    bool madeInStallGap(double pressMs) const;
    void resumeFrameLocking();
    void measureEnded();
    std::uint32_t followingSerial() const;
    // dueMs: when this onset was due (the moment of the call unless given).
    void onset(double dueMs = -1.0);
    void arm(std::uint32_t serial, double onsetMs, int appearTime, int nextOnset);
    void disarm();
    void clearGrid();
    void eraseShown();
    void applyPress(double pressMs, bool held);
    void applyHeldPressesBefore(double onsetMs);
    bool untimedPress(double pressMs);
    void markAnswerUnknown();
    void countStallPress(double pressMs);
    bool shownAsPlanned() const;
    void holdEnd(double waitMs);
    bool displayQuiet() const;
    void logEnded();
    void stopTimer();
    std::int64_t nowSeconds() const;

    Clock& m_clock;
    EventSink& m_sink;
    EventPoster& m_poster;
    PeriodicTimer& m_timer;
    RunSetup m_setup;
    SessionRecord* m_record = nullptr;
    Sequence m_sequence;
    RandomGenerator m_generator;
    RunState m_state;
    bool m_locked = false;
    std::function<void(const TrialEntry&)> m_logListener;
    FramePresenter* m_presenter = nullptr;
    Upcoming m_next;
    bool m_awaitingOnset =
        false; // frame-locked: the run's first onset (or the first after the pause) is queued
    double m_plannedOnsetMs = 0.0;
    double m_exposureShownMs = 0.0; // the current figure's erase reached the screen; 0: not yet
    double m_endedDueMs = 0.0;      // when the last logged presentation was due to end
    double m_acceptedPressMs = 0.0; // the press that answered the presentation on screen
    bool m_shownByDisplay = false;  // the presentation on screen was shown (and timed) by the presenter
    bool m_endSettled = false;      // drawn: its end, handled late, was given time for presses on their way
    bool m_answerUnknown = false;   // a press that may have answered it has no known time
    double m_framePeriodMs = 0.0;
    // The latest stall of the display itself: presses stamped in it, or just after it, have no known time.
    double m_stallFromMs = 0.0;
    double m_stallUntilMs = 0.0;
    double m_stallResumedMs = 0.0;
    // The latest presses counted as made in a blank, in case news of the display's stall shows them
    // to be of its burst.
    static constexpr int kRecentStallPresses = 8;
    std::array<double, kRecentStallPresses> m_stallPressesMs{};
    unsigned m_stallPressCount = 0;
    double m_nextDueMs = 0.0;       // drawn presentations: when the next onset is planned; 0: none yet
    TimingIntegrity m_integrity;
    // After a fallback: the presenter given up, taken up again once the display confirms frames.
    FramePresenter* m_fallenBack = nullptr;
    double m_fallbackMs = 0.0;
    bool m_confirmedSinceResume = true;
    bool m_resumeRefused = false; // a resumption was itself never confirmed: no more tries
    double m_lastSuperviseMs = 0.0;

    // Presses accepted during the start's one-second wait, handled after the first onset; and, when
    // frame-locked, presses made after the next onset but handled before it took over.
    static constexpr int kHeldPresses = 16;
    std::array<double, kHeldPresses> m_heldPresses{};
    int m_heldCount = 0;

    // Shared with the tick thread. The UI thread publishes a presentation by clearing the serial,
    // writing the fields and then the new serial; the tick thread reads the serial, the fields,
    // and the serial again, and acts only if it did not change. Only the tick thread writes the
    // *PostedFor fields, so each event is posted once per presentation.
    std::atomic<std::uint32_t> m_armedSerial{0}; // 0: nothing to time (idle, pause, ended)
    std::atomic<double> m_tickOnsetMs{0.0};
    std::atomic<double> m_exposureLeadMs{0.0};
    std::atomic<std::int32_t> m_tickAppearTime{0};
    std::atomic<std::int32_t> m_tickNextOnset{0};
    std::atomic<std::int16_t> m_tickAnswered{0};
    std::atomic<std::int16_t> m_tickReversed{0};
    std::atomic<std::uint32_t> m_exposurePostedFor{0};
    std::atomic<std::uint32_t> m_endPostedFor{0};
};

} // namespace owl
