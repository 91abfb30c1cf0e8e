#pragma once

class QImage;
class QPainter;

namespace owl {

struct ConditionsSnapshot;
struct GraphControlData;

// The class of a minute column, which picks its colours.
enum class MinuteClass { Inside, FirstHalf, SecondHalf, Outside, Ramp };

// The results of the session record drawn over a copy of the background layer: per-minute bars of the
// accuracy family, per-minute dots with whiskers or variation dots of the reaction-time family.
class GraphDataSeries {
public:
    // Only the first 60 minutes have bins; columns beyond them stay empty.
    static constexpr int kMaxColumns = 60;

    static void drawAccuracy(QImage& surface, const GraphControlData& data);
    static void drawResponse(QImage& surface, const GraphControlData& data);
    // The same on any painter in client coordinates; its state is restored afterwards.
    static void drawAccuracy(QPainter& painter, const GraphControlData& data);
    static void drawResponse(QPainter& painter, const GraphControlData& data);
    // The series of the control's family.
    static void draw(QPainter& painter, const GraphControlData& data);

    // The class of column `column` of `columns`; `halves` false leaves the reversed rule out (the
    // outcome mix colours by the evaluation window only).
    static MinuteClass minuteClass(const ConditionsSnapshot& conditions, int column, int columns, bool halves);
};

} // namespace owl
