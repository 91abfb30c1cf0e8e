/*
 * Keeps up to three window-sized images as pixmaps in the X server and copies rectangles of them
 * onto the window. prepare() must succeed before copyAndSync() draws anything; ready() tells
 * whether a given layer can be used. The requests go over Qt's own X connection, which is
 * borrowed: release() frees the pixmaps and the graphics context but leaves the connection open,
 * so it has to run while Qt still has it.
 */
#include "stimulus/x11_blitter.h"

#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace owl {

namespace {

// Null when there is no application object or Qt isn't running on X11, which is how the other
// platforms drop out.
xcb_connection_t* x11Connection()
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace

X11Blitter::~X11Blitter()
{
    release();
}

// Does nothing when nothing was prepared, and clears every handle, so it can be called repeatedly.
void X11Blitter::release()
{
    auto* c = static_cast<xcb_connection_t*>(m_connection);
    if (!c)
        return;
    for (std::uint32_t& pixmap : m_pixmaps) {
        if (pixmap)
            xcb_free_pixmap(c, pixmap);
        pixmap = 0;
    }
    if (m_gc)
        xcb_free_gc(c, m_gc);
    m_gc = 0;
    // xcb only buffers requests; the flush sends the frees now instead of with some later request.
    xcb_flush(c);
    m_connection = nullptr;
}

// The server handles one connection's requests in order, so the reply to this trivial query proves
// that the earlier ones are done.
void X11Blitter::sync()
{
    if (xcb_connection_t* c = x11Connection())
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// Starts by dropping the previous layers, so it can be called again for a new size. A false return
// leaves m_connection null and ready() false for every layer.
bool X11Blitter::prepare(const QWidget& window, const std::array<QImage, kLayers>& layers)
{
    release();
    xcb_connection_t* c = x11Connection();
    if (!c || !window.isVisible())
        return false;
    const auto id = static_cast<xcb_window_t>(window.winId());
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
    if (!geometry)
        return false;
    const std::uint8_t depth = geometry->depth;
    std::free(geometry);
    // The layers are 32-bit pixels; a window of another depth is painted the usual way.
    if (depth != 24 && depth != 32)
        return false;
    m_connection = c;
    m_window = id;
    m_gc = xcb_generate_id(c);
    // With graphics exposures on, copies would put extra events into the queue that Qt reads.
    const std::uint32_t noExposures = 0;
    xcb_create_gc(c, m_gc, id, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);

    // Requests are kept well under the server's limit by sending a band of rows at a time.
    const std::uint32_t maxBytes =
        std::max<std::uint32_t>(64 * 1024, xcb_get_maximum_request_length(c) * 4 / 2);
    for (int i = 0; i < kLayers; ++i) {
        const QImage& source = layers[static_cast<std::size_t>(i)];
        // The layer's handle stays 0 and ready() reports false for it, while the others remain
        // usable.
        if (source.isNull())
            continue;
        // RGB32 has four bytes per pixel and no padding between rows, which is the layout sent
        // below.
        const QImage image = source.convertToFormat(QImage::Format_RGB32);
        const std::uint32_t pixmap = xcb_generate_id(c);
        xcb_create_pixmap(c, depth, pixmap, id, static_cast<std::uint16_t>(image.width()),
                          static_cast<std::uint16_t>(image.height()));
        const int rowBytes = static_cast<int>(image.bytesPerLine());
        // At 1920 pixels a row takes 7680 bytes, so a 65536-byte limit gives bands of 8 rows. The
        // minimum of 1 keeps the loop moving when one row exceeds the limit.
        const int rowsPerBand = std::max(1, static_cast<int>(maxBytes) / rowBytes);
        for (int y = 0; y < image.height(); y += rowsPerBand) {
            const int rows = std::min(rowsPerBand, image.height() - y);
            xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, m_gc,
                          static_cast<std::uint16_t>(image.width()), static_cast<std::uint16_t>(rows), 0,
                          static_cast<std::int16_t>(y), 0, depth, static_cast<std::uint32_t>(rows * rowBytes),
                          image.constScanLine(y));
        }
        m_pixmaps[static_cast<std::size_t>(i)] = pixmap;
    }
    // Waits for the uploads here, so the first copy of the run doesn't queue behind them.
    sync();
    return true;
}

bool X11Blitter::ready(int layer) const
{
    return m_connection && layer >= 0 && layer < kLayers && m_pixmaps[static_cast<std::size_t>(layer)] != 0;
}

// Source and destination use the same coordinates because a layer is laid out like the whole
// window. An unready layer or empty rectangle is ignored without a sign to the caller.
void X11Blitter::copyAndSync(int layer, const QRect& rect)
{
    if (!ready(layer) || rect.isEmpty())
        return;
    auto* c = static_cast<xcb_connection_t*>(m_connection);
    const auto x = static_cast<std::int16_t>(rect.x());
    const auto y = static_cast<std::int16_t>(rect.y());
    xcb_copy_area(c, m_pixmaps[static_cast<std::size_t>(layer)], m_window, m_gc, x, y, x, y,
                  static_cast<std::uint16_t>(rect.width()), static_cast<std::uint16_t>(rect.height()));
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

} // namespace owl
