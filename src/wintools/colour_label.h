#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace owl {

// A text field with its own text and background colours. The low style bits say how the text sits:
//   0x001 one line, centred vertically (otherwise the text wraps from the top)
//   0x002 centred horizontally          0x004 right-aligned (otherwise left)
//   0x010 sunken frame                  0x020 thin line frame
//   0x080 inner margin of half a character at the left and right
//   0x100 "&" is shown as it is (always the case here; kept so stored styles read the same)
class ColourLabel : public QWidget {
    Q_OBJECT
public:
    static constexpr unsigned kSingleLine = 0x001;
    static constexpr unsigned kCentre = 0x002;
    static constexpr unsigned kRight = 0x004;
    static constexpr unsigned kSunken = 0x010;
    static constexpr unsigned kBorder = 0x020;
    static constexpr unsigned kMargin = 0x080;
    static constexpr unsigned kNoPrefix = 0x100;
    // Wrapped text asks for at most this many average characters of width.
    static constexpr int kWrapChars = 40;

    explicit ColourLabel(QWidget* parent = nullptr, unsigned style = kSingleLine | kMargin | kNoPrefix);
    ColourLabel(const QString& text, unsigned style, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);

    // An invalid colour means the palette's colour (window text, window background).
    QColor textColour() const;
    void setTextColour(const QColor& colour);
    QColor backgroundColour() const;
    void setBackgroundColour(const QColor& colour);

    unsigned styleBits() const { return m_style; }
    void setStyleBits(unsigned style);

    // Where the text is placed inside the widget, and with which flags, for the current style.
    QRect textRect() const;
    int textFlags() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Wrapped text asks for the height of its lines at its current width (sizeHint) and corrects it
    // whenever the width changes, without the layouts' height-for-width pass.
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int frameWidth() const;
    int laidOutWidth() const;
    int sideMargin() const;

    QString m_text;
    QColor m_textColour;
    QColor m_background;
    unsigned m_style;
};

} // namespace owl
