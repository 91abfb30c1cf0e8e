#include "stimulus/stimulus_window.h"

#include "session/clock.h"
#include "session/scheduler.h"
#include "session/session_record.h"
#include "stimulus/cell_geometry.h"
#include "stimulus/display_probe.h"
#include "stimulus/press_time.h"
#include "stimulus/sound_player.h"
#include "stimulus/status_strip.h"
#include "stimulus/stimulus_texts.h"
#include "stimulus/tick_event_queue.h"
#include "stimulus/wayland_presenter.h"
#include "stimulus/x11_blitter.h"
#include "stimulus/x11_presenter.h"
#include "wintools/system_beep.h"
#include "wintools/tool_fonts.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>

namespace owl {

namespace {

StatusStrip::Field stripField(StatusField field)
{
    switch (field) {
    case StatusField::Score:
        return StatusStrip::Score;
    case StatusField::Outcome:
        return StatusStrip::Outcome;
    case StatusField::BottomLine:
        return StatusStrip::Message;
    case StatusField::ReactionTime:
        return StatusStrip::Reaction;
    }
    // A value outside the enumeration goes to the message line.
    return StatusStrip::Message;
}

} // namespace

StimulusWindow::StimulusWindow(const StimulusSetup& setup, SessionRecord* record, SoundPlayer& sound,
                               Clock& clock, PeriodicTimer* timer, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_setup(setup),
      m_sound(sound), m_clock(clock), m_timer(timer), m_record(record)
{
    m_openedMs = nowMs();
    setObjectName(QStringLiteral("OWLWATCHSTIMVIEW"));
    setWindowTitle(QString());
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::BlankCursor);
    setMouseTracking(true);

    const QRect screen = setup.Screen.isValid() ? setup.Screen : QGuiApplication::primaryScreen()->geometry();
    const int cx = screen.width();
    const int cy = screen.height();
    const bool strip = setup.Conditions.ShowTaskInfoSw != 0;
    const int h = StatusStrip::lineHeight();
    m_canvas.setFrameSize(screen.size());
    m_canvas.setFont(ToolFonts::font(ToolFonts::kFontLarge));
    m_canvas.setGeometry(strip ? CellGeometry(2, h + 2, cx - 2, cy - h - 2, setup.Conditions.PositionNum)
                               : CellGeometry(2, 2, cx - 2, cy - 2, setup.Conditions.PositionNum));
    m_strip = new StatusStrip(this, screen.size(), strip);

    if (!m_timer) {
        m_ownTimer = std::make_unique<TickTimer>();
        if (setup.Audit) {
            const auto seconds = static_cast<std::size_t>(std::max(0, setup.Conditions.TotalTaskTime)) +
                                 setup.Conditions.ReverseWaitTime + 120;
            m_lateness.assign(seconds * 1000, 0);
            m_ownTimer->recordLateness(m_lateness);
        }
        m_timer = m_ownTimer.get();
    }
    m_queue = new TickEventQueue([this](SchedulerEvent e) { handleTickEvent(e); }, this);
    m_reports = new TickEventQueue([this](SchedulerEvent e) { handlePresenterReport(e); }, this);
    EventSink& sink = *this;
    m_scheduler = std::make_unique<Scheduler>(m_clock, sink, *m_queue, *m_timer);
    // What the tick thread touches stays in memory for the run; without the permission it is merely
    // less certain, never wrong.
    m_locked = mlock(m_scheduler.get(), sizeof(Scheduler)) == 0;
    // The window draws the figures and takes the onset times: for the run it goes ahead of ordinary
    // work on the machine, just behind the tick thread. Refused for a normal user, which is harmless.
    m_raisedPriority = pthread_getschedparam(pthread_self(), &m_savedPolicy, &m_savedParam) == 0;
    if (m_raisedPriority) {
        sched_param run{};
        run.sched_priority = sched_get_priority_min(SCHED_FIFO) + 4;
        m_raisedPriority = pthread_setschedparam(pthread_self(), SCHED_FIFO, &run) == 0;
    }
    if (m_ownTimer)
        mlock(m_ownTimer.get(), sizeof(TickTimer));

    m_startTimer.setSingleShot(true);
    m_startTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_startTimer, &QTimer::timeout, this, [this] {
        if (m_setup.Audit)
            m_audit.row(m_scheduler->state().Serial + 1).scheduledOnsetMs = nowMs();
        m_scheduler->completeStart();
    });
    m_cueTimer.setSingleShot(true);
    connect(&m_cueTimer, &QTimer::timeout, this, [this] {
        m_cueTimer.stop();
        m_scheduler->cueTimerFired();
    });

