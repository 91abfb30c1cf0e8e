#pragma once

#include <QTimer>
#include <QWidget>

namespace owl {

class ColourLabel;

// The main window's status bar: the clock part at the left and the message field, whose background
// says what kind of message it holds. Notices and warnings clear themselves 20 s after the last one.
class StatusLine : public QWidget {
    Q_OBJECT
public:
    enum Kind { Clock = 0, Plain = 3, Notice = 5, Warning = 6 };
    static constexpr int kClearMs = 20000;

    explicit StatusLine(QWidget* parent = nullptr);

    // Any other kind changes nothing.
    void showText(int kind, const QString& text);

    QString clockText() const;
    QString messageText() const;
    QColor messageBackground() const;
    ColourLabel* messageField() const { return m_message; }
    bool clearPending() const { return m_clearTimer.isActive(); }
    int clearRemainingMs() const { return m_clearTimer.remainingTime(); }
    // The height of the bar's client area.
    int barHeight() const { return height(); }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ColourLabel* const m_clock;
    ColourLabel* const m_message;
    QTimer m_clearTimer; // timer 803
};

} // namespace owl
