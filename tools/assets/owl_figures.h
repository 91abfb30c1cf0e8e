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

// Cells tile a wide screen, and the program stretches each image to its cell without keeping
// the aspect ratio, so the images are drawn at 16:9 and large enough that most cells scale down.
inline constexpr int kFigureWidth = 800;
inline constexpr int kFigureHeight = 450;

// Draws one image of the set at kFigureWidth × kFigureHeight.
QImage drawFigure(Figure figure, Theme theme);

} // namespace owlassets