    RunSetup run;
    run.Conditions = setup.Conditions;
    run.PracticeRun = setup.PracticeRun;
    run.KanaMode = setup.KanaMode;
    run.Seed = setup.Seed;
    m_scheduler->open(run, record);
    m_canvas.scaleImages(setup.Sources);
    QStringList sounds;
    if (setup.Conditions.AudioIndicateSw != 0)
        sounds << QStringLiteral("STARTMSG1.WAV") << QStringLiteral("STARTMSG2.WAV")
               << QStringLiteral("CHANGEMSG.WAV");
    if (setup.Conditions.TargetSelectSw != 0)
        for (int i = 1; i <= 10; ++i)
            sounds << QStringLiteral("%1.WAV").arg(i);
    m_sound.preload(sounds);

    // Without a window manager a full-screen request keeps the default size: give the size first.
    setGeometry(screen);
    // Asked before the window is mapped, when compositors decide whether to draw it themselves.
    DisplayProbe::askToBypassCompositor(*this);
}

StimulusWindow::~StimulusWindow()
{
    m_cueTimer.stop();
    m_startTimer.stop();
    if (m_raisedPriority)
        pthread_setschedparam(pthread_self(), m_savedPolicy, &m_savedParam);
    if (m_locked)
        munlock(m_scheduler.get(), sizeof(Scheduler));
    if (m_ownTimer)
        munlock(m_ownTimer.get(), sizeof(TickTimer));
    m_scheduler.reset(); // stops the 1-ms timer before the queue goes
    m_presenter.reset(); // stops its report thread before the report queue goes
    m_wayland.reset();
}

double StimulusWindow::nowMs() const
{
    // The scheduler runs on the same clock, so these times can be compared with its onsets.
    return m_clock.monotonicMs();
}

void StimulusWindow::present(const QRect& changed)
{
    if (changed.isEmpty() || !isVisible())
        return;
    flushCanvas();
    repaint(changed);
    // The pixels are on the screen when the server has handled the paint.
    X11Blitter::sync();
    mirrorToWayland();
}

void StimulusWindow::deferCanvas(std::function<void()> change)
{
    m_pendingCanvas.push_back(std::move(change));
    // Only the first change in an empty list posts a flush, which then runs the later ones too. If
    // something flushes earlier, the posted call finds an empty list.
    if (m_pendingCanvas.size() == 1)
        QMetaObject::invokeMethod(this, &StimulusWindow::flushCanvas, Qt::QueuedConnection);
}

void StimulusWindow::flushCanvas()
{
    std::vector<std::function<void()>> pending;
    // The list is emptied before the changes run, so one that is added meanwhile is kept for the
    // next flush and none runs twice.
    pending.swap(m_pendingCanvas);
    for (const auto& change : pending)
        change();
}

bool StimulusWindow::blit(int slot, int position)
{
    // The layer numbers follow the order of the array in prepareBlitter(): blank 0, other 1,
    // target 2.
    const int layer = slot == StimulusCanvas::kTargetSlot ? 2 : slot == StimulusCanvas::kOtherSlot ? 1 : 0;
    const QRect cell = m_canvas.geometry().cell(position);
    // On false nothing has been drawn and the caller has to paint through the canvas. On true the
    // screen is ahead of the canvas, so the caller has to defer the same change.
    if (!m_blitter || !m_blitter->ready(layer) || cell.isEmpty() || m_canvas.cellImage(slot).isNull())
        return false;
    m_blitter->copyAndSync(layer, cell);
    return true;
}

