// The native Wayland window of a run: the connection, the globals, the full-screen toplevel with one
// sub-surface per cell, the wl_shm buffers, and the listeners of the seat.
#include "stimulus/wayland_native.h"

#include "input-timestamps-unstable-v1-client.h"
#include "presentation-time-client.h"
#include "xdg-shell-client.h"

#include <QImage>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

namespace owl {

namespace {

using Native = WaylandPresenter::Native;

// For listeners registered with the Native itself as their data. The wl_buffer listener further
// down carries a Frame instead, so this cast must not be used there.
Native* self(void* data)
{
    return static_cast<Native*>(data);
}

// ---- Outputs

void outputGeometry(void* data, wl_output* output, int32_t x, int32_t y, int32_t, int32_t, int32_t,
                    const char*, const char*, int32_t)
{
    // The output is looked up by its proxy instead of being handed over as the listener's data:
    // outputs is a vector that grows while globals arrive, and a pointer to an element would
    // dangle after it reallocates.
    for (Native::Output& o : self(data)->outputs)
        if (o.output == output)
            o.geometry.moveTo(x, y);
}

void outputMode(void* data, wl_output* output, uint32_t flags, int32_t width, int32_t height, int32_t refresh)
{
    // A compositor may list modes that are not in use. Taking one would give the wrong geometry,
    // and with it the wrong output in makeSurface(), and a wrong refresh rate.
    if (!(flags & WL_OUTPUT_MODE_CURRENT))
        return;
    for (Native::Output& o : self(data)->outputs)
        if (o.output == output) {
            o.geometry.setSize(QSize(width, height));
            o.refreshMilliHz = refresh;
        }
}

// Nothing waits for the end of an output's description: makeSurface() reads the outputs after the
// two round trips of connect(), when the first events have been handled.
void outputDone(void*, wl_output*) {}

void outputScale(void* data, wl_output* output, int32_t factor)
{
    for (Native::Output& o : self(data)->outputs)
        if (o.output == output)
            o.scale = factor;
}

void outputName(void*, wl_output*, const char*) {}

// The name and description entries can share one function because their signatures are equal.
// Outputs are bound at version 2 at most, below the version that sends these two events.
const wl_output_listener kOutputListener = {outputGeometry, outputMode, outputDone,
                                            outputScale,    outputName, outputName};

// ---- The presentation clock

void presentationClock(void* data, wp_presentation*, uint32_t clockId)
{
    // The id is a clockid_t on this machine and is later read directly with clockNowMs(). As 0 is
    // a valid id (CLOCK_REALTIME), a separate flag records that the event came.
    self(data)->clockId = clockId;
    self(data)->clockKnown = true;
}

const wp_presentation_listener kPresentationListener = {presentationClock};

// ---- The shell

void wmPing(void*, xdg_wm_base* base, uint32_t serial)
{
    // A compositor takes a client that leaves pings unanswered for hung. The answer goes out from
    // whichever loop is dispatching, dispatchFor() during setup or run() afterwards.
    xdg_wm_base_pong(base, serial);
}

const xdg_wm_base_listener kWmListener = {wmPing};

// This event closes a configure sequence: toplevelConfigure() has only noted the proposed state,
// and it takes effect here, after the acknowledgement. A loss is reported on the change from full
// screen to not, so a second configure without full screen posts nothing more, and before the
// presenter is armed nothing is posted at all.
void surfaceConfigure(void* data, xdg_surface* surface, uint32_t serial)
{
    Native* n = self(data);
    xdg_surface_ack_configure(surface, serial);
    const bool was = n->fullScreen;
    n->fullScreen = n->configuredFullScreen;
    if (n->armed && was && !n->fullScreen)
        n->lose(WaylandPresenter::kFullScreenLeft);
}

const xdg_surface_listener kSurfaceListener = {surfaceConfigure};

void toplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array* states)
{
    Native* n = self(data);
    n->configuredWidth = width;
    n->configuredHeight = height;
    // The states come as a complete list with each configure, so a state that is missing has
    // ended. The flag therefore starts from false instead of keeping its former value.
    n->configuredFullScreen = false;
    const auto* state = static_cast<const uint32_t*>(states->data);
    // The array's size is in bytes: 8 bytes hold two states.
    for (std::size_t i = 0; i < states->size / sizeof(uint32_t); ++i)
        if (state[i] == XDG_TOPLEVEL_STATE_FULLSCREEN)
            n->configuredFullScreen = true;
}

void toplevelClose(void* data, xdg_toplevel*)
{
    Native* n = self(data);
    // Set even when not armed, since commitNext() checks it and makes no further commit. Only the
    // report depends on armed.
    n->closed = true;
    if (n->armed)
        n->lose(WaylandPresenter::kClosed);
}

void toplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void toplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}

