#pragma once

#include <functional>

namespace owl {

// The default beep. The program installs a handler that plays its short tone; until then, and
// wherever no handler is set, the windowing system's bell is used. Tests install a counter.
class SystemBeep {
public:
    using Handler = std::function<void()>;

    static void play();
    // An empty handler restores the windowing system's bell.
    static void setHandler(Handler handler);
};

} // namespace owl
