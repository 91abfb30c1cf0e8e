#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <vector>

namespace owl {

// The timing of each presentation of one run, kept when diagnostics are on and written as a CSV
// beside the result file, so a researcher can check the timing of their own machine. All times are
// monotonic ms.
class TimingAudit {
public:
    struct Key {
        double eventStampMs = 0; // the key event's own time stamp (0 when it has none)
        double handledMs = 0;    // when the program handled it
        double pressMs = 0;      // the time the press was scored with
    };
    struct Row {
        std::uint32_t serial = 0;
        int kind = -1;
        int position = -1;
        double scheduledOnsetMs = 0; // previous onset + its onset-to-onset interval (first: the start)
        double drawStartMs = 0;
        double flushedMs = 0; // the figure has been painted and flushed: the onset
        int setExposureMs = 0;
        double exposureEndMs = 0; // the blank has been painted and flushed
        int intervalMs = 0;       // this presentation's onset-to-onset time
        std::vector<Key> keys;
        int loggedReactionMs = -1; // -1: not logged (dropped at the pause or the end)
        int outcome = -1;
        // Frame-locked presentation (0 when unsynchronised).
        double plannedOnsetMs = 0;     // the onset the schedule asked for
        std::uint64_t targetFrame = 0; // the frame (MSC) it was queued for
        std::uint64_t shownFrame = 0;  // the frame the server showed it in
        int requestedFrames = 0;       // exposure in whole frames as queued
        int shownFrames = 0;           // frames between the shown onset and the shown erase
        double trueOnsetMs = 0;        // the server's time of the onset frame
        double trueOffsetMs = 0;       // the server's time of the erase frame
        bool lateQueue = false;        // queued after its planned frame had begun
        // When the frame clock expected the target frame to begin: an onset more than a refresh after
        // its plan with this at or after the plan came that much later than the display's frames had.
        double expectedOnsetMs = 0;
    };
    // How the run's figures reached the screen.
    struct Presentation {
        bool synchronised = false;
        QString reason; // why not, when unsynchronised
        double refreshPeriodMs = 0;
        std::uint64_t lateQueues = 0;
        bool realtime = false; // the thread reading the server's reports had real-time priority
    };
    struct TickSummary {
        std::uint64_t ticks = 0;
        std::uint64_t skipped = 0;
        bool realtime = false;
        std::vector<std::int64_t> latenessNs;
    };

    Row& row(std::uint32_t serial);
    const Row* find(std::uint32_t serial) const;
    const std::map<std::uint32_t, Row>& rows() const { return m_rows; }
    void setTicks(TickSummary ticks) { m_ticks = std::move(ticks); }
    void setPresentation(Presentation p) { m_presentation = std::move(p); }
    const Presentation& presentation() const { return m_presentation; }
    const TickSummary& ticks() const { return m_ticks; }

    QString csv() const;
    // Writes csv() to path (replacing the file atomically); false with a reason on failure.
    bool write(const QString& path, QString* error) const;
    // The audit's file name for a result file: NAME.OWL -> NAME.timing.csv.
    static QString pathFor(const QString& resultPath);

private:
    std::map<std::uint32_t, Row> m_rows;
    TickSummary m_ticks;
    Presentation m_presentation;
};

} // namespace owl
