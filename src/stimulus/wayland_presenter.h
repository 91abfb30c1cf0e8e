#pragma once

#include "session/frame_presenter.h"
#include "stimulus/presentation_verdict.h"
#include "stimulus/x11_presenter.h"

#include <QImage>
#include <QRect>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class QWidget;

namespace owl {

// The feedback flags of wp_presentation (what the compositor says its presentation times are).
struct FeedbackFlags {
    bool vsync = false;        // shown at a vertical blank, not torn
    bool hwClock = false;      // the time is the display hardware's, not the compositor's estimate
    bool hwCompletion = false; // the compositor learnt of the presentation from the hardware
    bool zeroCopy = false;     // our buffer went to the screen without a copy
    static FeedbackFlags fromBits(std::uint32_t bits);
    QString text() const; // "vsync hw_clock" as the protocol names them; "none"
};

// Shows a run in a Wayland session as a native Wayland client, on a connection of its own: a
// full-screen xdg_toplevel whose cells are sub-surfaces, every cell picture in wl_shm buffers made
// before the run. Each onset and each erase is a commit made as soon as the frame before its planned
// one has been presented, and the compositor's wp_presentation feedback tells when it reached the
// screen, on its presentation clock, which is converted to CLOCK_MONOTONIC. The keys (and buttons)
// of the run arrive on the same connection, with the compositor's input times.
//
// The examiner's windows stay on XWayland; the run's Qt window lies under this surface and draws
// what it would draw, and showFrame() brings every screen that is not timed (the instruction and
// change screens, the status line) onto this surface.
class WaylandPresenter final : public FramePresenter {
public:
    static constexpr int kLayers = X11Presenter::kLayers;
    using Plan = X11Presenter::Plan;
    enum Code : std::int32_t {
        kOnsetShown = X11Presenter::kOnsetShown,
        kOffsetShown = X11Presenter::kOffsetShown,
        kKey = 103,    // serial: Qt key; frame: Qt modifiers; timeMs: the press on CLOCK_MONOTONIC (0: none)
        kButton = 104, // serial: Qt button; timeMs as for a key
        kLost = 105,   // serial: a Loss
    };
    enum Loss : std::uint32_t {
        kClosed = 1,         // the compositor asked the surface to close, or the connection ended
        kFullScreenLeft = 2, // it is no longer full screen
        kKeyboardLeft = 3,   // another surface holds the keyboard
        kKeyboardBack = 4,   // the keyboard is back
    };

    // Whether a run here is to try a native Wayland window: a Wayland session names its compositor
    // and the program's own windows are on its XWayland.
    static bool wanted();
    // As X11Presenter::create: null when the run cannot be frame-locked this way, with the verdict
    // saying why. The window gives the screen and the size; layers are the window's pictures.
    static std::unique_ptr<WaylandPresenter> create(const QWidget& window, const std::vector<QRect>& cells,
                                                    const std::array<QImage, kLayers>& layers,
                                                    EventPoster& reports, PresentationVerdict& verdict);
    ~WaylandPresenter() override;
    WaylandPresenter(const WaylandPresenter&) = delete;
    WaylandPresenter& operator=(const WaylandPresenter&) = delete;

    void queue(const QueuedPresentation& presentation) override;
    void cancelPending() override;
    double lastFrameMs() const override;

    // UI thread: the whole window's picture, shown at the next frame (not timed).
    void showFrame(const QImage& frame);

    double refreshPeriodMs() const override;
    const Plan* plan(std::uint32_t serial) const;
    std::uint64_t lateQueues() const { return m_lateQueues; }
    bool realtime() const;
    // What the compositor said of the onsets: the flags every presented onset carried.
    FeedbackFlags onsetFlags() const;
    // Onsets and erases the compositor discarded (shown a frame later, or never).
    std::uint32_t discarded() const;
    bool discardedSerial(std::uint32_t serial) const;
    // How far the presentation clock moved against CLOCK_MONOTONIC during the run, ms.
    double clockDriftMs() const;
    // The compositor's presentation clock ("CLOCK_MONOTONIC_RAW").
    QString clockName() const;

    struct Native; // the Wayland side, kept out of this header

private:
    explicit WaylandPresenter(EventPoster& reports);
    bool measure(PresentationVerdict& verdict);

    EventPoster& m_reports;
    std::unique_ptr<Native> m_native;
    std::map<std::uint32_t, Plan> m_plans; // UI thread only
    std::uint64_t m_lateQueues = 0;
};

} // namespace owl