const xdg_toplevel_listener kToplevelListener = {toplevelConfigure, toplevelClose, toplevelBounds,
                                                 toplevelCapabilities};

// ---- The seat

void keyboardKeymap(void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t)
{
    ::close(fd); // the run's keys are known by their codes
}

// Posted through lose() like the losses, although it is good news: kKeyboardBack shares their
// channel so that the receiver sees leave and return in order. Focus gained before arming is only
// noted in keyboardFocus.
void keyboardEnter(void* data, wl_keyboard*, uint32_t, wl_surface* surface, wl_array*)
{
    Native* n = self(data);
    if (surface != n->surface)
        return;
    n->keyboardFocus = true;
    if (n->armed)
        n->lose(WaylandPresenter::kKeyboardBack);
}

void keyboardLeave(void* data, wl_keyboard*, uint32_t, wl_surface* surface)
{
    Native* n = self(data);
    if (surface != n->surface)
        return;
    n->keyboardFocus = false;
    if (n->armed)
        n->lose(WaylandPresenter::kKeyboardLeft);
}

void keyboardKey(void* data, wl_keyboard*, uint32_t, uint32_t time, uint32_t key, uint32_t state)
{
    self(data)->key(time, key, state);
}

void keyboardModifiers(void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t, uint32_t, uint32_t)
{
    // Only the modifiers held down are kept. Latched and locked ones, such as Caps Lock, and the
    // layout group are dropped, so they do not alter the modifiers reported with a key.
    self(data)->modifiers = depressed;
}

void keyboardRepeat(void*, wl_keyboard*, int32_t, int32_t) {}

const wl_keyboard_listener kKeyboardListener = {keyboardKeymap, keyboardEnter,     keyboardLeave,
                                                keyboardKey,    keyboardModifiers, keyboardRepeat};

// The protocol sends this just before the key event it belongs to. The value waits in pendingKeyNs
// until Native::key() takes it, which clears the flag for releases and unknown keys too, so a
// stamp cannot pass to a later key. For example, secHi 0, secLo 5 and nsec 250000000 give
// 5250000000 ns, read there as 5250 ms.
void keyTimestamp(void* data, zwp_input_timestamps_v1*, uint32_t secHi, uint32_t secLo, uint32_t nsec)
{
    Native* n = self(data);
    n->pendingKeyNs = ((static_cast<std::uint64_t>(secHi) << 32 | secLo) * 1000000000ull) + nsec;
    n->keyNsPending = true;
}

const zwp_input_timestamps_v1_listener kKeyTimesListener = {keyTimestamp};

void pointerEnter(void* data, wl_pointer* pointer, uint32_t serial, wl_surface*, wl_fixed_t, wl_fixed_t)
{
    (void)data;
    // The cursor is undefined after each enter, so it has to be hidden again every time, with the
    // serial of that very enter; the compositor ignores a request with an older one.
    wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0); // no pointer over the run
}

void pointerLeave(void*, wl_pointer*, uint32_t, wl_surface*) {}
void pointerMotion(void*, wl_pointer*, uint32_t, wl_fixed_t, wl_fixed_t) {}

void pointerButton(void* data, wl_pointer*, uint32_t, uint32_t time, uint32_t button, uint32_t state)
{
    self(data)->button(time, button, state);
}

void pointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
void pointerFrame(void*, wl_pointer*) {}
void pointerAxisSource(void*, wl_pointer*, uint32_t) {}
void pointerAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void pointerAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}

// The last two entries have the same signature and share one function. The seat is bound at
// version 5 at most, below the version that sends the last of them.
const wl_pointer_listener kPointerListener = {
    pointerEnter, pointerLeave,      pointerMotion,   pointerButton,       pointerAxis,
    pointerFrame, pointerAxisSource, pointerAxisStop, pointerAxisDiscrete, pointerAxisDiscrete};

