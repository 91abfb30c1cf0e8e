#pragma once

#include "settings/atomic_file.h"

#include <QRect>

#include <string>
#include <string_view>

class QWidget;

namespace owl {

class ProfileFile;

// The main window's placement, kept as keys of a section of the settings file (WindowLeft, WindowTop,
// WindowWidth, WindowHeight: the client area in screen pixels of the normal, not maximised, window;
// WindowMaximized: 0 or 1). A minimised window is stored as a normal one.
class WindowPlacement {
public:
    static constexpr const char* kSection = "INITIAL";
    static constexpr int kMinWidth = 320;
    static constexpr int kMinHeight = 240;
    // At least this much of a restored window must lie on a screen, so it can be grabbed and moved.
    static constexpr int kMinVisible = 64;

    struct Stored {
        QRect geometry;
        bool maximized = false;
    };

    // The stored placement, or an invalid geometry when a key is missing or the values cannot be a
    // window on one of the screens (a screen since removed, a damaged file).
    static Stored read(const ProfileFile& file, std::string_view section = kSection);
    static void write(const QWidget& window, ProfileFile& file, std::string_view section = kSection);

    // Applies the stored placement to the window before it is shown; returns false, leaving the window
    // as it is, when nothing usable is stored. The size is cut to the screen it lands on.
    static bool restore(QWidget& window, const ProfileFile& file, std::string_view section = kSection);
    static bool restore(QWidget& window, const std::string& settingsPath,
                        std::string_view section = kSection);
    // Reads the settings file as it is on disk, sets the keys and replaces the file atomically, so
    // every other key and line stays as it was. A file that cannot be read is not written.
    static WriteResult save(const QWidget& window, const std::string& settingsPath,
                            std::string_view section = kSection);

    // True when the rectangle is large enough and enough of it lies on one of the screens.
    static bool usable(const QRect& geometry);

    // The window's outer rectangle (frame included) cut to the size of the area and moved into it.
    static QRect fitFrame(const QRect& frame, const QRect& area);
    // Puts the window's frame at `outer`, as far as the frame is known yet, then fits it to its screen.
    static void placeOuter(QWidget& window, const QRect& outer);
    // Cuts and moves a normal (not maximised, not full-screen) window so that all of it, frame
    // included, lies on the available area of the screen it is on: a placement saved on a larger
    // screen never leaves a title bar or a status line off this one. Returns true when it moved.
    static bool fitToScreen(QWidget& window);
};

} // namespace owl
