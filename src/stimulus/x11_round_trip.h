#pragma once

#include <xcb/xcb.h>

namespace owl {

// Round trips that give up: on a connection that only the calling thread reads, a reply is waited
// for with poll() and a time limit, so a frozen or vanished X server costs the caller that long at
// most, never the run. A thread that does not own every read of the connection must not use these.
namespace X11RoundTrip {

enum class Outcome {
    Done,     // the request was handled (with its reply, or its error)
    Failed,   // the connection is broken
    TimedOut, // no answer in time; a reply that comes later is thrown away
};

// Waits for the reply (or the error) of request sequence, which has a reply. reply and error may be null.
Outcome awaitReply(xcb_connection_t* connection, unsigned sequence, int timeoutMs, void** reply,
                   xcb_generic_error_t** error);

// Waits until the server has handled every request sent so far.
Outcome sync(xcb_connection_t* connection, int timeoutMs);

// Waits for a checked request without a reply: Done with error set when the server refused it, Done
// with error null when it took it. error may not be null; the caller frees it.
Outcome check(xcb_connection_t* connection, unsigned sequence, int timeoutMs, xcb_generic_error_t** error);

// Events and errors that came on a connection nobody waits on, thrown away so they do not pile up.
void discardEvents(xcb_connection_t* connection);

} // namespace X11RoundTrip

} // namespace owl