// The event comes again whenever a device is added or removed, so the null checks keep a second
// keyboard or pointer from being made. If the timestamps manager has not been announced yet, the
// keyboard starts without keyTimes and connect() adds it later.
void seatCapabilities(void* data, wl_seat* seat, uint32_t caps)
{
    Native* n = self(data);
    if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) && !n->keyboard) {
        n->keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(n->keyboard, &kKeyboardListener, n);
        if (n->inputTimes) {
            n->keyTimes = zwp_input_timestamps_manager_v1_get_keyboard_timestamps(n->inputTimes, n->keyboard);
            zwp_input_timestamps_v1_add_listener(n->keyTimes, &kKeyTimesListener, n);
        }
    }
    if ((caps & WL_SEAT_CAPABILITY_POINTER) && !n->pointer) {
        n->pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(n->pointer, &kPointerListener, n);
    }
}

void seatName(void*, wl_seat*, const char*) {}

const wl_seat_listener kSeatListener = {seatCapabilities, seatName};

// ---- The registry

template <typename T>
T* bind(wl_registry* registry, uint32_t name, const wl_interface* interface, uint32_t offered,
        uint32_t wanted)
{
    // Asking for more than the compositor offers is a protocol error that ends the connection, and
    // binding above the wanted version could bring events the listeners here were not written for.
    // An output offered at 4 and wanted at 2 is bound at 2.
    return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

void registryGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    Native* n = self(data);
    const std::string_view i(interface);
    if (i == wl_compositor_interface.name) {
        // Version 4 is the first with wl_surface_damage_buffer, which makeBuffers() and
        // commitNext() use.
        n->compositor = bind<wl_compositor>(registry, name, &wl_compositor_interface, version, 4);
    } else if (i == wl_subcompositor_interface.name) {
        n->subcompositor = bind<wl_subcompositor>(registry, name, &wl_subcompositor_interface, version, 1);
    } else if (i == wl_shm_interface.name) {
        n->shm = bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
    } else if (i == xdg_wm_base_interface.name) {
        n->wmBase = bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, 1);
        xdg_wm_base_add_listener(n->wmBase, &kWmListener, n);
    } else if (i == wp_presentation_interface.name) {
        n->presentation = bind<wp_presentation>(registry, name, &wp_presentation_interface, version, 1);
        wp_presentation_add_listener(n->presentation, &kPresentationListener, n);
    } else if (i == zwp_input_timestamps_manager_v1_interface.name) {
        n->inputTimes = bind<zwp_input_timestamps_manager_v1>(
            registry, name, &zwp_input_timestamps_manager_v1_interface, version, 1);
    } else if (i == wl_seat_interface.name && !n->seat) {
        // Only the first seat is taken, while outputs are all collected because the run's screen
        // may be on any of them.
        n->seat = bind<wl_seat>(registry, name, &wl_seat_interface, version, 5);
        wl_seat_add_listener(n->seat, &kSeatListener, n);
    } else if (i == wl_output_interface.name) {
        Native::Output o;
        o.output = bind<wl_output>(registry, name, &wl_output_interface, version, 2);
        n->outputs.push_back(o);
        wl_output_add_listener(o.output, &kOutputListener, n);
    }
}

void registryRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {registryGlobal, registryRemove};

} // namespace

// Runs the connection during setup, on the calling thread. True means that done held; false means
// that the time ran out or the connection failed. With an empty done it handles events for the
// whole time and then returns false. The condition is tested before waiting, so one that already
// holds costs no wait.
bool Native::dispatchFor(int timeoutMs, const std::function<bool()>& done)
{
    const double deadline = clockNowMs(CLOCK_MONOTONIC) + timeoutMs;
    while (!(done && done())) {
        const double left = deadline - clockNowMs(CLOCK_MONOTONIC);
        if (left <= 0)
            return false;
        // libwayland refuses to prepare a read while events are still queued, so these are
        // dispatched first. Once prepared, the read must be either carried out or cancelled, as
        // both branches below do; otherwise another reader of the display would block.
        while (wl_display_prepare_read(display) != 0)
            wl_display_dispatch_pending(display);
        wl_display_flush(display);
        pollfd fd{wl_display_get_fd(display), POLLIN, 0};
        // Waits in slices of at most 51 ms. The added millisecond makes up for the fraction cut
        // off: with 0.4 ms left the timeout is 1, where 0 would make the loop spin until the
        // deadline.
        const int ready = ::poll(&fd, 1, static_cast<int>(std::min(left, 50.0)) + 1);
        if (ready > 0) {
            if (wl_display_read_events(display) < 0)
                return false;
        } else {
            wl_display_cancel_read(display);
        }
        if (wl_display_dispatch_pending(display) < 0)
            return false;
        if (done && done())
            return true;
    }
    return true;
}

