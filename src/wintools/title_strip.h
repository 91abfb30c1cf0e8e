#pragma once

#include <QLabel>
#include <QPoint>

namespace owl {

// The title line of a window that has no frame of the window manager's: it shows the window's title
// and moves the window when dragged, so a dialog can keep its title without getting a close box.
class TitleStrip : public QLabel {
    Q_OBJECT
public:
    explicit TitleStrip(QWidget* window);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPoint m_grab; // where the pointer took the window, relative to its frame
    bool m_dragging = false;
};

} // namespace owl
