#include "stimulus/x11_round_trip.h"

#include "session/system_clock.h"

#include <xcb/xcb.h>
#include <xcb/xcbext.h> // xcb_poll_for_reply

#include <cstdlib>
#include <poll.h>

namespace owl {

X11RoundTrip::Outcome X11RoundTrip::awaitReply(xcb_connection_t* c, unsigned sequence, int timeoutMs,
                                               void** reply, xcb_generic_error_t** error)
{
    if (xcb_flush(c) <= 0)
        return Outcome::Failed;
    const double deadline = SystemClock::nowMs() + timeoutMs;
    for (;;) {
        void* got = nullptr;
        xcb_generic_error_t* refused = nullptr;
        // Reads the socket itself, as no other thread reads this connection: what poll() says is
        // waiting is taken in here, so the loop below never turns without blocking.
        if (xcb_poll_for_reply(c, sequence, &got, &refused)) {
            if (reply)
                *reply = got;
            else
                std::free(got);
            if (error)
                *error = refused;
            else
                std::free(refused);
            return Outcome::Done;
        }
        if (xcb_connection_has_error(c))
            return Outcome::Failed;
        const double left = deadline - SystemClock::nowMs();
        if (left <= 0.0) {
            xcb_discard_reply(c, sequence);
            return Outcome::TimedOut;
        }
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(left) + 1);
    }
}

X11RoundTrip::Outcome X11RoundTrip::sync(xcb_connection_t* c, int timeoutMs)
{
    return awaitReply(c, xcb_get_input_focus(c).sequence, timeoutMs, nullptr, nullptr);
}

X11RoundTrip::Outcome X11RoundTrip::check(xcb_connection_t* c, unsigned sequence, int timeoutMs,
                                          xcb_generic_error_t** error)
{
    *error = nullptr;
    // A request without a reply is known handled once a later one has been answered.
    const Outcome synced = sync(c, timeoutMs);
    if (synced != Outcome::Done)
        return synced;
    void* reply = nullptr;
    if (!xcb_poll_for_reply(c, sequence, &reply, error))
        return Outcome::Failed;
    std::free(reply);
    return Outcome::Done;
}

void X11RoundTrip::discardEvents(xcb_connection_t* c)
{
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(c))
        std::free(event);
}

} // namespace owl
