#include "app/main_layout.h"

namespace owl {

MainLayout MainLayout::compute(int width, int height, int statusHeight, int buttonRow, int panelWidth)
{
    MainLayout l;
    const int W = width;
    const int H = height;
    const int S = statusHeight;
    const int B = buttonRow;
    const int A = H - S - 5;
    l.statusBar = QRect(0, H - S, W, S);
    int graphWidth = W - 2;
    // A width of 0 still counts as a panel; only a negative one gives the graphs the full W - 2.
    if (panelWidth >= 0) {
        l.panel = QRect(W - panelWidth - 2, 1, panelWidth, A - B - 2);
        graphWidth = W - panelWidth - 5;
    }
    // With H = 700, S = 20 and B = 60, A is 675 and G is 307, so both graphs are 305 high, at y =
    // 1 and y = 309.
    const int G = (A - B) / 2;
    l.correctGraph = QRect(1, 1, graphWidth, G - 2);
    l.responseGraph = QRect(1, G + 2, graphWidth, G - 2);
    const int rowTop = H - B - S - 2;
    const int Q = 40 * (W - 2) / 100;
    const int R = 60 * (W - 2) / 100;
    l.practiceButton = QRect(1, rowTop, Q - 1, B);
    l.testButton = QRect(Q + 1, rowTop, R - 1, B);
    return l;
}

QRect MainLayout::firstOuter(const QRect& area)
{
    // Grown only on a screen half as wide again as the classic size and with a fifth of its height to
    // spare: a 1280-pixel screen keeps the classic placement, a 1920 x 1080 one (a panel or not) grows.
    constexpr int kGrowFromWidthPercent = 150;
    constexpr int kGrowFromHeightPercent = 125;
    constexpr int kHeightPercent = 85;
    constexpr int kWidthPercent = 90;
    const QSize classic = kClassicOuter;
    if (area.height() * 100 < classic.height() * kGrowFromHeightPercent ||
        area.width() * 100 < classic.width() * kGrowFromWidthPercent)
        return QRect(area.topLeft(), classic);
    int height = area.height() * kHeightPercent / 100;
    int width = height * classic.width() / classic.height();
    if (width > area.width() * kWidthPercent / 100) {
        width = area.width() * kWidthPercent / 100;
        height = width * classic.height() / classic.width();
    }
    return QRect(area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2, width,
                 height);
}

} // namespace owl