// The compositor handles requests in order, so when the sync callback fires, the events caused by
// earlier requests have been dispatched as well.
bool Native::roundtrip(int timeoutMs)
{
    bool done = false;
    wl_callback* callback = wl_display_sync(display);
    // Static because libwayland keeps the pointer: a callback not answered in time outlives this
    // call, and its listener must still exist. The null test on data covers the same late answer.
    static const wl_callback_listener listener = {[](void* data, wl_callback* cb, uint32_t) {
        if (data)
            *static_cast<bool*>(data) = true;
        wl_callback_destroy(cb);
    }};
    wl_callback_add_listener(callback, &listener, &done);
    const bool ok = dispatchFor(timeoutMs, [&done] { return done; });
    if (!done)
        wl_callback_set_user_data(callback, nullptr); // never answered: the flag goes out of scope
    return ok && done;
}

// Fills missing only when the globals could be examined. If there is no compositor or a round trip
// fails, it returns false and leaves the string as it was, which lets the caller tell the two
// cases apart.
bool Native::connect(QString* missing)
{
    display = wl_display_connect(nullptr);
    if (!display)
        return false;
    registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, this);
    // The globals, then what they say of themselves (outputs, the clock), then the seat's devices.
    if (!roundtrip(2000) || !roundtrip(2000))
        return false;
    // The input-timestamps global may have come after the seat's keyboard.
    if (keyboard && inputTimes && !keyTimes) {
        keyTimes = zwp_input_timestamps_manager_v1_get_keyboard_timestamps(inputTimes, keyboard);
        zwp_input_timestamps_v1_add_listener(keyTimes, &kKeyTimesListener, this);
    }
    // Only what a run cannot do without is listed. The pointer and the input timestamps are
    // optional: without the latter, Native::key() falls back on the key event's millisecond stamp.
    QStringList absent;
    if (!compositor)
        absent << QStringLiteral("wl_compositor");
    if (!subcompositor)
        absent << QStringLiteral("wl_subcompositor");
    if (!shm)
        absent << QStringLiteral("wl_shm");
    if (!wmBase)
        absent << QStringLiteral("xdg_wm_base");
    if (!presentation || !clockKnown)
        absent << QStringLiteral("wp_presentation");
    if (!keyboard)
        absent << QStringLiteral("wl_keyboard");
    *missing = absent.join(QLatin1String(", "));
    return absent.isEmpty();
}

QString Native::offered() const
{
    QStringList names;
    const std::pair<const void*, const char*> globals[] = {{compositor, "wl_compositor"},
                                                           {subcompositor, "wl_subcompositor"},
                                                           {shm, "wl_shm"},
                                                           {wmBase, "xdg_wm_base"},
                                                           {presentation, "wp_presentation"},
                                                           {inputTimes, "zwp_input_timestamps_manager_v1"},
                                                           {seat, "wl_seat"}};
    for (const auto& [object, name] : globals)
        if (object)
            names << QLatin1String(name);
    return names.join(QLatin1Char(' '));
}

