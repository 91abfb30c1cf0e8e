#pragma once

#include <QAbstractButton>
#include <QColor>

namespace owl {

// A push button that shows its text on a coloured face. Colour 0 is the face at rest, colour 1 the
// face while the pointer is over the button or it has the keyboard focus, so the examiner sees which
// button a key press would start. A click reports the button's control id.
class TextButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TextButton(const QString& text = QString(), QWidget* parent = nullptr);

    QColor colour(int which) const;
    // which 0 or 1; other values are ignored.
    void setColour(int which, const QColor& colour);

    int controlId() const { return m_controlId; }
    void setControlId(int id) { m_controlId = id; }

    // The face colour the button paints now.
    QColor currentFace() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void commandIssued(int controlId);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QColor m_colours[2];
    int m_controlId = 0;
    bool m_hovered = false;
};

} // namespace owl
