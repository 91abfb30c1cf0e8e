#pragma once

#include "session/frame_presenter.h"
#include "session/frame_timing.h"
#include "session/scheduler_event.h"
#include "stimulus/presentation_verdict.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <thread>
#include <vector>

class QWidget;

namespace owl {

class X11Deadline;

// Shows figures at the display's frames with the X Present extension. Before the run every cell of
// every figure (and the blank cell) is made a pixmap in the server; a presentation then queues the
// figure's pixmap at its target frame and the blank's at the frame its exposure ends, so neither
// depends on when any thread of ours runs. The server reports each one's frame and time (UST, on
// CLOCK_MONOTONIC) when it reaches the window: those are the true onset and offset.
//
// It has two connections of its own. The UI thread sends the presentations on one and is the only
// reader of it, so each of its round trips can give up after a time. The report thread, at real-time
// priority, selected the reports on the other and is the only reader of that one: it blocks in
// poll() until the server writes, and never waits on the UI thread or on a connection another thread
// reads (xcb does not read a socket another thread is reading, so poll() would keep saying "ready"
// and the thread would spin with the reader starved below it). Pixmaps and windows are the server's,
// usable from either connection.
class X11Presenter final : public FramePresenter {
public:
    static constexpr int kLayers = 3; // blank, other figure, target figure
    enum Code : std::int32_t {
        kOnsetShown = 101,  // timeMs: the true onset; frame: its MSC
        kOffsetShown = 102, // timeMs: the true offset
        // The display itself showed no frame from sinceMs until timeMs (it was stopped, not we):
        // what it stamped as it went on has no known time.
        kDisplayResumed = 110, // after the Wayland presenter's codes
    };

    // What was planned for one presentation, kept for the audit.
    struct Plan {
        int position = -1;
        FigureKind kind = FigureKind::Target;
        double plannedOnsetMs = 0.0;
        int exposureMs = 0;
        FramePlan frames;
    };

    // Prepares the presenter on a shown full-screen window, and decides whether a run on it can be
    // frame-locked: verdict says so and why, with what the display showed of itself. Returns null when
    // it cannot. A run and the display check both decide here.
    static std::unique_ptr<X11Presenter> create(const QWidget& window, const std::vector<QRect>& cells,
                                                const std::array<QImage, kLayers>& layers,
                                                EventPoster& reports, PresentationVerdict& verdict);
    ~X11Presenter() override;
    X11Presenter(const X11Presenter&) = delete;
    X11Presenter& operator=(const X11Presenter&) = delete;

    void queue(const QueuedPresentation& presentation) override;
    void cancelPending() override;
    double lastFrameMs() const override { return m_lastFrameMs.load(std::memory_order_relaxed); }

    // The refresh measured from the server's frame counter when the presenter was made.
    double refreshPeriodMs() const override { return m_periodMs; }
    const Plan* plan(std::uint32_t serial) const;
    std::uint64_t lateQueues() const { return m_lateQueues; }
    // The report thread was granted real-time priority.
    bool realtime() const { return m_realtime.load(std::memory_order_relaxed); }
    // Asks the server again whether a compositing manager draws the window off screen (UI thread, at
    // most kRecheckTimeoutMs). False only when it is known to: unknown counts as not.
    bool redirected();
    static constexpr int kRecheckTimeoutMs = 250;

private:
    X11Presenter(EventPoster& reports) : m_reports(reports) {}
    bool prepare(const QWidget& window, const std::vector<QRect>& cells,
                 const std::array<QImage, kLayers>& layers, X11Deadline& deadline,
                 PresentationVerdict& verdict);
    bool uploadLayers(const std::vector<QRect>& cells, const std::array<QImage, kLayers>& layers,
                      std::uint8_t depth);
    bool measureRefresh(PresentationVerdict& verdict);
    void readReports() noexcept;
    void handleEvent(void* event) noexcept;
    void noteDisplayStall(double ustMs, std::uint64_t msc) noexcept;
    FrameReference reference() const { return m_reference.load(); }
    void presentAt(std::uint32_t pixmap, const QRect& at, std::uint32_t presentSerial, std::uint64_t frame);
    std::uint32_t cellPixmap(int layer, int position) const;

    // The frame clock as the report thread last worked it out. The report thread writes it without
    // waiting for anyone; a reader takes a copy again when a write overlapped its reading.
    class PublishedReference {
    public:
        void store(const FrameReference& reference) noexcept;
        FrameReference load() const noexcept;

    private:
        std::atomic<std::uint64_t> m_version{0}; // odd while a write is under way
        std::atomic<std::uint64_t> m_msc{0};
        std::atomic<double> m_ustMs{0.0};
        std::atomic<double> m_periodMs{0.0};
    };

    EventPoster& m_reports;
    // xcb_connection_t, kept opaque to keep xcb out of the header.
    void* m_connection = nullptr; // the UI thread's: pixmaps, presentations, checks
    void* m_events = nullptr;     // the report thread's: the reports and the frame clock
    std::uint8_t m_presentOpcode = 0;
    std::uint32_t m_window = 0;
    std::uint32_t m_eventId = 0;
    std::uint32_t m_gc = 0;
    std::uint32_t m_cancelPixmap = 0; // one pixel of background, shown in place of what is taken back
    std::vector<QRect> m_cells;
    std::vector<std::uint32_t> m_pixmaps; // layer-major: layer * cells + position
    double m_periodMs = 0.0;

    FrameClockTracker m_clock; // the report thread's once it runs
    PublishedReference m_reference;

    // UI thread only.
    std::map<std::uint32_t, Plan> m_plans;
    struct Queued {
        std::uint32_t presentSerial;
        std::uint64_t frame;
    };
    std::vector<Queued> m_recent; // what may still be waiting in the server
    std::uint64_t m_lateQueues = 0;

    std::thread m_thread;
    int m_stopFd = -1;
    std::atomic<bool> m_realtime{false};
    std::atomic<double> m_lastFrameMs{0.0}; // the UST of the latest report, for stall recovery
    bool m_lastReportPrompt = false;        // report thread: the latest report came as it was made
};

} // namespace owl