void StimulusWindow::prepareBlitter()
{
    // The layers are in the window's own pixels: a scaled display is painted the usual way.
    if (m_blitter || !isVisible() || devicePixelRatio() != 1.0)
        return;
    flushCanvas();
    m_blitter = std::make_unique<X11Blitter>();
    const std::array<QImage, X11Blitter::kLayers> layers = {m_canvas.layer(StimulusCanvas::kBlankSlot),
                                                            m_canvas.layer(StimulusCanvas::kOtherSlot),
                                                            m_canvas.layer(StimulusCanvas::kTargetSlot)};
    // After a failure blit() keeps returning false and figures are painted by Qt. The next
    // instruction screen tries again.
    if (!m_blitter->prepare(*this, layers))
        m_blitter.reset();
}

void StimulusWindow::paintEvent(QPaintEvent* event)
{
    flushCanvas();
    QPainter painter(this);
    const QRect r = event->rect();
    painter.drawImage(r, m_canvas.frame(), r);
    // The first paint comes when the window is mapped: the display's frames can be counted on it.
    if (!m_presenterAsked) {
        m_presenterAsked = true;
        QMetaObject::invokeMethod(this, &StimulusWindow::prepareOnceShown, Qt::QueuedConnection);
    }
}

void StimulusWindow::prepareOnceShown()
{
    if (m_presenterTried || !isVisible() || m_scheduler->state().Phase != SessionPhase::Waiting)
        return;
    present(rect());
    preparePresenter();
}

void StimulusWindow::resizeEvent(QResizeEvent*)
{
    const int w = width();
    const int h = height();
    // A margin of a twentieth of the width and a tenth of the height: on 1920 by 1080 the pointer
    // may be from (96, 108) to (1823, 971), both included.
    m_confine = QRect(QPoint(w / 20, h / 10), QPoint(w - w / 20 - 1, h - h / 10 - 1));
    if (isVisible())
        QCursor::setPos(mapToGlobal(rect().center()));
    // Each resize asks for the instruction screen again; the first one comes from the main window's
    // one-second timer, so a resize before it asks for nothing.
    if (m_instructionShown)
        QMetaObject::invokeMethod(this, &StimulusWindow::showInstructionScreen, Qt::QueuedConnection);
}

void StimulusWindow::mouseMoveEvent(QMouseEvent* event)
{
    // The pointer is held in the middle of the screen, away from the edges and corners.
    const QPoint p = event->position().toPoint();
    if (!m_confine.isEmpty() && !m_confine.contains(p)) {
        // Each coordinate is held separately, so with those limits (50, 500) becomes (96, 500).
        // The move this causes lies inside and is left alone.
        const QPoint held(std::clamp(p.x(), m_confine.left(), m_confine.right()),
                          std::clamp(p.y(), m_confine.top(), m_confine.bottom()));
        QCursor::setPos(mapToGlobal(held));
    }
}

void StimulusWindow::keyPressEvent(QKeyEvent* event)
{
    // The keypad's Enter carries the keypad modifier, which is ignored here. With Shift, Ctrl or
    // Alt the key is passed on to QWidget instead.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        press(event->timestamp());
        return;
    }
    QWidget::keyPressEvent(event);
}

void StimulusWindow::mousePressEvent(QMouseEvent* event)
{
    // With MouseKeySw at 0, or for other buttons, the click does not count as a press.
    if (m_setup.Conditions.MouseKeySw != 0 &&
        (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)) {
        press(event->timestamp());
        return;
    }
    QWidget::mousePressEvent(event);
}

