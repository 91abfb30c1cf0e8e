/*
 * Draws a two-part status bar and routes each text by its kind: Clock goes to the left label, the
 * other known kinds to the message label, whose background is set with them. Notice and Warning
 * also start a single-shot timer, whose timeout calls showText() again with an empty Plain text
 * and so restores the grey.
 */
#include "app/status_line.h"

#include "wintools/colour_label.h"
#include "wintools/tool_fonts.h"

#include <QPainter>

namespace owl {

namespace {
const QColor kGrey(192, 192, 192);
const QColor kRed(255, 0, 0);
constexpr int kClockRight = 60;
constexpr int kMessageLeft = 172;
} // namespace

StatusLine::StatusLine(QWidget* parent)
    : QWidget(parent),
      m_clock(new ColourLabel(
          QString(), ColourLabel::kSingleLine | ColourLabel::kCentre | ColourLabel::kNoPrefix, this)),
      m_message(new ColourLabel(QString(), 0x191, this))
{
    setObjectName(QStringLiteral("1010"));
    m_message->setObjectName(QStringLiteral("1011"));
    m_clock->setFont(ToolFonts::font(ToolFonts::kFontSmall));
    m_message->setFont(ToolFonts::font(ToolFonts::kFontSmall));
    m_message->setBackgroundColour(kGrey);
    m_clearTimer.setSingleShot(true);
    m_clearTimer.setTimerType(Qt::PreciseTimer); // a coarse timer would round a restart to its old moment
    m_clearTimer.setInterval(kClearMs);
    connect(&m_clearTimer, &QTimer::timeout, this, [this] {
        m_clearTimer.stop();
        showText(Plain, QString());
    });
}

QSize StatusLine::sizeHint() const
{
    return QSize(400, ToolFonts::charHeight(ToolFonts::kFontSmall) + 10);
}

void StatusLine::showText(int kind, const QString& text)
{
    switch (kind) {
    case Clock:
        m_clock->setText(text);
        // Returns before the timer code, so a clock tick neither clears a message nor prolongs its
        // 20 s.
        return;
    case Plain:
        m_message->setBackgroundColour(kGrey);
        break;
    case Notice:
        m_message->setBackgroundColour(kGrey);
        break;
    case Warning:
        m_message->setBackgroundColour(kRed);
        break;
    default:
        return;
    }
    m_message->setText(text);
    if (kind == Notice || kind == Warning)
        m_clearTimer.start(); // a running clear starts its 20 s anew
}

QString StatusLine::clockText() const
{
    return m_clock->text();
}

QString StatusLine::messageText() const
{
    return m_message->text();
}

QColor StatusLine::messageBackground() const
{
    return m_message->backgroundColour();
}

void StatusLine::resizeEvent(QResizeEvent*)
{
    // Ends at x 58, short of the edge line that paintEvent() draws at 60.
    m_clock->setGeometry(1, 1, kClockRight - 2, height() - 3);
    // 174 is the left edge of 172 plus 2 pixels at the right: a bar 400 wide gives 226, and one
    // narrower than 174 gives 0 instead of a negative width.
    m_message->setGeometry(kMessageLeft, 1, std::max(0, width() - 174), height() - 3);
}

void StatusLine::paintEvent(QPaintEvent*)
{
    // The part edges of the bar: 60 and 170 pixels.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(kClockRight, 1, kClockRight, height() - 2);
    painter.drawLine(170, 1, 170, height() - 2);
}

} // namespace owl
