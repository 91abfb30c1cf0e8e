#pragma once

#include <QIcon>
#include <QWidget>

namespace owl {

// The two pictures of the start-up and about boxes, drawn in code so that they scale with the font:
// 101 the program's owl, 107 the maker's leaf mark.
class ProgramEmblem : public QWidget {
    Q_OBJECT
public:
    static constexpr int kOwl = 101;
    static constexpr int kLeaf = 107;

    ProgramEmblem(int icon, int size, QWidget* parent = nullptr);

    int icon() const { return m_icon; }
    QSize sizeHint() const override;

    // Draws the picture into a square.
    static void paint(QPainter& painter, const QRectF& square, int icon);
    // The picture as a window icon, in the sizes title bars and task lists ask for.
    static QIcon windowIcon(int icon);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_icon;
    int m_size;
};

} // namespace owl
