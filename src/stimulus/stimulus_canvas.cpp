/*
 * Keeps the stimulus window's picture in memory and changes it one cell or one block of text at a
 * time. The loaded images are first scaled to the cell size; painting then copies them into the
 * frame at rectangles given by the grid geometry, and the changed area goes back to the caller.
 * Drawing a figure records its cell and slot, which the text drawing reads to lay lines out around
 * it; clearing or erasing forgets the cell. A missing image or frame gives an empty rectangle
 * instead of an error.
 */
#include "stimulus/stimulus_canvas.h"

#include "stimulus/text_layout.h"

#include <algorithm>
#include <vector>

#include <QFontMetrics>
#include <QPainter>

namespace owl {

StimulusCanvas::StimulusCanvas() = default;

void StimulusCanvas::setFrameSize(QSize size)
{
    m_frame = QImage(size, QImage::Format_RGB32);
    m_frame.fill(background());
}

void StimulusCanvas::scaleImages(const std::array<QImage, kSlots>& sources)
{
    // The size comes from the geometry in force now, so the geometry must be set first, and a
    // later change of it calls for scaling again.
    const QSize size = m_geometry.scaledSize();
    for (std::size_t i = 0; i < sources.size(); ++i) {
        // Emptied first, so a missing source leaves a null image, which painting skips, and not
        // one from an earlier set.
        m_cells[i] = QImage();
        if (sources[i].isNull() || size.isEmpty())
            continue;
        m_cells[i] = sources[i]
                         .convertToFormat(QImage::Format_RGB32)
                         .scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
}

QRect StimulusCanvas::paintCellInto(QImage& target, const QImage& image, const QRect& cell)
{
    if (image.isNull() || cell.isEmpty() || target.isNull())
        return {};
    QPainter painter(&target);
    painter.drawImage(cell.topLeft(), image);
    // A cell can be one pixel wider or taller than the scaled image; its edge pixels are repeated
    // there so the figure never shows a seam of background.
    const int extraX = cell.width() - image.width();
    // With a cell of 101x80 and an image of 100x80, extraX is 1 and the image's column 99 is drawn
    // again at cell.left() + 100.
    const int extraY = cell.height() - image.height();
    if (extraX > 0)
        painter.drawImage(QRect(cell.left() + image.width(), cell.top(), extraX, image.height()), image,
                          QRect(image.width() - 1, 0, 1, image.height()));
    // This strip spans the cell's full width, so it also fills the corner that the right-hand
    // strip leaves open.
    if (extraY > 0)
        painter.drawImage(QRect(cell.left(), cell.top() + image.height(), cell.width(), extraY), image,
                          QRect(0, image.height() - 1, image.width(), 1));
    return cell;
}

QRect StimulusCanvas::paintCell(int slot, int position)
{
    return paintCellInto(m_frame, m_cells.at(static_cast<std::size_t>(slot)), m_geometry.cell(position));
}

// Built from the scaled images and not from the frame, so a figure on show does not get into it.
// It shares paintCellInto with the frame, so edge pixels are repeated alike in both.
QImage StimulusCanvas::layer(int slot) const
{
    const QImage& image = m_cells.at(static_cast<std::size_t>(slot));
    if (image.isNull() || m_frame.isNull())
        return {};
    QImage out(m_frame.size(), QImage::Format_RGB32);
    out.fill(background());
    const int cells = m_geometry.n() * m_geometry.n();
    for (int p = 0; p < cells; ++p)
        paintCellInto(out, image, m_geometry.cell(p));
    return out;
}

QRect StimulusCanvas::clearGrid()
{
    // Reset before painting, so the figure is forgotten even when there is no blank image to
    // paint.
    m_shownPosition = -1;
    QRect changed;
    const int cells = m_geometry.n() * m_geometry.n();
    for (int p = 0; p < cells; ++p)
        changed |= paintCell(kBlankSlot, p);
    return changed;
}

QRect StimulusCanvas::drawFigure(Figure figure, int position)
{
    const int slot = figure == Figure::Target ? kTargetSlot : kOtherSlot;
    // The cell of an earlier figure is not blanked here; the caller erases it first.
    const QRect changed = paintCell(slot, position);
    if (!changed.isEmpty()) {
        m_shownPosition = position;
        m_shownSlot = slot;
    }
    return changed;
}

QRect StimulusCanvas::eraseFigure(int position)
{
    if (position < 0)
        return {};
    const QRect changed = paintCell(kBlankSlot, position);
    m_shownPosition = -1;
    return changed;
}

QFont StimulusCanvas::textFontFor(const QStringList& lines) const
{
    // A line wider than the grid would run off the screen: the font is made smaller until the widest fits.
    QFont font = m_font;
    const int room = m_geometry.width() - 4;
    // Sizes go down to 9 pixels, which is kept even if a line is still too wide. A font of 8
    // pixels or less, or one without a pixel size, is returned unchanged.
    for (int pixels = font.pixelSize(); pixels > 8; --pixels) {
        font.setPixelSize(pixels);
        const QFontMetrics metrics(font);
        // Must match the outline in drawTextLines: at 28 pixels it is 2 on each side, adding 4 to
        // the width.
        const int outline = 2 * std::max(1, pixels / 14);
        const bool fits = std::all_of(lines.begin(), lines.end(), [&](const QString& line) {
            return metrics.horizontalAdvance(line) + outline <= room;
        });
        if (fits || font.pixelSize() <= 0)
            break;
    }
    return font;
}

QRect StimulusCanvas::drawTextLines(const QStringList& lines, int referenceCell)
{
    if (m_frame.isNull() || lines.isEmpty())
        return {};
    const QFont font = textFontFor(lines);
    const QFontMetrics metrics(font);
    // A thin dark outline keeps the yellow text legible on any cell image, light ones included.
    const int outline = std::max(1, font.pixelSize() / 14);
    std::vector<QSize> sizes;
    for (const QString& line : lines)
        sizes.emplace_back(metrics.horizontalAdvance(line) + 2 * outline, metrics.height() + 2 * outline);
    // The sizes include the outline and follow the order of the lines, since layout.lines is read
    // by the same index below.
    const TextLayout layout = layoutTextScreen(m_geometry, referenceCell, m_shownPosition, sizes);

    QRect changed;
    const QRect cell = m_geometry.cell(m_shownPosition);
    if (m_shownPosition >= 0 && layout.figure != cell) {
        // The figure gives room to the text: the cell shows the blank image and a smaller figure.
        changed |= paintCell(kBlankSlot, m_shownPosition);
        const QImage& image = m_cells.at(static_cast<std::size_t>(m_shownSlot));
        if (!image.isNull() && !layout.figure.isEmpty()) {
            // Qt allows one active painter on an image, so this one has to end with its block
            // before the text painter opens.
            QPainter painter(&m_frame);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(layout.figure, image);
            changed |= layout.figure;
        }
    }

    QPainter painter(&m_frame);
    if (layout.ownBand) {
        // A band of its own, plain and dark, so no line is read across a cell's picture.
        painter.fillRect(layout.band, textBandColour());
        changed |= layout.band;
    }
    // All bands are filled before any text is drawn, so no band can cover a line already written.
    for (const QRect& band : layout.lineBands) {
        painter.fillRect(band, textBandColour());
        changed |= band;
    }
    painter.setFont(font);
    const int flags = Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const QRect band = layout.lines[static_cast<std::size_t>(i)];
        // Centred on one line and never clipped.
        painter.setPen(textOutlineColour());
        // Steps through -outline, 0 and outline, giving eight dark copies around the centre. The
        // outline is at least 1, without which the loop would not advance.
        for (int dy = -outline; dy <= outline; dy += outline) {
            for (int dx = -outline; dx <= outline; dx += outline) {
                if (dx != 0 || dy != 0) {
                    painter.drawText(band.translated(dx, dy), flags, line);
                }
            }
        }
        QRect drawn;
        painter.setPen(textColour());
        painter.drawText(band, flags, line, &drawn);
        // Unclipped text can reach past its band, so the area reported is what was really drawn,
        // widened by the outline.
        changed |= drawn.adjusted(-outline, -outline, outline, outline);
    }
    return changed.intersected(m_frame.rect());
}

} // namespace owl
