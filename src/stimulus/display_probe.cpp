/*
 * Asks the X server, through raw xcb requests, about the conditions that decide how far frame
 * times can be relied on, and asks the kernel about CPUs and real-time priority. Session facts are
 * gathered with ordinary blocking replies, while the redirection walk waits with a time limit and
 * reports its answer as unknown if it is cut short. Results go into the caller's DisplayFacts or
 * come back directly; nothing is kept between calls. The functions that use the program's own
 * connection get it from Qt and do nothing, or answer false, when Qt is not running on X.
 */
#include "stimulus/display_probe.h"

#include "stimulus/x11_round_trip.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/composite.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <thread>

namespace owl {

namespace {

// xcb hands out replies and errors as malloc'ed blocks that the caller must release with free(),
// not delete. Data pointers taken from a reply are valid only while its Reply lives.
struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

// With onlyIfExists the server does not create the name: NONE then means that no client has ever
// used it, which already answers "is anyone offering this?". Pass false when the atom is about to
// be written. A failed request gives NONE as well.
xcb_atom_t atom(xcb_connection_t* c, const char* name, bool onlyIfExists = true)
{
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, onlyIfExists ? 1 : 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

QString textProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property)
{
    if (property == XCB_ATOM_NONE)
        return QString();
    // The length is counted in 32-bit units, so 256 reads at most 1024 bytes; a longer text is
    // cut.
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr));
    // A missing property comes back with format 0, so this test covers that as well as data that
    // is not made of bytes.
    if (!reply || reply->format != 8)
        return QString();
    const int length = xcb_get_property_value_length(reply.get());
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
}

// A window's own name: _NET_WM_NAME, else WM_NAME, else the class of WM_CLASS.
QString windowName(xcb_connection_t* c, xcb_window_t window)
{
    QString name = textProperty(c, window, atom(c, "_NET_WM_NAME"));
    if (name.isEmpty())
        name = textProperty(c, window, XCB_ATOM_WM_NAME);
    if (name.isEmpty()) {
        const QString wmClass = textProperty(c, window, XCB_ATOM_WM_CLASS);
        // WM_CLASS holds two strings, each ended by a zero byte: the instance, then the class. For
        // "picom\0Picom\0", section 1 is "Picom"; section 0, the instance, is used only when the
        // class is empty.
        name = wmClass.section(QChar(0), 1, 1);
        if (name.isEmpty())
            name = wmClass.section(QChar(0), 0, 0);
    }
    return name.trimmed();
}

// Steps through the server's screen list; a number past its end gives XCB_WINDOW_NONE, which
// callers must test before using the root.
xcb_window_t rootOf(xcb_connection_t* c, int screen)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen && it.rem > 0; ++i)
        xcb_screen_next(&it);
    return it.rem > 0 ? it.data->root : xcb_window_t{XCB_WINDOW_NONE};
}

// XWayland names its RandR outputs XWAYLAND0, XWAYLAND1, ...; later releases also have an XWAYLAND
// extension.
bool isXWayland(xcb_connection_t* c, xcb_window_t root)
{
    static const char kName[] = "XWAYLAND";
    // The size minus one leaves out the terminating zero, giving the 8 characters of the name.
    Reply<xcb_query_extension_reply_t> ext(xcb_query_extension_reply(
        c, xcb_query_extension(c, static_cast<std::uint16_t>(sizeof kName - 1), kName), nullptr));
    if (ext && ext->present)
        return true;
    // This pointer belongs to xcb's per-connection cache and must not be freed, hence no Reply
    // around it.
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    if (!randr || !randr->present)
        return false;
    // The "current" resources request below came with RandR 1.3, and a client has to announce its
    // version before using it. Unlike the older request, it does not make the server probe the
    // outputs again.
    Reply<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 3), nullptr));
    if (!version)
        return false;
    Reply<xcb_randr_get_screen_resources_current_reply_t> resources(
        xcb_randr_get_screen_resources_current_reply(c, xcb_randr_get_screen_resources_current(c, root),
                                                     nullptr));
    if (!resources)
        return false;
    const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(resources.get());
    const int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
    for (int i = 0; i < count; ++i) {
        Reply<xcb_randr_get_output_info_reply_t> info(xcb_randr_get_output_info_reply(
            c, xcb_randr_get_output_info(c, outputs[i], resources->config_timestamp), nullptr));
        if (!info)
            continue;
        // The name in the reply has no terminating zero, so its length must be passed along.
        const std::string name(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
                               static_cast<std::size_t>(xcb_randr_get_output_info_name_length(info.get())));
        // rfind from position 0 is a prefix test: "XWAYLAND0" matches, "HDMI-1" does not.
        if (name.rfind(kName, 0) == 0)
            return true;
    }
    return false;
}

