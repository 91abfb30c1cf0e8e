#pragma once

#include "results/measures.h"
#include "results/reference_norms.h"
#include "results/result_file_reader.h"
#include "results/result_panel_texts.h"
#include "results/run_facts.h"
#include "session/session_record.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace owl {

// Which graphs the report draws: the kinds the main window shows, or the defaults of a fresh start.
// The reaction-time scale and the value labels come from the run (makeRunReport sets them).
struct ReportGraphChoice {
    std::uint16_t AccuracyKind = 1;
    std::uint16_t ResponseKind = 0;
    std::int32_t ResponseScale = 0; // ms: the smallest menu scale that holds the run
    bool ShowRespMean = true;       // the mean and SD labels: always on paper
};

// Where the run stands in the site's reference group, when the settings name one.
struct ReportNorms {
    QString file;                      // the reference group file, as the settings name it
    std::optional<NormsLookup> lookup; // nothing when the file could not be read
    QString error;                     // why not (in Japanese)
};

// Everything a run's report page shows, computed once from a session record.
struct RunReport {
    SessionRecord record; // statistics and minute summary computed from its log
    PanelTexts panel;
    CptMeasures measures;
    RunLength length;
    std::optional<std::pair<HalfFigures, HalfFigures>> halves; // a reversed run only
    QString fileName;          // the result file's name; empty for a run not saved to a file
    bool showIdentity = false; // ID and names are shown only for an unmasked file
    QString auditLine;         // the timing audit's summary, empty without one
    QString timingLine;        // the run's timing summary, empty for a run kept without one
    bool timingNotice = false; // that line tells of presentations that strayed from their plan
    ReportGraphChoice graphs;
    std::optional<ReportNorms> norms; // only with a reference group configured
};

// The report of `record`. The record is copied and its statistics recomputed from the log, so a
// record whose statistics were never computed reports the same as one just finished.
RunReport makeRunReport(const SessionRecord& record, const QString& fileName, bool showIdentity,
                        const ReportGraphChoice& graphs = {});

// The report of a result file read by the strict reader: its identity only when the file is
// unmasked, and the timing audit beside it (NAME.timing.csv) when there is one.
RunReport makeRunReport(const ResultFileContent& content, const std::string& path,
                        const ReportGraphChoice& graphs = {});

// A result file's name as a report shows it. The program names its files after the testing
// computer and the subject ID, with nothing between them, then the start time, so a report of a
// masked file shows "＊＊＊" in place of both: where the ID begins cannot be told from the name, and
// the program and the command line, on any computer, show one name for one file. A name of another
// form is shown as it is.
QString shownFileName(const QString& fileName, bool showIdentity);

// Reads what is kept beside `resultPath` on the run's timing into the report: its timing summary
// (NAME.timing.json) and, when diagnostics were on, its timing audit (NAME.timing.csv).
void attachTimingAudit(RunReport& report, const std::string& resultPath);

// Places the run in the reference group `norms` read from `file`.
void attachNorms(RunReport& report, const ReferenceNorms& norms, const std::string& file);
// Reads the reference group file and places the run in it; a file that cannot be read is named on
// the page with the reason, so a report never silently lacks the placement the settings ask for.
void attachNorms(RunReport& report, const std::string& file);

// The smallest scale of the response graph's menu that holds every minute's mean and SD, 0.75 s
// left out for its uneven ticks; else the largest.
std::int32_t fittingResponseScale(const SessionRecord& record);

} // namespace owl
