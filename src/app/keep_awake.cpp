/*
 * Holds off screen blanking in two independent ways: an inhibition taken over D-Bus and known by
 * its cookie, and a reset of the X server's idle timer. The constructor asks for the inhibition at
 * once, poke() resets the X timer and counts down to another request while the cookie is 0, and
 * the destructor gives a held cookie back.
 */
#include "app/keep_awake.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

namespace owl {

namespace {
const char* const kService = "org.freedesktop.ScreenSaver";
const char* const kPath = "/org/freedesktop/ScreenSaver";
constexpr int kRetrySeconds = 30;
constexpr int kCallTimeoutMs = 250;
} // namespace

KeepAwake::KeepAwake(QObject* parent) : QObject(parent)
{
    inhibit();
}

KeepAwake::~KeepAwake()
{
    release();
}

void KeepAwake::poke()
{
    // The X server's own screen saver and power saving count from the last input: start them anew.
    if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>(); x11 && x11->connection()) {
        xcb_force_screen_saver(x11->connection(), XCB_SCREEN_SAVER_RESET);
        // xcb only queues the request; without the flush the reset could sit in the buffer.
        xcb_flush(x11->connection());
    }
    if (m_cookie != 0)
        return;
    // Counts pokes, not clock time: after an attempt sets 30, the next 29 pokes return here and
    // the 30th asks again.
    if (--m_secondsToRetry > 0)
        return;
    inhibit();
}

void KeepAwake::inhibit()
{
    // Set before the early returns, so a missing service or a failed call also waits the full
    // count.
    m_secondsToRetry = kRetrySeconds;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() ||
        !bus.interface()->isServiceRegistered(QString::fromLatin1(kService)))
        return;
    QDBusInterface screenSaver(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                               QString::fromLatin1(kService), bus);
    screenSaver.setTimeout(kCallTimeoutMs);
    const QDBusReply<std::uint32_t> reply = screenSaver.call(
        QStringLiteral("Inhibit"), QStringLiteral("owlwatch"), QStringLiteral("検査プログラムの実行中"));
    if (reply.isValid())
        m_cookie = reply.value();
}

void KeepAwake::release()
{
    if (m_cookie == 0)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusInterface screenSaver(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                               QString::fromLatin1(kService), bus);
    screenSaver.setTimeout(kCallTimeoutMs);
    screenSaver.call(QStringLiteral("UnInhibit"), m_cookie);
    m_cookie = 0;
}

} // namespace owl
