/*
 * Shows a window's title in the highlight colours and lets the user drag the window by it. A left
 * press first offers the move to the window system; if that is refused, the strip notes the grab
 * point and moves the window itself until the button is released. m_dragging is set only in that
 * second case.
 */
#include "wintools/title_strip.h"

#include <QMouseEvent>
#include <QPalette>
#include <QWindow>

namespace owl {

// `window` is read before the body runs, so it must not be null.
TitleStrip::TitleStrip(QWidget* window) : QLabel(window->windowTitle(), window)
{
    setObjectName(QStringLiteral("title"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    // The active colours are set for every colour group, so the strip looks the same when its
    // window is inactive.
    colours.setColor(QPalette::Window, colours.color(QPalette::Active, QPalette::Highlight));
    colours.setColor(QPalette::WindowText, colours.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(colours);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    setAlignment(Qt::AlignCenter);
    setContentsMargins(6, 3, 6, 3);
    setCursor(Qt::SizeAllCursor);
    connect(window, &QWidget::windowTitleChanged, this, &QLabel::setText);
}

void TitleStrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    // The window system moves the window where it can; elsewhere the strip moves it itself.
    if (QWindow* handle = window()->windowHandle(); handle && handle->startSystemMove()) {
        event->accept();
        return;
    }
    // A press at (510, 305) on a frame at (500, 300) stores (10, 5); moving the pointer to (610,
    // 355) then puts the frame at (600, 350).
    m_grab = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
    m_dragging = true;
    event->accept();
}

void TitleStrip::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging) {
        QLabel::mouseMoveEvent(event);
        return;
    }
    window()->move(event->globalPosition().toPoint() - m_grab);
    event->accept();
}

void TitleStrip::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = false;
    QLabel::mouseReleaseEvent(event);
}

} // namespace owl