void StimulusWindow::press(std::uint64_t eventTimestampMs)
{
    const RunState& s = m_scheduler->state();
    // A start is taken only once the subject can see what to answer; a start before the instruction
    // screen would have that screen clear the running grid a moment later.
    if (s.Phase == SessionPhase::Waiting && !s.Starting && !m_instructionShown)
        return;
    const double handled = nowMs();
    // A key of the run's Wayland surface comes with the compositor's time, converted already; however
    // late it is handled, it is kept.
    const double pressMs = m_waylandPressMs > 0.0 &&
                                   m_waylandPressMs <= handled + PressTime::kFutureSlackMs &&
                                   m_waylandPressMs >= m_openedMs
                               ? m_waylandPressMs
                               : PressTime::fromEvent(eventTimestampMs, handled, m_openedMs);
    if (m_setup.Audit && s.Phase != SessionPhase::None) {
        const std::uint32_t serial = s.Starting || s.Phase == SessionPhase::Waiting ? s.Serial + 1 : s.Serial;
        m_audit.row(serial).keys.push_back({static_cast<double>(eventTimestampMs), handled, pressMs});
    }
    m_scheduler->press(pressMs);
}

void StimulusWindow::endByKey()
{
    m_scheduler->endRun(EndReason::EndKey);
}

void StimulusWindow::supervise()
{
    if (m_scheduler->state().Phase == SessionPhase::Running) {
        recheckRedirection();
        m_scheduler->supervise();
    }
}

void StimulusWindow::releaseRecord()
{
    // Both pointers are dropped together, as the audit in handleTickEvent() reads the record
    // through this one.
    m_record = nullptr;
    m_scheduler->releaseRecord();
}

void StimulusWindow::handleTickEvent(SchedulerEvent event)
{
    // An erase made for this event teaches the scheduler how long an erase takes to show.
    m_erasingForExposureEnd = event.code == kEventExposureEnd && event.serial == m_scheduler->state().Serial;
    // The flag holds only while the event is handled, so an erase made for another reason teaches
    // nothing. An exposure end with an older serial does not set it.
    if (!m_setup.Audit) {
        m_scheduler->handleEvent(event);
        m_erasingForExposureEnd = false;
        return;
    }
    // Read before the event is handled, because handling may log this trial and move on to the
    // next number. The logged result then still goes to the right row.
    const std::uint32_t serial = m_scheduler->state().Serial;
    const std::int32_t logged = m_scheduler->state().TrialCount;
    m_scheduler->handleEvent(event);
    m_erasingForExposureEnd = false;
    auditCurrent();
    const SessionRecord* record = m_record;
    // A higher count means a trial was added to the log just now, so the last entry is the one to
    // copy.
    if (record && m_scheduler->state().TrialCount > logged && !record->TrialLog.empty()) {
        TimingAudit::Row& row = m_audit.row(serial);
        row.loggedReactionMs = record->TrialLog.back().ReactionTime;
        row.outcome = record->TrialLog.back().Outcome;
    }
}

void StimulusWindow::finishAudit()
{
    if (m_presenter || m_wayland) {
        TimingAudit::Presentation p = m_audit.presentation();
        p.lateQueues = m_presenter ? m_presenter->lateQueues() : m_wayland->lateQueues();
        p.realtime = m_presenter ? m_presenter->realtime() : m_wayland->realtime();
        m_audit.setPresentation(p);
    }
    if (!m_ownTimer)
        return;
    const TickTimer::Stats stats = m_ownTimer->stats();
    TimingAudit::TickSummary ticks;
    ticks.ticks = stats.ticks;
    ticks.skipped = stats.skippedDeadlines;
    ticks.realtime = stats.realtime;
    const std::size_t n = std::min(m_ownTimer->latenessSamples(), m_lateness.size());
    ticks.latenessNs.assign(m_lateness.begin(), m_lateness.begin() + static_cast<std::ptrdiff_t>(n));
    m_audit.setTicks(std::move(ticks));
}

// ---- What the scheduler asks of the window.

