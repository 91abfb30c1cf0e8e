/*
 * Stores a window's place in a settings section and brings it back onto the screens present now.
 * The stored rectangle is the client area, while fitting to a screen works on the outer frame, so
 * the frame margins are converted between the two. Restoring runs in a fixed order: read and check
 * the stored place, cut it to the screen, apply it, fit the frame, and maximize last.
 */
#include "wintools/window_placement.h"

#include "settings/profile_file.h"

#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <climits>

namespace owl {

namespace {

constexpr const char* kLeft = "WindowLeft";
constexpr const char* kTop = "WindowTop";
constexpr const char* kWidth = "WindowWidth";
constexpr const char* kHeight = "WindowHeight";
constexpr const char* kMaximized = "WindowMaximized";
// Lies far outside the accepted ranges, so it cannot be confused with a valid coordinate or size.
constexpr std::int64_t kMissing = INT64_MIN;
constexpr std::int64_t kCoordinateLimit = 100000;

// Returns the screen that shows the largest part of the rectangle, or null if none shows any of
// it. On a tie the first screen in the list stays.
QScreen* screenFor(const QRect& geometry)
{
    QScreen* best = nullptr;
    long long bestArea = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect common = screen->availableGeometry() & geometry;
        const long long area = static_cast<long long>(common.width()) * common.height();
        if (area > bestArea) {
            bestArea = area;
            best = screen;
        }
    }
    return best;
}

} // namespace

bool WindowPlacement::usable(const QRect& geometry)
{
    if (geometry.width() < kMinWidth || geometry.height() < kMinHeight)
        return false;
    QScreen* screen = screenFor(geometry);
    if (!screen)
        return false;
    const QRect common = screen->availableGeometry() & geometry;
    // Only the screen with the largest overlap counts; parts visible on two screens are not added
    // together.
    return common.width() >= kMinVisible && common.height() >= kMinVisible;
}

QRect WindowPlacement::fitFrame(const QRect& frame, const QRect& area)
{
    if (!area.isValid())
        return frame;
    // The size is cut first, so the upper limits below cannot fall under the lower ones, which
    // std::clamp requires. In an area 1920 wide starting at 0, a frame 400 wide at x 1800 moves to
    // 1919 + 1 - 400 = 1520.
    const QSize size = frame.size().boundedTo(area.size());
    const int x = std::clamp(frame.x(), area.left(), area.right() + 1 - size.width());
    const int y = std::clamp(frame.y(), area.top(), area.bottom() + 1 - size.height());
    return QRect(QPoint(x, y), size);
}

namespace {

// The thickness of the window's frame on each side, all zero when the outer and client rectangles
// are the same.
QMargins frameMargins(const QWidget& window)
{
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
}

// move() places a top-level window's frame, so a window manager keeps the frame where it is put;
// resize() sizes the client area inside it.
void setFrame(QWidget& window, const QRect& frame)
{
    const QMargins m = frameMargins(window);
    // With side borders of 4 pixels, a frame 800 wide leaves a client width of 792.
    window.resize(frame.width() - m.left() - m.right(), frame.height() - m.top() - m.bottom());
    window.move(frame.topLeft());
}

} // namespace

void WindowPlacement::placeOuter(QWidget& window, const QRect& outer)
{
    // The frame is set first because fitToScreen() chooses the screen from where the window is.
    setFrame(window, outer);
    fitToScreen(window);
}

bool WindowPlacement::fitToScreen(QWidget& window)
{
    // In these states the window does not have its normal size, so it is left alone.
    if (window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return false;
    const QRect frame = window.frameGeometry();
    QScreen* screen = screenFor(frame);
    // A window that lies off every screen is brought to the screen Qt assigns it, or else to the
    // primary one.
    if (!screen)
        screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    const QRect fitted = fitFrame(frame, screen->availableGeometry());
    // The result tells whether the window had to be changed, so a frame that already fits gives
    // false.
    if (fitted == frame)
        return false;
    setFrame(window, fitted);
    return true;
}

WindowPlacement::Stored WindowPlacement::read(const ProfileFile& file, std::string_view section)
{
    Stored stored;
    const auto get = [&](const char* key, std::int64_t min, std::int64_t max) {
        return file.value(section, key) ? file.readInt(section, key, kMissing, min, max) : kMissing;
    };
    const std::int64_t left = get(kLeft, -kCoordinateLimit, kCoordinateLimit);
    const std::int64_t top = get(kTop, -kCoordinateLimit, kCoordinateLimit);
    const std::int64_t width = get(kWidth, 1, kCoordinateLimit);
    const std::int64_t height = get(kHeight, 1, kCoordinateLimit);
    // A place counts only when all four values are there; otherwise the result goes back unfilled
    // and restore() leaves the window as it is.
    if (left == kMissing || top == kMissing || width == kMissing || height == kMissing)
        return stored;
    const QRect geometry(static_cast<int>(left), static_cast<int>(top), static_cast<int>(width),
                         static_cast<int>(height));
    if (!usable(geometry))
        return stored;
    stored.geometry = geometry;
    stored.maximized = file.readInt(section, kMaximized, 0, INT32_MIN, INT32_MAX) != 0;
    return stored;
}

void WindowPlacement::write(const QWidget& window, ProfileFile& file, std::string_view section)
{
    const bool maximized = window.windowState() & Qt::WindowMaximized;
    const bool normal =
        !(window.windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
    // For a maximized, minimized or full-screen window the normal rectangle is stored, so that
    // leaving the maximized state after a restore gives a sensible size.
    QRect geometry = normal ? window.geometry() : window.normalGeometry();
    if (!geometry.isValid())
        geometry = window.geometry();
    file.writeInt(section, kLeft, geometry.x());
    file.writeInt(section, kTop, geometry.y());
    file.writeInt(section, kWidth, geometry.width());
    file.writeInt(section, kHeight, geometry.height());
    file.writeInt(section, kMaximized, maximized ? 1 : 0);
}

bool WindowPlacement::restore(QWidget& window, const ProfileFile& file, std::string_view section)
{
    const Stored stored = read(file, section);
    if (!stored.geometry.isValid())
        return false;
    QRect geometry = stored.geometry;
    if (QScreen* screen = screenFor(geometry)) {
        const QRect area = screen->availableGeometry();
        // This cuts the client area only; fitToScreen() then makes room for the frame around it.
        geometry.setWidth(std::min(geometry.width(), area.width()));
        geometry.setHeight(std::min(geometry.height(), area.height()));
    }
    window.setGeometry(geometry);
    fitToScreen(window);
    // Maximizing comes last because fitToScreen() skips a maximized window, and the rectangle set
    // before it serves as the normal size.
    if (stored.maximized)
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
    return true;
}

bool WindowPlacement::restore(QWidget& window, const std::string& settingsPath, std::string_view section)
{
    ProfileFile file(settingsPath);
    if (!file.load())
        return false;
    return restore(window, file, section);
}

WriteResult WindowPlacement::save(const QWidget& window, const std::string& settingsPath,
                                  std::string_view section)
{
    ProfileFile file(settingsPath);
    // The file is loaded before the new place goes in, and a failed load is returned at once, so
    // save() is not reached.
    if (WriteResult loaded = file.load(); !loaded)
        return loaded;
    write(window, file, section);
    return file.save();
}

} // namespace owl
