#pragma once

#include "stimulus/cell_geometry.h"

#include <QRect>
#include <QSize>

#include <vector>

namespace owl {

// Where the lines of a text screen and its figure go. The lines keep the grid's own layout (line 1
// in the band of the row above the reference cell, each further line a fifth of the area lower) as
// long as every line then lies inside the grid area and clear of the figure, on a dark band where
// lines cross a cell (one band from the first such line to the last, never stripes with the grid
// between them), so no line is read across a picture. Otherwise the lines get
// a band of their own in the rows above the figure (or below it); on a grid with no such rows the
// figure is drawn smaller, under the text, so the subject sees all of it and reads every line.
struct TextLayout {
    std::vector<QRect> lines; // the rectangle each line is centred in, in order
    QRect figure;             // where the figure is drawn; its cell unless it had to give room
    bool ownBand = false;     // the lines did not fit the grid's layout
    QRect band;               // with ownBand: the strip the lines lie in, across the grid
    // In the grid's layout: the dark band across the grid behind the lines that would otherwise lie
    // on a cell's picture (none when every line lies on the plain background between the cells).
    std::vector<QRect> lineBands;
};

// `sizes`: the drawn size of each line; `figureCell`: the cell showing the figure, or -1.
TextLayout layoutTextScreen(const CellGeometry& grid, int referenceCell, int figureCell,
                            const std::vector<QSize>& sizes);

} // namespace owl