void StimulusWindow::drawFigure(int position, FigureKind kind)
{
    const double start = nowMs();
    const StimulusCanvas::Figure figure =
        kind == FigureKind::Target ? StimulusCanvas::Figure::Target : StimulusCanvas::Figure::Other;
    const int slot = kind == FigureKind::Target ? StimulusCanvas::kTargetSlot : StimulusCanvas::kOtherSlot;
    // The screen first; our own picture of it follows once the onset has been timed.
    if (blit(slot, position))
        deferCanvas([this, figure, position] { m_canvas.drawFigure(figure, position); });
    else
        present(m_canvas.drawFigure(figure, position));
    // The figure is already on the screen, so the audit below does not delay it.
    if (!m_setup.Audit)
        return;
    const RunState& s = m_scheduler->state();
    const std::uint32_t serial = s.Serial + 1; // the scheduler numbers the presentation after the draw
    TimingAudit::Row& row = m_audit.row(serial);
    // The state still holds the previous onset here: 5000 ms with an interval of 1500 makes this
    // one due at 6500. Without a drawn predecessor the time set by the start timer stays.
    if (const TimingAudit::Row* previous = m_audit.find(s.Serial); previous && previous->flushedMs > 0)
        row.scheduledOnsetMs = s.OnsetMs + previous->intervalMs;
    row.kind = s.CurrentKind;
    row.position = position;
    row.drawStartMs = start;
    // Both ways of drawing have waited for the X server by now. A canvas change put off until
    // later is not part of this time.
    row.flushedMs = nowMs();
    row.setExposureMs = s.AppearTime;
    row.intervalMs = s.NextOnset;
}

void StimulusWindow::eraseFigure(int position)
{
    if (position >= 0 && blit(StimulusCanvas::kBlankSlot, position))
        deferCanvas([this, position] { m_canvas.eraseFigure(position); });
    else {
        // The argument of present() is evaluated before its own flush, so an older draw still
        // waiting would otherwise be applied after the erase and bring the figure back. A negative
        // position changes nothing.
        flushCanvas();
        present(m_canvas.eraseFigure(position));
    }
    if (m_erasingForExposureEnd)
        learnEraseLatency();
    if (m_setup.Audit) {
        TimingAudit::Row& row = m_audit.row(m_scheduler->state().Serial);
        // The first erase of a presentation counts; a later one under the same number does not
        // overwrite it.
        if (row.exposureEndMs == 0)
            row.exposureEndMs = nowMs();
    }
}

void StimulusWindow::learnEraseLatency()
{
    // The exposure end was posted at (onset + exposure - lead); the erase is on screen now. The
    // lead follows that delay slowly, so one late wake-up moves it little.
    constexpr double kGain = 0.1;
    const RunState& s = m_scheduler->state();
    const double lead = m_scheduler->exposureLeadMs();
    const double postedAt = s.OnsetMs + s.AppearTime - lead;
    // With onset 1000, exposure 200 and lead 2 the end was posted at 1198. An erase on screen at
    // 1203 gives a delay of 5, and the lead becomes 2 + 0.1 * 3 = 2.3. The upper limit keeps a
    // long stall from counting in full.
    const double delay = std::min(nowMs() - postedAt, Scheduler::kMaxExposureLeadMs);
    m_scheduler->setExposureLeadMs(lead + kGain * (delay - lead));
}

void StimulusWindow::clearGrid()
{
    // Waiting changes go first, or a figure drawn earlier would reappear on the cleared grid.
    flushCanvas();
    present(m_canvas.clearGrid());
}

void StimulusWindow::drawInstructionFigure(StimulusCanvas::Figure figure, int position)
{
    // The changed rectangle is dropped because the callers present the whole window afterwards.
    m_canvas.drawFigure(figure, position);
}

void StimulusWindow::showInstructionScreen()
{
    const RunState& s = m_scheduler->state();
    // Also requested by a resize: once the run has started the screen is left alone.
    if (s.Phase != SessionPhase::Waiting || s.Starting)
        return;
    const TaskConditions& c = m_setup.Conditions;
    const int n = c.PositionNum;
    const int b = CellGeometry::instructionCell(n);
    flushCanvas();
    m_canvas.clearGrid();
    prepareBlitter();
    if (!takeVerdict())
        return;
    InstructionChoice choice;
    choice.TaskType = c.TaskType;
    choice.practice = m_setup.PracticeRun;
    choice.progressive = c.AutoAppearTimeSw != 0;
    choice.random = c.RandomAppearSw != 0;
    choice.kana = m_setup.KanaMode;
    if (c.TaskType == 0 || c.TaskType == 1) {
        const int at = c.TaskType == 0 ? b : m_scheduler->sequence().TargetPosition;
        drawInstructionFigure(StimulusCanvas::Figure::Target, at);
        m_canvas.drawTextLines(StimulusTexts::instructionLines(choice), b);
    }
    present(rect());
    m_instructionShown = true;
    if (c.AudioIndicateSw != 0 && (c.TaskType == 0 || c.TaskType == 1))
        m_sound.play(c.TaskType == 0 ? QStringLiteral("STARTMSG1.WAV") : QStringLiteral("STARTMSG2.WAV"));
}

