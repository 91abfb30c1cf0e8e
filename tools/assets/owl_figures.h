#pragma once

#include <QImage>

namespace owlassets {

// The look of one variant of the image set: background, branch and owl colours.
enum class Theme {
    Day,          // variant 0: soft sky, brown owl
    Mirrored,     // variant 1: the same, mirrored (leaf and head tilt on the other side)
    HighContrast, // variant 2: white ground, near-black owl, for weak eyesight
    Night,        // variant 3: night sky with a moon
};

// What sits on the branch.
enum class Figure {
    None,       // the blank cell: the branch alone
    Plain,      // the other figure: an owl without spectacles
    Spectacled, // the target: the same owl with pale rings round its eyes
    Sleeping,   // a third figure: the plain owl with its eyes shut
};

inline constexpr int kFigureSize = 320;

// Draws one image of the set at kFigureSize × kFigureSize.
QImage drawFigure(Figure figure, Theme theme);

} // namespace owlassets
