/*
 * Shows a Markdown file in a non-modal window, with a note above the text and a close button
 * below. The constructor builds the window without a text; load() then reads the file as UTF-8,
 * tells the browser where relative names start and renders the text, so it can be called again on
 * the same window.
 */
#include "dialogs/manual_browser.h"

#include "wintools/tool_fonts.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace owl {

ManualBrowser::ManualBrowser(QWidget* parent)
    : QDialog(parent), m_note(new QLabel(this)), m_browser(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("manual"));
    setWindowTitle(QStringLiteral("使用説明書（みみずく）"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinMaxButtonsHint);
    setModal(false);
    m_note->setText(
        QStringLiteral("PDF を表示するプログラムが見つからないため、使用説明書をこの画面で表示しています。"));
    m_note->setWordWrap(true);
    m_browser->setOpenExternalLinks(true);
    QFont body = ToolFonts::font(ToolFonts::kFontSmall);
    body.setPixelSize(15);
    m_browser->setFont(body);
    auto* close = new QPushButton(QStringLiteral("閉じる"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_note);
    layout->addWidget(m_browser, 1);
    layout->addWidget(close, 0, Qt::AlignRight);
    // A parent's screen is preferred to the primary one. The 40 and 60 pixel allowances count only
    // on small screens: an available area of 1280 x 720 gives 900 x 660.
    const QRect area = (parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen())
                           ->availableGeometry();
    resize(std::min(900, area.width() - 40), std::min(1000, area.height() - 60));
}

bool ManualBrowser::load(const QString& markdownPath)
{
    QFile file(markdownPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromUtf8(file.readAll());
    // The pictures are named relative to the source, as in the printed manual.
    m_browser->setSearchPaths({QFileInfo(markdownPath).absolutePath()});
    // The trailing slash makes the directory itself the base; without it relative names would
    // resolve against its parent.
    m_browser->document()->setBaseUrl(
        QUrl::fromLocalFile(QFileInfo(markdownPath).absolutePath() + QLatin1Char('/')));
    m_browser->setMarkdown(text);
    return true;
}

} // namespace owl
