/*
 * Tries the ways of showing the manual in order, and the returned Result names the one that
 * worked. The PDF goes to the desktop only after the registration check, and a failure on that
 * path falls through to the built-in browser, which is reused while it stays open.
 */
#include "app/manual_opener.h"

#include "dialogs/manual_browser.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <QWidget>

namespace owl {

namespace {

std::function<bool()>& viewerCheck()
{
    // Empty until a test sets it; an empty std::function tests false, so the real query runs.
    static std::function<bool()> check;
    return check;
}

} // namespace

bool ManualOpener::pdfViewerRegistered()
{
    if (viewerCheck())
        return viewerCheck()();
    // xdg-open reports a missing viewer only after it has been started, and the desktop's opener
    // says nothing: the registration is asked for before.
    QProcess query;
    query.start(QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("application/pdf")});
    // Blocks for up to three seconds; an xdg-mime that cannot be started also lands here and
    // counts as no viewer.
    if (!query.waitForFinished(3000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) {
        query.kill();
        return false;
    }
    // A clean exit is not enough: blank output names no default program.
    return !query.readAllStandardOutput().trimmed().isEmpty();
}

ManualBrowser* ManualOpener::browser() const
{
    return m_browser;
}

void ManualOpener::setViewerCheckForTests(std::function<bool()> check)
{
    viewerCheck() = std::move(check);
}

ManualOpener::Result ManualOpener::open(const QString& pdf, const QString& source)
{
    // The cheap file test comes first, so no process is started for an absent PDF.
    if (!pdf.isEmpty() && QFileInfo(pdf).isFile() && pdfViewerRegistered() &&
        QDesktopServices::openUrl(QUrl::fromLocalFile(pdf)))
        return Result::Viewer;
    if (source.isEmpty() || !QFileInfo(source).isFile())
        return Result::Missing;
    if (!m_browser) {
        m_browser = new ManualBrowser(m_owner);
        // Closing deletes the browser and the QPointer turns null, so the next call builds a fresh
        // one.
        m_browser->setAttribute(Qt::WA_DeleteOnClose);
    }
    if (!m_browser->load(source))
        return Result::Missing;
    m_browser->show();
    m_browser->raise();
    m_browser->activateWindow();
    return Result::InProgram;
}

} // namespace owl