// The window a window manager names itself by on the root window, or none.
xcb_window_t windowManagerWindow(xcb_connection_t* c, xcb_window_t root)
{
    const xcb_atom_t check = atom(c, "_NET_SUPPORTING_WM_CHECK");
    if (check == XCB_ATOM_NONE)
        return XCB_WINDOW_NONE;
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr));
    // One 32-bit window id is expected, so any length but 4 bytes means there is no usable value
    // to read.
    if (!reply || xcb_get_property_value_length(reply.get()) != 4)
        return XCB_WINDOW_NONE;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

} // namespace

bool DisplayProbe::windowManagerRunning()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return false;
    xcb_connection_t* c = x11->connection();
    // Looks at screen 0 only.
    const xcb_window_t root = rootOf(c, 0);
    return root != XCB_WINDOW_NONE && windowManagerWindow(c, root) != XCB_WINDOW_NONE;
}

void DisplayProbe::askToBypassCompositor(QWidget& window)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* c = x11->connection();
    // winId() creates the native window if there is none yet, so there is an id to set the
    // property on.
    const auto id = static_cast<xcb_window_t>(window.winId());
    // The atom is created if need be, so the property can be set even before any compositing
    // manager has used the name.
    const xcb_atom_t bypass = atom(c, "_NET_WM_BYPASS_COMPOSITOR", false);
    if (bypass == XCB_ATOM_NONE)
        return;
    const std::uint32_t on = 1;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, bypass, XCB_ATOM_CARDINAL, 32, 1, &on);
    // Sends the request now instead of leaving it in xcb's output buffer until something else
    // flushes it.
    xcb_flush(c);
}

void DisplayProbe::readSession(xcb_connection_t* c, int screen, DisplayFacts& facts)
{
    const xcb_window_t root = rootOf(c, screen);
    if (root == XCB_WINDOW_NONE)
        return;
    facts.session = isXWayland(c, root) ? DisplaySession::XWayland : DisplaySession::X11;

    // A compositing manager owns a selection named after its screen: "_NET_WM_CM_S0" for screen 0.
    // Having an owner is what counts as being present; the owner window is then asked for its
    // name.
    const std::string selection = "_NET_WM_CM_S" + std::to_string(screen);
    const xcb_atom_t cm = atom(c, selection.c_str());
    if (cm != XCB_ATOM_NONE) {
        Reply<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, cm), nullptr));
        if (owner && owner->owner != XCB_WINDOW_NONE) {
            facts.compositorPresent = true;
            facts.compositorName = windowName(c, owner->owner);
        }
    }
    if (const xcb_window_t wm = windowManagerWindow(c, root); wm != XCB_WINDOW_NONE)
        facts.windowManagerName = windowName(c, wm);
    // A compositor that does not name its selection window is often the window manager itself.
    if (facts.compositorPresent && facts.compositorName.isEmpty())
        facts.compositorName = facts.windowManagerName;
}

