/*
 * Watches the stimulus window during a run and emits lost once when it is closed, hidden or
 * covered for too long. Qt events arrive through eventFilter and X11 events through
 * nativeEventFilter; both lead to report, which disarms the guard before emitting. Covering alone
 * gets a grace period, run by m_coverTimer, in which the window is raised again. Visibility events
 * come only after watchVisibility has asked the X server for them.
 */
#include "stimulus/run_guard.h"

#include "settings/task_conditions.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace owl {

namespace {

xcb_connection_t* x11Connection()
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace

RunGuard::RunGuard(QWidget& window, int graceMs, QObject* parent) : QObject(parent), m_window(&window)
{
    m_coverTimer.setSingleShot(true);
    // At least 1 ms, since a zero timer would fire on the next pass of the event loop and leave
    // the raise no time to work.
    m_coverTimer.setInterval(std::max(1, graceMs));
    connect(&m_coverTimer, &QTimer::timeout, this, [this] { report(WindowLoss::Covered); });
    // The application's filter sees the window's own events too, before anything else does.
    qApp->installEventFilter(this);
    qApp->installNativeEventFilter(this);
    // A window already on screen sends no new Show event, so the watch has to start here.
    if (window.isVisible())
        watchVisibility();
}

RunGuard::~RunGuard()
{
    // qApp is null once the application object is gone, and there is then nothing to remove the
    // filters from.
    if (qApp) {
        qApp->removeNativeEventFilter(this);
        qApp->removeEventFilter(this);
    }
}

int RunGuard::graceFor(const TaskConditions& c)
{
    const long long interval = std::max(0, c.TargetInterval);
    // One exposure plus one blank stretched by half the jitter percentage: 1500 + 4000 + 4000 * 25
    // / 200 = 6000 ms with the default conditions. Negative values count as 0, and the limit of 24
    // hours keeps the result within int.
    const long long longest = static_cast<long long>(std::max(0, c.TargetAppear)) + interval +
                              interval * std::max(0, c.TargetRandom) / 200;
    return static_cast<int>(std::clamp<long long>(longest, 1, 24 * 3600 * 1000LL));
}

void RunGuard::disarm()
{
    m_armed = false;
    m_coverTimer.stop();
}

void RunGuard::report(WindowLoss why)
{
    if (!m_armed)
        return;
    // Disarming first means a slot that closes or hides the window neither triggers a second
    // report nor has its close refused by eventFilter.
    disarm();
    Q_EMIT lost(why);
}

void RunGuard::closeRequested()
{
    report(WindowLoss::Closed);
}

void RunGuard::hidden()
{
    // Nothing is lost if the window has not been shown yet. Hide, minimise and unmap can all
    // report the same event; the first one disarms the guard and the rest are dropped.
    if (m_mapped)
        report(WindowLoss::Hidden);
}

void RunGuard::setObscured(bool obscured)
{
    if (!m_armed)
        return;
    if (!obscured) {
        m_coverTimer.stop();
        return;
    }
    // Often one of our own windows or a window that gives way: try to come back on top first.
    if (m_window)
        m_window->raise();
    // A running timer is left alone, so further notices of being covered do not extend the grace
    // period; only becoming fully visible stops it.
    if (!m_coverTimer.isActive())
        m_coverTimer.start();
}

void RunGuard::otherWindowShown()
{
    if (!m_armed || !m_window)
        return;
    // After the other window's own show has been handled, so the raise is the last word.
    QMetaObject::invokeMethod(
        m_window.data(),
        [window = m_window] {
            if (window) {
                window->raise();
                window->activateWindow();
            }
        },
        Qt::QueuedConnection);
}

void RunGuard::watchVisibility()
{
    // Set before the early returns, so hiding is still noticed when there is no X11 connection.
    m_mapped = true;
    if (m_windowId != 0 || !m_window)
        return;
    xcb_connection_t* c = x11Connection();
    if (!c)
        return;
    m_windowId = static_cast<std::uint32_t>(m_window->winId());
    // Add visibility changes to what the window already asks for, without taking anything away.
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, m_windowId), nullptr);
    if (!attributes)
        return;
    // Setting the event mask replaces this client's whole mask; without the bits already there, Qt
    // would stop receiving its own events for the window.
    const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE;
    std::free(attributes);
    xcb_change_window_attributes(c, m_windowId, XCB_CW_EVENT_MASK, &mask);
    // xcb buffers requests, so without the flush this one could wait until something else is sent.
    xcb_flush(c);
}

bool RunGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_armed || !m_window)
        return false;
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Close:
            // Closing would only hide the window and leave the run going on unseen.
            event->ignore();
            closeRequested();
            // Returning true keeps the event from the window altogether.
            return true;
        case QEvent::Show:
            watchVisibility();
            break;
        case QEvent::Hide:
            hidden();
            break;
        case QEvent::WindowStateChange:
            if (m_window->isMinimized())
                hidden();
            break;
        default:
            break;
        }
        return false;
    }
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // Child widgets get Show events too; only top-level ones can cover the window.
        if (widget->isWindow() && widget != m_window && !m_window->isAncestorOf(widget))
            otherWindowShown();
    }
    return false;
}

bool RunGuard::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (!m_armed || m_windowId == 0 || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client with SendEvent; masking it lets both kinds
    // match.
    switch (event->response_type & 0x7f) {
    case XCB_VISIBILITY_NOTIFY: {
        const auto* v = reinterpret_cast<const xcb_visibility_notify_event_t*>(event);
        // The connection carries events for other windows as well, so the id must match. Partly
        // and fully covered are treated alike.
        if (v->window == m_windowId)
            setObscured(v->state != XCB_VISIBILITY_UNOBSCURED);
        break;
    }
    case XCB_UNMAP_NOTIFY: {
        const auto* u = reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
        if (u->window == m_windowId)
            hidden();
        break;
    }
    default:
        break;
    }
    // False passes the event on, so Qt still handles it as usual.
    return false;
}

} // namespace owl
