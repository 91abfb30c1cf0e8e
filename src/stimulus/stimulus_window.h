#pragma once

#include "results/run_timing_summary.h"
#include "session/event_sink.h"
#include "session/tick_timer.h"
#include "settings/task_conditions.h"
#include "stimulus/presentation_verdict.h"
#include "stimulus/stimulus_canvas.h"
#include "stimulus/timing_audit.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <sched.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace owl {

class Clock;
class PeriodicTimer;
class Scheduler;
class SoundPlayer;
class StatusStrip;
class TickEventQueue;
class X11Blitter;
class X11Presenter;
class WaylandPresenter;
struct SessionRecord;

// What a run's window is made from, taken when it opens.
struct StimulusSetup {
    TaskConditions Conditions; // after the exposure-mode rule
    bool PracticeRun = false;
    bool KanaMode = false;
    std::uint32_t Seed = 0;
    std::array<QImage, StimulusCanvas::kSlots> Sources; // the loaded image set
    QRect Screen;                                       // the screen the run is shown on
    bool Audit = false;                                 // keep the timing audit of the run
};

// The full-screen window of one run: it shows the grid, the figures and the text screens, times the
// presentations through the scheduler and takes the subject's presses. It keeps no data of its own
// beyond the run: the session record belongs to the main window.
class StimulusWindow : public QWidget, private EventSink {
    Q_OBJECT
public:
    // record may be null (the run then goes on and nothing is logged). timer is the 1-ms timer to
    // use; null means the window's own TickTimer.
    StimulusWindow(const StimulusSetup& setup, SessionRecord* record, SoundPlayer& sound, Clock& clock,
                   PeriodicTimer* timer = nullptr, QWidget* parent = nullptr);
    ~StimulusWindow() override;

    // Command 1120: the instruction screen. Only while waiting; starts are refused until it is shown.
    void showInstructionScreen();
    bool instructionShown() const { return m_instructionShown; }
    // A response from the keyboard or the mouse, with its event's time stamp (ms, 0 when none).
    void press(std::uint64_t eventTimestampMs);
    // Esc or a page key.
    void endByKey();
    // Once a second from the main window's clock.
    void supervise();
    // The record is being released by the main window: log nothing more into it.
    void releaseRecord();

    Scheduler& scheduler() { return *m_scheduler; }
    const StimulusCanvas& canvas() const { return m_canvas; }
    StatusStrip& strip() { return *m_strip; }
    const TimingAudit& audit() const { return m_audit; }
    // Ends the audit: copies the tick thread's figures into it.
    void finishAudit();
    // How the run's figures reached the screen and how far they strayed from their plan.
    RunTimingSummary timingSummary() const;
    QRect cursorConfinement() const { return m_confine; }
    // Figures are shown at the display's frames and timed by the display (known once the
    // instruction screen is up); otherwise each is drawn at its moment and timed after the draw.
    bool synchronised() const { return m_presenter != nullptr || m_wayland != nullptr; }
    // How this run's figures are shown and why, decided on this window as the run opens (before the
    // instruction screen); the timing summary names it.
    const PresentationVerdict& presentationVerdict() const { return m_verdict; }
    // Asked once, before the instruction screen, when the run cannot be frame-locked (unless the user
    // chose so with kForceUnsynchronisedVariable): true goes on, false ends the run as Esc would.
    using UnsynchronisedQuestion = std::function<bool(const PresentationVerdict&)>;
    void setUnsynchronisedQuestion(UnsynchronisedQuestion question) { m_question = std::move(question); }
    // Set OWLWATCH_UNSYNCHRONISED=1 to draw every figure at its moment even where the display could
    // show them at its frames.
    static constexpr const char* kForceUnsynchronisedVariable = owl::kForceUnsynchronisedVariable;

Q_SIGNALS:
    // The run has ended (its timer stopped); the main window computes, closes and takes the focus.
    void ended(owl::EndReason reason);
    // The run's figures are drawn at their moments, not at the display's frames, and why.
    void unsynchronised(const QString& reason);
    // After a fallback the display confirms frames again: frame-locked from that presentation on.
    void synchronisedAgain(int fromPresentation);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // EventSink
    void drawFigure(int position, FigureKind kind) override;
    void eraseFigure(int position) override;
    void clearGrid() override;
    void showChangeScreen() override;
    void showResumeScreen() override;
    void scheduleStart(int delayMs) override;
    void runEnded(EndReason reason) override;
    void beep() override;
    void playCue(int number) override;
    void startCueTimer(int delayMs) override;
    void setStatusText(StatusField field, const std::string& text) override;
    void presentationUnsynchronised() override;
    void presentationSynchronisedAgain() override;

