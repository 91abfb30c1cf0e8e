#pragma once

#include "stimulus/cell_geometry.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QStringList>

#include <array>

namespace owl {

// The picture of the stimulus window: the grid of cells, the figures and the text screens, drawn into
// an image the window's size. Each operation returns the rectangle it changed, so the window can push
// just those pixels to the screen at once.
class StimulusCanvas {
public:
    static constexpr int kSlots = 16;     // group-major: slot = group * 4 + variant
    static constexpr int kBlankSlot = 0;  // image 00: blank cell
    static constexpr int kOtherSlot = 4;  // image 10: the other figure
    static constexpr int kTargetSlot = 8; // image 20: the target figure

    enum class Figure { Other, Target };

    StimulusCanvas();

    // The whole window; it starts as the light grey background.
    void setFrameSize(QSize size);
    void setGeometry(const CellGeometry& geometry) { m_geometry = geometry; }
    const CellGeometry& geometry() const { return m_geometry; }
    void setFont(const QFont& font) { m_font = font; }

    // Scale image set: every loaded source, scaled once to the cell size without smoothing.
    void scaleImages(const std::array<QImage, kSlots>& sources);
    const QImage& cellImage(int slot) const { return m_cells.at(static_cast<std::size_t>(slot)); }

    QRect clearGrid();
    // Nothing is drawn, and the shown position kept, when the image is missing or the cell does not exist.
    QRect drawFigure(Figure figure, int position);
    // A negative position does nothing; any other forgets the shown figure.
    QRect eraseFigure(int position);
    // Line 1 goes in the band of the row above the reference cell, each further line a fifth of the
    // area's height lower, unless that puts a line over the figure on show or off the grid: then the
    // lines get a band of their own (see TextLayout).
    QRect drawTextLines(const QStringList& lines, int referenceCell);

    // The whole window with every cell showing the image of one slot: what a server-side copy of
    // a cell is taken from. Null when that image is missing.
    QImage layer(int slot) const;

    int shownPosition() const { return m_shownPosition; }
    const QImage& frame() const { return m_frame; }

    static QColor background() { return QColor(192, 192, 192); }
    static QColor textColour() { return QColor(255, 255, 0); }
    static QColor textOutlineColour() { return QColor(20, 20, 60); }
    static QColor textBandColour() { return QColor(40, 50, 90); }

private:
    QRect paintCell(int slot, int position);
    QFont textFontFor(const QStringList& lines) const;
    static QRect paintCellInto(QImage& target, const QImage& image, const QRect& cell);

    QImage m_frame;
    CellGeometry m_geometry;
    QFont m_font;
    std::array<QImage, kSlots> m_cells;
    int m_shownPosition = -1;
    int m_shownSlot = kBlankSlot; // the image of the figure on show
};

} // namespace owl
