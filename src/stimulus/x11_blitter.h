#pragma once

#include <QImage>
#include <QRect>

#include <array>
#include <cstdint>

class QWidget;

namespace owl {

// Draws figures on an X display by a copy inside the server: each figure's layer (the whole window
// with every cell showing that figure) is uploaded once before the run, so a presentation sends no
// pixels at all and reaches the screen in a fraction of the time a client-side paint takes.
// Not ready on other platforms, when the server refuses, or once the server has not answered in time;
// the caller then paints as usual.
class X11Blitter {
public:
    static constexpr int kLayers = 3;

    X11Blitter() = default;
    ~X11Blitter();
    X11Blitter(const X11Blitter&) = delete;
    X11Blitter& operator=(const X11Blitter&) = delete;

    // Uploads the layers for the window (which must be shown). Null layers are skipped.
    bool prepare(const QWidget& window, const std::array<QImage, kLayers>& layers);
    bool ready(int layer) const;
    // Copies the rectangle of a layer onto the window and waits until the server has done it (a short
    // time at most: then the blitter is no longer ready).
    void copyAndSync(int layer, const QRect& rect);
    // Waits until the server has handled every request Qt has sent so far; false when it has not
    // answered in a quarter of a second (or there is no X display).
    static bool sync();

private:
    void release();

    void* m_connection = nullptr; // xcb_connection_t of its own, kept opaque to keep xcb out of the header
    std::uint32_t m_window = 0;
    std::uint32_t m_gc = 0;
    std::array<std::uint32_t, kLayers> m_pixmaps{};
};

} // namespace owl
