// The run's native Wayland window at work: one commit per frame, each made as soon as the frame
// before has been presented, carrying the onsets and erases due at the next frame, and the
// compositor's presentation feedback turned into true onsets and offsets on CLOCK_MONOTONIC.
#include "stimulus/wayland_native.h"

#include "presentation-time-client.h"

#include <Qt>

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace owl {

namespace {

using Native = WaylandPresenter::Native;

// What one commit carried, for its feedback.
struct FeedbackTag {
    Native* native = nullptr;
    std::uint32_t generation = 0;
    std::vector<std::uint32_t> onsets, erases;
};

void feedbackSyncOutput(void*, struct wp_presentation_feedback*, wl_output*) {}

void feedbackPresented(void* data, struct wp_presentation_feedback* feedback, uint32_t secHi, uint32_t secLo,
                       uint32_t nsec, uint32_t refreshNs, uint32_t seqHi, uint32_t seqLo, uint32_t flags)
{
    auto* tag = static_cast<FeedbackTag*>(data);
    const double ms = static_cast<double>(static_cast<std::uint64_t>(secHi) << 32 | secLo) * 1e3 +
                      static_cast<double>(nsec) / 1e6;
    const std::uint64_t seq = static_cast<std::uint64_t>(seqHi) << 32 | seqLo;
    tag->native->presented(tag->generation, tag->onsets, tag->erases, ms, seq, refreshNs, flags);
    wp_presentation_feedback_destroy(feedback);
    delete tag;
}

void feedbackDiscarded(void* data, struct wp_presentation_feedback* feedback)
{
    auto* tag = static_cast<FeedbackTag*>(data);
    tag->native->discarded(tag->generation, tag->onsets, tag->erases);
    wp_presentation_feedback_destroy(feedback);
    delete tag;
}

const wp_presentation_feedback_listener kFeedbackListener = {feedbackSyncOutput, feedbackPresented,
                                                             feedbackDiscarded};

constexpr int kPollMs = 250;
// A frame predicted this little before the plan is taken as at it: frame times are known to a few
// hundredths of a millisecond, the plan to a millisecond.
constexpr double kPlanToleranceMs = 0.05;

// linux/input-event-codes.h
constexpr std::uint32_t kButtonLeft = 0x110;
constexpr std::uint32_t kButtonRight = 0x111;

// A 32-bit millisecond stamp of a clock read now as nowMs, made whole.
double unwrapMs(std::uint32_t stampMs, double nowMs)
{
    const auto now32 = static_cast<std::uint32_t>(static_cast<std::uint64_t>(nowMs) & 0xffffffffu);
    const std::uint32_t behind = now32 - stampMs; // modulo 2^32
    return static_cast<double>(static_cast<std::uint64_t>(nowMs) - behind);
}

} // namespace

double Native::nowOnPresentationClockMs() const
{
    return clockNowMs(static_cast<clockid_t>(clockId));
}

ClockReading Native::readBridge() const
{
    const auto source = static_cast<clockid_t>(clockId);
    return readClocks([source] { return clockNowMs(source); }, [] { return clockNowMs(CLOCK_MONOTONIC); }, 3);
}

void Native::commitNext()
{
    if (commit.inFlight || closed)
        return;
    auto* tag = new FeedbackTag;
    tag->native = this;
    tag->generation = generation;
    const std::uint64_t next = counter.last() + 1;
    auto showCell = [this](int position, int layer) {
        if (position < 0 || static_cast<std::size_t>(position) >= cells.size())
            return; // nothing shown; the frame still times it
        CellSurface& c = cells[static_cast<std::size_t>(position)];
        wl_buffer* b = c.buffers[static_cast<std::size_t>(layer)];
        if (!b)
            return;
        wl_surface_attach(c.surface, b, 0, 0);
        wl_surface_damage_buffer(c.surface, 0, 0, INT32_MAX, INT32_MAX);
        wl_surface_commit(c.surface); // held until the run's surface is committed
    };
    if (unmapCells) {
        for (CellSurface& c : cells) {
            wl_surface_attach(c.surface, nullptr, 0, 0);
            wl_surface_commit(c.surface);
        }
        unmapCells = false;
    }
    // Erases first: the next presentation may show in the same cell at the same frame.
    for (Showing& s : showing)
        if (s.state == Showing::Shown &&
            s.onsetFrame + static_cast<std::uint64_t>(s.exposureFrames) <= next) {
            showCell(s.position, 0);
            s.state = Showing::EraseCommitted;
            tag->erases.push_back(s.serial);
        }
    // The next commit shows at the frame after the one just presented: a figure goes with it when that
    // frame is the first at or after its plan. The frame is predicted from the latest presented time,
    // a period ahead, which follows a compositor whose frames wander better than a frame count.
    double periodMs = 0.0;
    {
        std::lock_guard<std::mutex> hold(lock);
        periodMs = tracker.reference().periodMs;
    }
    const double nextMs = lastPresentedMs + periodMs;
    auto due = [&](const Showing& s) {
        if (periodMs <= 0.0 || lastPresentedMs <= 0.0 || s.plannedMs <= 0.0)
            return s.onsetFrame <= next;
        return nextMs >= s.plannedMs - kPlanToleranceMs;
    };
    for (Showing& s : showing)
        if (s.state == Showing::Waiting && due(s)) {
            showCell(s.position, s.layer);
            s.state = Showing::OnsetCommitted;
            tag->onsets.push_back(s.serial);
        }
    Frame* picture = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock);
        for (Frame& f : frames)
            if (f.state == Frame::Ready && (!picture || f.order > picture->order))
                picture = &f;
        if (picture) {
            for (Frame& f : frames)
                if (f.state == Frame::Attached || (f.state == Frame::Ready && &f != picture))
                    f.state = Frame::Free; // the compositor's hold on it ends with its release
            picture->state = Frame::Attached;
            picture->busy = true;
        }
    }
    if (picture) {
        wl_surface_attach(surface, picture->buffer, 0, 0);
        wl_surface_damage_buffer(surface, 0, 0, size.width(), size.height());
    } else {
        // A pixel of background is enough to have the compositor draw, and report, the next frame.
        wl_surface_damage_buffer(surface, 0, 0, 1, 1);
    }
    struct wp_presentation_feedback* feedback = wp_presentation_feedback(presentation, surface);
    wp_presentation_feedback_add_listener(feedback, &kFeedbackListener, tag);
    wl_surface_commit(surface);
    commit.inFlight = true;
    wl_display_flush(display);
}