    void handleTickEvent(struct SchedulerEvent event);
    // Paints the changed pixels now and waits until the display has them.
    void present(const QRect& changed);
    void drawInstructionFigure(StimulusCanvas::Figure figure, int position);
    // A figure copied inside the display server; false when that path is not available.
    bool blit(int slot, int position);
    void prepareBlitter();
    void preparePresenter();
    // As soon as the window is on the screen: the display's frames are counted during the blank
    // second before the instruction screen, not after it.
    void prepareOnceShown();
    // Once a second in a frame-locked run: whether a compositing manager has begun drawing the window.
    void recheckRedirection();
    // The presentation mode is decided on the blank screen; false when the run is to end.
    bool takeVerdict();
    void handlePresenterReport(struct SchedulerEvent report);
    // In a Wayland session: the run's native window and what its connection reports besides frames.
    bool prepareWaylandPresenter(const std::vector<QRect>& cells, const std::array<QImage, 3>& layers);
    void handleWaylandInput(const struct SchedulerEvent& report);
    void mirrorToWayland();
    void noteUnsynchronised(const QString& reason);
    void auditCurrent();
    // Changes to our own picture of the screen that wait until the onset has been timed.
    void deferCanvas(std::function<void()> change);
    void flushCanvas();
    double nowMs() const;
    void learnEraseLatency();

    const StimulusSetup m_setup;
    SoundPlayer& m_sound;
    Clock& m_clock;
    StimulusCanvas m_canvas;
    StatusStrip* m_strip = nullptr;
    std::unique_ptr<TickTimer> m_ownTimer;
    PeriodicTimer* m_timer = nullptr;
    SessionRecord* m_record = nullptr;
    TickEventQueue* m_queue = nullptr;
    std::unique_ptr<Scheduler> m_scheduler;
    QTimer m_startTimer;
    QTimer m_cueTimer; // timer 810
    QRect m_confine;
    bool m_instructionShown = false;
    double m_openedMs = 0.0; // a key stamped before the window existed is on another clock
    bool m_locked = false;
    bool m_raisedPriority = false;
    int m_savedPolicy = 0;
    sched_param m_savedParam{};
    TimingAudit m_audit;
    std::vector<std::int64_t> m_lateness;
    std::unique_ptr<X11Blitter> m_blitter;
    bool m_erasingForExposureEnd = false;
    std::vector<std::function<void()>> m_pendingCanvas;
    TickEventQueue* m_reports = nullptr; // the presenter's reports, carried to this thread
    std::unique_ptr<X11Presenter> m_presenter;
    std::unique_ptr<WaylandPresenter> m_wayland;
    double m_waylandPressMs = 0.0; // the time of the Wayland key being handled (0: none)
    bool m_presenterTried = false;
    bool m_presenterAsked = false;          // prepareOnceShown() is on its way
    QSize m_presenterSize;                  // the window's size when the presenter was made
    std::int32_t m_redirectedFromTrial = 0; // a compositing manager took the window over from this one
    PresentationVerdict m_verdict;
    UnsynchronisedQuestion m_question;
    bool m_verdictTaken = false;
};

} // namespace owl
