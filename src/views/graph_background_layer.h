#pragma once

#include <QString>

class QImage;
class QPainter;

namespace owl {

struct GraphControlData;

// The part of a graph that does not depend on the results: surround, inner area and its frame, title,
// legend, axis title, tick labels and grid.
class GraphBackgroundLayer {
public:
    // Draws on `surface` (client coordinates); nothing without a state record.
    static void draw(QImage& surface, const GraphControlData& data);
    // The same on any painter, whose coordinates are the client's; its state is restored afterwards.
    static void draw(QPainter& painter, const GraphControlData& data);

    // The title of a family and kind.
    static QString title(int family, int kind);
    // The run length the graph is laid out for: the session record's when there is one (0 for a run
    // declared invalid), else the current task conditions'.
    static int runSeconds(const GraphControlData& data);
    // Minute columns: whole minutes rounded up, none for a length of 0 or less.
    static int columnCount(int seconds);
    // The y-axis label of tick j (0 to 5) of the reaction-time kinds.
    static QString responseLabel(int responseScale, int j);
    static QString variationLabel(int cvScale, int j);
};

} // namespace owl
