#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>

#include <cstdint>

namespace owl {

struct ViewContext;

// Left, top, right and bottom of the plot rectangle, client pixels; right and bottom are its last
// column and row.
struct PlotRectangle {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

// The inner area of a graph (inside the margins) and its size; the x axis lies on y = Bottom.
struct InnerArea {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width = 0;  // Right - Left + 1
    int Height = 0; // Bottom - Top + 1
};

// The state of one graph view, as its two drawing layers read it.
struct GraphControlData {
    static constexpr int kAccuracyFamily = 0;
    static constexpr int kResponseFamily = 1;

    ViewContext* StateRecord = nullptr;
    int CharWidth = 0;
    int CharHeight = 0;
    int LeftMargin = 0;
    int RightMargin = 0;
    int TopMargin = 0;
    int BottomMargin = 0;
    std::uint16_t Family = kAccuracyFamily;
    std::uint16_t AccuracyKind = 1;
    std::uint16_t ResponseKind = 0;
    std::int32_t ResponseScale = 100; // top of the reaction-time axis, ms
    std::int32_t CvScale = 1000;      // top of the variation axis, thousandths
    PlotRectangle PlotRect;
    QFont Font;
    QColor PlotBackColor{255, 242, 233};
    QColor CorrectColor{0, 0, 255};
    QColor OmissionColor{255, 0, 255};
    QColor CommissionColor{0, 255, 0};
    QColor BarLabelColor{255, 255, 0};
    QColor SdLabelColor{0, 128, 0}; // a darker green than the commission bars: read on the pale plot

    // Stores the font and its character size; the margins follow at the next computeMargins().
    void setFont(const QFont& font)
    {
        Font = font;
        const QFontMetrics metrics(font);
        CharHeight = metrics.height();
        CharWidth = metrics.averageCharWidth();
    }

    // The plot rectangle of a client of width x height with a frame inset of `inset` on every side.
    void setPlotRect(int width, int height, int inset)
    {
        PlotRect = {inset, inset, width - inset, height - inset};
    }

    // The margins from the character size of the font.
    void computeMargins()
    {
        LeftMargin = 8 * CharWidth;
        RightMargin = CharWidth;
        TopMargin = (8 * CharHeight) / 3;
        BottomMargin = (7 * CharHeight) / 3;
    }

    InnerArea innerArea() const
    {
        InnerArea a;
        a.Left = PlotRect.Left + LeftMargin;
        a.Top = PlotRect.Top + TopMargin;
        a.Right = PlotRect.Right - RightMargin;
        a.Bottom = PlotRect.Bottom - BottomMargin;
        a.Width = a.Right - a.Left + 1;
        a.Height = a.Bottom - a.Top + 1;
        return a;
    }

    // The scale the reaction-time layers draw with. A scale of 0 or less (a hand-edited settings file)
    // cannot divide, so the graph falls back to the settings default of 5 s and stays readable.
    std::int32_t effectiveResponseScale() const { return ResponseScale > 0 ? ResponseScale : kFallbackResponseScale; }
    static constexpr std::int32_t kFallbackResponseScale = 5000;
};

} // namespace owl