void Native::presented(std::uint32_t gen, const std::vector<std::uint32_t>& onsets,
                       const std::vector<std::uint32_t>& erases, double sourceMs, std::uint64_t seq,
                       std::uint32_t refreshNs, std::uint32_t flags)
{
    commit.inFlight = false;
    // The offset is read again at every frame, a few ms from the time it converts.
    const ClockReading reading = readBridge();
    bridge.update(reading);
    driftMs.store(bridge.driftMs(), std::memory_order_relaxed);
    const double ms = bridge.toTargetMs(sourceMs);
    const std::uint64_t frame = counter.add(ms, seq);
    lastPresentedMs = ms;
    if (refreshNs > 0)
        announcedPeriodMs = refreshNs / 1e6;
    {
        std::lock_guard<std::mutex> hold(lock);
        tracker.add(frame, ms);
        flagBitsSeen |= flags;
        if (!onsets.empty() && gen == generation) {
            onsetFlagBits &= flags;
            anyOnset = true;
        }
    }
    lastFrameMs.store(ms, std::memory_order_relaxed);
    if (measuring) {
        measured.push_back(ms);
        measuredFrames.push_back(frame);
        measuredLate.push_back(clockNowMs(CLOCK_MONOTONIC) - ms);
    }
    if (gen == generation) {
        for (std::uint32_t serial : erases) {
            std::erase_if(showing, [serial](const Showing& s) { return s.serial == serial; });
            reports.post({WaylandPresenter::kOffsetShown, serial, ms, frame});
        }
        for (std::uint32_t serial : onsets)
            for (Showing& s : showing)
                if (s.serial == serial && s.state == Showing::OnsetCommitted) {
                    s.state = Showing::Shown;
                    s.onsetFrame = frame;
                    reports.post({WaylandPresenter::kOnsetShown, serial, ms, frame});
                }
    }
    commitNext();
}

void Native::discarded(std::uint32_t gen, const std::vector<std::uint32_t>& onsets,
                       const std::vector<std::uint32_t>& erases)
{
    commit.inFlight = false;
    if (gen == generation && !(onsets.empty() && erases.empty())) {
        // Never on the screen: shown again at the next frame, and the presentation is irregular.
        for (Showing& s : showing) {
            const bool onset = std::find(onsets.begin(), onsets.end(), s.serial) != onsets.end();
            const bool erase = std::find(erases.begin(), erases.end(), s.serial) != erases.end();
            if (onset && s.state == Showing::OnsetCommitted)
                s.state = Showing::Waiting;
            if (erase && s.state == Showing::EraseCommitted)
                s.state = Showing::Shown;
            if (onset || erase) {
                std::lock_guard<std::mutex> hold(lock);
                ++discardedCount;
                discardedSerials.insert(s.serial);
            }
        }
    }
    commitNext();
}