bool Native::makeSurface(const QRect& screen, QString* detail)
{
    // The output the run's screen is on: XWayland's screen lies where the compositor's outputs are.
    wl_output* on = nullptr;
    // If no output contains the centre of the screen, on stays null and the compositor chooses the
    // output for full screen itself.
    for (const Output& o : outputs)
        if (o.geometry.contains(screen.center())) {
            on = o.output;
            // The buffers hold one pixel per pixel of the window and no buffer scale is set, so on
            // a scaled output the compositor would resize the pictures.
            if (o.scale != 1) {
                *detail = QStringLiteral("output scale %1").arg(o.scale);
                return false;
            }
            // The rate is in thousandths of a hertz: 60000 gives 16.67 ms. It serves until
            // presentation feedback brings a period of its own, which replaces it in presented().
            if (o.refreshMilliHz > 0)
                announcedPeriodMs = 1e6 / o.refreshMilliHz;
        }
    surface = wl_compositor_create_surface(compositor);
    xdgSurface = xdg_wm_base_get_xdg_surface(wmBase, surface);
    xdg_surface_add_listener(xdgSurface, &kSurfaceListener, this);
    toplevel = xdg_surface_get_toplevel(xdgSurface);
    xdg_toplevel_add_listener(toplevel, &kToplevelListener, this);
    xdg_toplevel_set_title(toplevel, "owlwatch");
    xdg_toplevel_set_app_id(toplevel, "owlwatch");
    xdg_toplevel_set_fullscreen(toplevel, on);
    // This commit carries no buffer on purpose: xdg-shell forbids attaching one before the first
    // configure has been acknowledged, and this commit is what asks for that configure.
    wl_surface_commit(surface);
    dispatchFor(2000, [this] { return fullScreen; });
    if (!fullScreen) {
        *detail = QStringLiteral("not given full screen");
        return false;
    }
    // A width of 0 means that the compositor leaves the size to the client, which is accepted. Any
    // other size must match exactly, or the cells would not lie where they were planned.
    if (configuredWidth != 0 && (configuredWidth != size.width() || configuredHeight != size.height())) {
        *detail = QStringLiteral("%1x%2 for a %3x%4 screen")
                      .arg(configuredWidth)
                      .arg(configuredHeight)
                      .arg(size.width())
                      .arg(size.height());
        return false;
    }
    return true;
}

namespace {

// Clears only busy; the frame's state is changed by commitNext(). Both fields are shared between
// threads, hence the lock, and the notification follows its release so that a woken thread can
// take it at once.
void frameReleased(void* data, wl_buffer*)
{
    auto* frame = static_cast<Native::Frame*>(data);
    {
        std::lock_guard<std::mutex> hold(frame->owner->lock);
        frame->busy = false;
    }
    frame->owner->frameFreed.notify_all();
}

const wl_buffer_listener kFrameListener = {frameReleased};

} // namespace

void copyImage(const QImage& image, std::uint8_t* to, const QRect& from)
{
    // QImage's RGB32 is wl_shm's XRGB8888 on a little-endian machine, row by row.
    const QImage rgb =
        image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    const int rowBytes = from.width() * 4;
    for (int y = 0; y < from.height(); ++y)
        std::memcpy(to + static_cast<std::size_t>(y) * rowBytes,
                    rgb.constScanLine(from.y() + y) + from.x() * 4, static_cast<std::size_t>(rowBytes));
}