void DisplayProbe::readRedirection(xcb_connection_t* c, std::uint32_t window, DisplayFacts& facts,
                                   int timeoutMs)
{
    using X11RoundTrip::Outcome;
    // Set to unknown first, so that each early return below reports "unknown" and not "not
    // redirected". Only the end of the function sets redirectionKnown.
    facts.redirectionKnown = false;
    facts.redirected = false;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_composite_id);
    if (!ext || !ext->present)
        return;
    // The whole walk shares one time limit: a server that stops answering makes it unknown.
    QElapsedTimer spent;
    spent.start();
    // What remains of the limit, but at least 1 ms: with 1000 ms allowed, 300 spent leaves 700,
    // and 1200 spent still gives 1 instead of a negative wait.
    auto left = [&] { return std::max(1, timeoutMs - static_cast<int>(spent.elapsed())); };
    // Composite wants the client to state its version before other requests. Only the fact that an
    // answer came matters, so the reply is freed unread.
    void* version = nullptr;
    if (X11RoundTrip::awaitReply(
            c,
            xcb_composite_query_version(c, XCB_COMPOSITE_MAJOR_VERSION, XCB_COMPOSITE_MINOR_VERSION).sequence,
            left(), &version, nullptr) != Outcome::Done)
        return;
    std::free(version);
    xcb_window_t w = window;
    // The depth limit bounds the number of round trips.
    for (int depth = 0; depth < 64 && w != XCB_WINDOW_NONE; ++depth) {
        void* answer = nullptr;
        if (X11RoundTrip::awaitReply(c, xcb_query_tree(c, w).sequence, left(), &answer, nullptr) !=
            Outcome::Done)
            return;
        Reply<xcb_query_tree_reply_t> tree(static_cast<xcb_query_tree_reply_t*>(answer));
        if (!tree)
            return; // gone: unknown
        if (w == tree->root)
            break; // the root is never redirected
        // The id is made on the client side; it stands for a pixmap on the server only if the
        // request below succeeds. That is why it is freed in the success branch alone.
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        xcb_generic_error_t* refused = nullptr;
        if (X11RoundTrip::check(c, xcb_composite_name_window_pixmap_checked(c, w, pixmap).sequence, left(),
                                &refused) != Outcome::Done)
            return;
        Reply<xcb_generic_error_t> error(refused);
        if (!error) {
            xcb_free_pixmap(c, pixmap);
            xcb_flush(c);
            facts.redirected = true;
            break;
        }
        // BadMatch is the plain "not redirected" answer for this window, so the walk moves on to
        // its parent.
        if (error->error_code != XCB_MATCH)
            return; // a window gone meanwhile, or another failure: unknown
        w = tree->parent;
    }
    facts.redirectionKnown = true;
}

int DisplayProbe::usableCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // Pid 0 means the calling thread. The call also fails when the kernel's mask is larger than
    // cpu_set_t, which ends up as 0 too.
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 0;
    return CPU_COUNT(&set);
}

// Worded for a count of exactly 1 from usableCpus(); it does not fit a 0, which means the count is
// unknown.
QString DisplayProbe::singleCpuRemedy()
{
    return QStringLiteral("このプログラムが使える CPU は 1 つだけです。X サーバーと同じ CPU を分け合うため、"
                          "検査の間はキーを押した時刻が遅れて記録されることがあります。CPU を 2 つ以上使える"
                          "ようにしてください（仮想マシンなら CPU を 2 つ以上割り当て、taskset で 1 つに"
                          "絞らないでください）。");
}

// Tries the change on a short-lived thread, so the caller's own scheduling stays as it was. If
// that thread cannot even be started, the exception is turned into false.
bool DisplayProbe::realtimeGranted()
{
    bool granted = false;
    try {
        std::thread probe([&granted] {
            sched_param param{};
            param.sched_priority = sched_get_priority_min(SCHED_FIFO);
            // pthread functions return the error code directly, so 0 is success and errno plays no
            // part.
            granted = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
        });
        // The join makes the write to granted visible here, so a plain bool is enough; it must
        // come before granted is read.
        probe.join();
    } catch (...) {
        return false;
    }
    return granted;
}

} // namespace owl