void Native::takeRequests()
{
    std::vector<Request> taken;
    {
        std::lock_guard<std::mutex> hold(lock);
        taken.swap(inbox);
    }
    for (const Request& r : taken) {
        if (r.type == Request::Cancel) {
            // What is in flight reports nothing; what the cells show goes with the next frame.
            ++generation;
            showing.clear();
            unmapCells = true;
            continue;
        }
        Showing s;
        s.serial = r.serial;
        s.position = r.position;
        s.layer = r.layer;
        s.onsetFrame = r.onsetFrame;
        s.plannedMs = r.plannedMs;
        s.exposureFrames = std::max(1, r.exposureFrames);
        showing.push_back(s);
    }
}

void Native::key(std::uint32_t timeMs, std::uint32_t evdevKey, std::uint32_t state)
{
    const bool precise = keyNsPending;
    keyNsPending = false;
    const int qtKey = waylandQtKey(evdevKey);
    if (state != WL_KEYBOARD_KEY_STATE_PRESSED || qtKey == 0)
        return;
    const double nowMono = clockNowMs(CLOCK_MONOTONIC);
    const double nowSource = nowOnPresentationClockMs();
    // Whole milliseconds cut off: the press lies within that millisecond, its middle is the estimate.
    // The clocks lie far less than 2^32 ms apart, so either makes the 32-bit stamp whole.
    const double eventMs =
        precise ? static_cast<double>(pendingKeyNs) / 1e6 : unwrapMs(timeMs, nowMono) + 0.5;
    const double monoMs = keyClock.toMonotonic(eventMs, nowMono, nowSource);
    const bool keypad = evdevKey == 96;
    reports.post({WaylandPresenter::kKey, static_cast<std::uint32_t>(qtKey), std::max(0.0, monoMs),
                  static_cast<std::uint64_t>(waylandQtModifiers(modifiers, keypad))});
}

void Native::button(std::uint32_t timeMs, std::uint32_t which, std::uint32_t state)
{
    if (state != WL_POINTER_BUTTON_STATE_PRESSED || (which != kButtonLeft && which != kButtonRight))
        return;
    const double nowMono = clockNowMs(CLOCK_MONOTONIC);
    const double nowSource = nowOnPresentationClockMs();
    const double monoMs = keyClock.toMonotonic(unwrapMs(timeMs, nowMono) + 0.5, nowMono, nowSource);
    reports.post({WaylandPresenter::kButton,
                  static_cast<std::uint32_t>(which == kButtonLeft ? Qt::LeftButton : Qt::RightButton),
                  std::max(0.0, monoMs), 0});
}

void Native::lose(WaylandPresenter::Loss why)
{
    reports.post({WaylandPresenter::kLost, why, clockNowMs(CLOCK_MONOTONIC), 0});
}

void Native::run() noexcept
{
    // The feedback carries the compositor's own times, so a late thread delays the reports but moves
    // none; going ahead of ordinary work keeps each commit early in its frame.
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 8;
    realtime.store(pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0, std::memory_order_relaxed);
    pollfd fds[3] = {{wl_display_get_fd(display), POLLIN, 0}, {wakeFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    for (;;) {
        while (wl_display_prepare_read(display) != 0)
            wl_display_dispatch_pending(display);
        if (wl_display_flush(display) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(display);
            break;
        }
        for (pollfd& f : fds)
            f.revents = 0;
        // Every wait blocks, with a timeout: this thread never spins.
        const int ready = ::poll(fds, 3, kPollMs);
        if (ready > 0 && (fds[0].revents & POLLIN)) {
            if (wl_display_read_events(display) < 0)
                break;
        } else {
            wl_display_cancel_read(display);
        }
        if (ready < 0 && errno != EINTR)
            break;
        if (fds[0].revents & (POLLERR | POLLHUP))
            break;
        if (wl_display_dispatch_pending(display) < 0)
            break;
        if (fds[2].revents & POLLIN)
            return;
        if (fds[1].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = ::read(wakeFd, &count, sizeof count);
            takeRequests();
        }
        commitNext();
    }
    // The compositor is gone, and the run's surface with it.
    closed = true;
    lose(WaylandPresenter::kClosed);
}

} // namespace owl