bool StimulusWindow::takeVerdict()
{
    if (m_verdictTaken || !isVisible())
        return true;
    m_verdictTaken = true;
    // The window has been up for a second, blank while the display's frames were counted and the
    // compositor seen to step aside or not (from its first paint), so the examiner can be asked
    // before the subject is shown anything.
    present(rect());
    // A window manager may have made the window full-screen after its first paint, when the
    // presenter was made: its cells are then not the window's, and it is made again.
    if (m_presenterTried && !m_wayland && size() != m_presenterSize) {
        m_scheduler->setFramePresenter(nullptr);
        m_presenter.reset();
        m_presenterTried = false;
    }
    preparePresenter();
    if (m_presenter || m_wayland || !m_verdict.examinerToBeAsked() || !m_question)
        return true;
    const QPointer<StimulusWindow> self(this);
    const bool goOn = m_question(m_verdict);
    // The run may have been ended while the examiner was asked (a signal to quit): then nothing more.
    if (!self || m_scheduler->state().Phase != SessionPhase::Waiting)
        return false;
    if (goOn)
        return true;
    QMetaObject::invokeMethod(this, &StimulusWindow::endByKey, Qt::QueuedConnection);
    return false;
}

void StimulusWindow::showChangeScreen()
{
    const TaskConditions& c = m_setup.Conditions;
    flushCanvas();
    m_canvas.clearGrid();
    // Only type 0 changes its target figure; the others get an empty grid without text, beep or
    // message.
    if (c.TaskType != 0) {
        present(rect());
        return;
    }
    const int b = CellGeometry::instructionCell(c.PositionNum);
    // The other figure is shown because it is the one to answer from now on.
    drawInstructionFigure(StimulusCanvas::Figure::Other, b);
    m_canvas.drawTextLines({StimulusTexts::changeText(m_setup.KanaMode)}, b);
    present(rect());
    SystemBeep::play();
    m_strip->setText(StatusStrip::Message,
                     StimulusTexts::changeCountdown(c.ReverseWaitTime, m_setup.KanaMode));
    if (c.AudioIndicateSw != 0)
        m_sound.play(QStringLiteral("CHANGEMSG.WAV"));
}

void StimulusWindow::showResumeScreen()
{
    flushCanvas();
    present(m_canvas.clearGrid());
    m_strip->setText(StatusStrip::Message, StimulusTexts::runningBottomLine(m_setup.KanaMode));
}

void StimulusWindow::scheduleStart(int delayMs)
{
    // A second call before the timer fires restarts the delay, so the start is completed once.
    m_startTimer.start(delayMs);
}

void StimulusWindow::runEnded(EndReason reason)
{
    // A start still pending must not be completed after the run has ended.
    m_startTimer.stop();
    Q_EMIT ended(reason);
}

void StimulusWindow::beep()
{
    SystemBeep::play();
}

void StimulusWindow::playCue(int number)
{
    // Cue 3 plays 3.WAV; if the folder has no such file, the default sound is played.
    m_sound.play(QStringLiteral("%1.WAV").arg(number));
}

void StimulusWindow::startCueTimer(int delayMs)
{
    m_cueTimer.start(delayMs);
}

void StimulusWindow::setStatusText(StatusField field, const std::string& text)
{
    m_strip->setText(stripField(field), QString::fromStdString(text));
    mirrorToWayland();
}

} // namespace owl
