#pragma once

// The Wayland side of WaylandPresenter: the connection, its objects and what the report thread
// keeps. Only the presenter's own files include this header.
#include "session/clock_bridge.h"
#include "session/frame_timing.h"
#include "session/system_clock.h"
#include "stimulus/wayland_keys.h"
#include "stimulus/wayland_presenter.h"

#include <wayland-client.h>

#include <QImage>
#include <QRect>
#include <QString>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

struct xdg_wm_base;
struct xdg_surface;
struct xdg_toplevel;
struct wp_presentation;
struct wp_presentation_feedback;
struct zwp_input_timestamps_manager_v1;
struct zwp_input_timestamps_v1;

namespace owl {

struct WaylandPresenter::Native {
    explicit Native(EventPoster& reports) : reports(reports) {}
    ~Native();

    // ---- Made on the UI thread before the report thread starts; read-only after.
    EventPoster& reports;
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_subcompositor* subcompositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    xdg_wm_base* wmBase = nullptr;
    wp_presentation* presentation = nullptr;
    zwp_input_timestamps_manager_v1* inputTimes = nullptr;
    struct Output {
        wl_output* output = nullptr;
        QRect geometry; // position from geometry, size from the current mode
        int scale = 1;
        int refreshMilliHz = 0;
    };
    std::vector<Output> outputs;
    std::uint32_t clockId = 0;
    bool clockKnown = false;

    wl_surface* surface = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    QSize size; // the buffers' size, the screen's
    struct CellSurface {
        wl_surface* surface = nullptr;
        wl_subsurface* sub = nullptr;
        std::array<wl_buffer*, kLayers> buffers{}; // blank, other, target
    };
    std::vector<CellSurface> cells;
    void* pool = nullptr;
    std::size_t poolBytes = 0;
    wl_shm_pool* shmPool = nullptr;

    // ---- The surface's state as the compositor gave it (the thread's once it runs).
    int configuredWidth = 0, configuredHeight = 0;
    bool configuredFullScreen = false;
    bool fullScreen = false;
    bool keyboardFocus = false;
    bool armed = false; // losses are reported once the run's thread reads the connection
    bool closed = false;
    wl_keyboard* keyboard = nullptr;
    wl_pointer* pointer = nullptr;
    zwp_input_timestamps_v1* keyTimes = nullptr;
    std::uint64_t pendingKeyNs = 0; // the input-timestamps event that precedes a key
    bool keyNsPending = false;
    std::uint32_t modifiers = 0;
    InputClock keyClock;

    // ---- The main surface's full-screen pictures, written by the UI thread.
    struct Frame {
        Native* owner = nullptr;
        wl_buffer* buffer = nullptr;
        std::uint8_t* pixels = nullptr;
        enum State { Free, Filling, Ready, Attached } state = Free;
        bool busy = false; // the compositor may still read it
        std::uint64_t order = 0;
    };
    std::array<Frame, 3> frames;
    std::uint64_t frameOrder = 0;

    // ---- What the UI thread asks of the report thread.
    struct Request {
        enum Type { Queue, Cancel } type = Queue;
        std::uint32_t serial = 0;
        int position = -1;
        int layer = 1;
        std::uint64_t onsetFrame = 0;
        double plannedMs = 0.0;
        int exposureFrames = 1;
    };
    std::vector<Request> inbox; // under lock
    std::mutex lock;
    std::condition_variable frameFreed;
    int wakeFd = -1;
    int stopFd = -1;
    std::thread thread;
    std::atomic<bool> realtime{false};

    // ---- The report thread's own (the UI thread's before it starts).
    struct Showing {
        std::uint32_t serial = 0;
        int position = -1;
        int layer = 1;
        std::uint64_t onsetFrame = 0; // planned, then the frame it was shown at
        double plannedMs = 0.0;
        int exposureFrames = 1;
        enum State { Waiting, OnsetCommitted, Shown, EraseCommitted } state = Waiting;
    };
    std::vector<Showing> showing;
    struct Commit {
        std::vector<std::uint32_t> onsets, erases; // serials
        // Every commit's feedback comes, presented or discarded, so one commit at a time: a stopped
        // compositor holds at most two of the three full-screen pictures.
        bool inFlight = false;
    };
    Commit commit;
    std::uint32_t generation = 0; // commits made before a cancel report nothing
    bool unmapCells = false;
    PresentedFrameCounter counter;
    double lastPresentedMs = 0.0; // the latest frame's presented time (monotonic)
    FrameClockTracker tracker;    // under lock: the UI thread plans with it
    ClockBridge bridge;
    std::vector<double> measured; // presented times while the refresh is measured (monotonic)
    std::vector<std::uint64_t> measuredFrames;
    std::vector<double> measuredLate; // arrival - presented, for the clock's judgement
    bool measuring = true;
    double periodMs = 0.0;
    double announcedPeriodMs = 0.0;
    std::uint32_t onsetFlagBits = ~0u; // under lock: the flags every presented onset carried
    std::uint32_t flagBitsSeen = 0;    // under lock: any presentation
    bool anyOnset = false;
    std::uint32_t discardedCount = 0; // under lock
    std::set<std::uint32_t> discardedSerials;
    std::atomic<double> lastFrameMs{0.0};
    std::atomic<double> driftMs{0.0}; // the bridge's, for the UI thread

    // wayland_presenter_setup.cpp
    bool connect(QString* missing);
    QString offered() const; // the protocols a run uses that the compositor offers
    bool makeSurface(const QRect& screenOnDesktop, QString* detail);
    bool makeBuffers(const std::vector<QRect>& cellRects, const std::array<QImage, kLayers>& layers);
    bool roundtrip(int timeoutMs);
    bool dispatchFor(int timeoutMs, const std::function<bool()>& done);
    // wayland_presenter_loop.cpp
    void run() noexcept;
    void commitNext();
    void presented(std::uint32_t generation, const std::vector<std::uint32_t>& onsets,
                   const std::vector<std::uint32_t>& erases, double presentedSourceMs, std::uint64_t seq,
                   std::uint32_t refreshNs, std::uint32_t flags);
    void discarded(std::uint32_t generation, const std::vector<std::uint32_t>& onsets,
                   const std::vector<std::uint32_t>& erases);
    void takeRequests();
    void key(std::uint32_t timeMs, std::uint32_t evdevKey, std::uint32_t state);
    void button(std::uint32_t timeMs, std::uint32_t button, std::uint32_t state);
    void lose(Loss why);
    double nowOnPresentationClockMs() const;
    ClockReading readBridge() const;
};

// Copies the part `from` of an image into wl_shm XRGB8888 pixels, row after row.
void copyImage(const QImage& image, std::uint8_t* to, const QRect& from);

} // namespace owl