bool Native::makeBuffers(const std::vector<QRect>& cellRects, const std::array<QImage, kLayers>& layers)
{
    // One pool holds the full frames first and then the cell pictures. A 1920x1080 frame takes
    // 8294400 bytes. Room is counted for all layers of a cell, even those skipped below for want
    // of an image, so the running offset cannot pass the end.
    const std::size_t frameBytes = static_cast<std::size_t>(size.width()) * size.height() * 4;
    std::size_t cellBytes = 0;
    for (const QRect& r : cellRects)
        cellBytes += static_cast<std::size_t>(r.width()) * r.height() * 4 * kLayers;
    poolBytes = frameBytes * frames.size() + cellBytes;
    const int fd = memfd_create("owlwatch-cells", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(poolBytes)) != 0) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    pool = mmap(nullptr, poolBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pool == MAP_FAILED) {
        // MAP_FAILED is not null, and the destructor unmaps whatever is not null.
        pool = nullptr;
        ::close(fd);
        return false;
    }
    // libwayland duplicates the descriptor for sending and the mapping keeps the memory alive, so
    // ours can be closed right away.
    shmPool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(poolBytes));
    ::close(fd);
    auto* base = static_cast<std::uint8_t*>(pool);
    std::size_t at = 0;
    // Without a layer 0 of the window's size the frames keep the zeros of the new memory, which is
    // black in XRGB8888.
    const QImage blank = layers[0].isNull() ? QImage() : layers[0].convertToFormat(QImage::Format_RGB32);
    for (Frame& f : frames) {
        f.owner = this;
        f.pixels = base + at;
        f.buffer = wl_shm_pool_create_buffer(shmPool, static_cast<int32_t>(at), size.width(), size.height(),
                                             size.width() * 4, WL_SHM_FORMAT_XRGB8888);
        wl_buffer_add_listener(f.buffer, &kFrameListener, &f);
        if (!blank.isNull() && blank.size() == size)
            copyImage(blank, f.pixels, QRect(QPoint(0, 0), size));
        at += frameBytes;
    }
    // An entry is made even for an empty rectangle, so that a request's position indexes cells
    // directly.
    for (const QRect& r : cellRects) {
        CellSurface cell;
        cell.surface = wl_compositor_create_surface(compositor);
        cell.sub = wl_subcompositor_get_subsurface(subcompositor, cell.surface, surface);
        wl_subsurface_set_position(cell.sub, r.x(), r.y());
        // In sync mode a cell's commit is held until the run's surface is committed. Picture and
        // background thus change in the same frame, the one whose feedback times the onset.
        wl_subsurface_set_sync(cell.sub);
        // A cell takes no input: keys and buttons belong to the run's surface underneath.
        wl_region* none = wl_compositor_create_region(compositor);
        wl_surface_set_input_region(cell.surface, none);
        wl_region_destroy(none);
        for (int layer = 0; layer < kLayers; ++layer) {
            const QImage& image = layers[static_cast<std::size_t>(layer)];
            // The buffer stays null, which showCell in commitNext() takes as nothing to draw.
            if (r.isEmpty() || image.isNull())
                continue;
            copyImage(image, base + at, r);
            cell.buffers[static_cast<std::size_t>(layer)] =
                wl_shm_pool_create_buffer(shmPool, static_cast<int32_t>(at), r.width(), r.height(),
                                          r.width() * 4, WL_SHM_FORMAT_XRGB8888);
            at += static_cast<std::size_t>(r.width()) * r.height() * 4;
        }
        cells.push_back(cell);
    }
    // The first picture: the blank screen, in place before the run's first frames are counted.
    frames[0].state = Frame::Attached;
    frames[0].busy = true;
    // Attached but not committed here: the picture goes out with the next commit of the run's
    // surface.
    wl_surface_attach(surface, frames[0].buffer, 0, 0);
    wl_surface_damage_buffer(surface, 0, 0, size.width(), size.height());
    // Layer 0 is what an erase puts into a cell, so a run without it in the first cell is refused.
    return !cells.empty() && cells[0].buffers[0] != nullptr;
}

// Each handle is tested because setup may have stopped at any step. The thread in run() must have
// ended before this, as it uses the display and both descriptors. Roles go before their surfaces,
// and the toplevel before its xdg_surface, as the protocols demand.
Native::~Native()
{
    for (CellSurface& c : cells) {
        for (wl_buffer* b : c.buffers)
            if (b)
                wl_buffer_destroy(b);
        if (c.sub)
            wl_subsurface_destroy(c.sub);
        if (c.surface)
            wl_surface_destroy(c.surface);
    }
    for (Frame& f : frames)
        if (f.buffer)
            wl_buffer_destroy(f.buffer);
    if (shmPool)
        wl_shm_pool_destroy(shmPool);
    if (toplevel)
        xdg_toplevel_destroy(toplevel);
    if (xdgSurface)
        xdg_surface_destroy(xdgSurface);
    if (surface)
        wl_surface_destroy(surface);
    // The client's side of the globals; the compositor frees its own with the connection.
    for (void* proxy :
         {static_cast<void*>(keyTimes), static_cast<void*>(keyboard), static_cast<void*>(pointer),
          static_cast<void*>(inputTimes), static_cast<void*>(presentation), static_cast<void*>(wmBase),
          static_cast<void*>(seat), static_cast<void*>(shm), static_cast<void*>(subcompositor),
          static_cast<void*>(compositor), static_cast<void*>(registry)})
        if (proxy)
            wl_proxy_destroy(static_cast<wl_proxy*>(proxy));
    for (Output& o : outputs)
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(o.output));
    if (display) {
        wl_display_flush(display);
        wl_display_disconnect(display); // the compositor frees whatever is left
    }
    // Unmapped after the buffers and the connection are gone, so nothing on the client's side
    // refers to the pixels any more.
    if (pool)
        munmap(pool, poolBytes);
    if (wakeFd >= 0)
        ::close(wakeFd);
    if (stopFd >= 0)
        ::close(stopFd);
}

} // namespace owl
