#include "app/run_keeper.h"

#include "app/save_failure_dialog.h"
#include "results/result_file_name.h"
#include "results/run_timing_check.h"
#include "results/run_timing_summary.h"
#include "session/session_record.h"
#include "settings/app_state.h"
#include "settings/terminal_text.h"

#include "wintools/modal_runner.h"

#include <QMessageBox>
#include <QPushButton>

#include <cstdio>

namespace owl {

namespace {

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

QString reasonOf(const SaveResultReport& report)
{
    // An error code is put into Japanese; code 0 means there is none, and the report's own reason
    // is used.
    return report.error != 0 ? qs(japaneseErrorText(report.error)) : qs(report.reason);
}

// Asked before the subject sits down, so the problem is never found after the run.
bool startAnyway(QWidget* parent, const QString& problem)
{
    QMessageBox box(
        QMessageBox::Warning, QStringLiteral("検査結果を保存できません"),
        problem + QStringLiteral("\n\nこのまま始めると、検査の途中経過は記録されず、終了時に別のフォルダへの"
                                 "保存を求められます。検査を始める前に、空き容量や保存先を確かめて"
                                 "ください。"),
        QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("maskFolderProblem"));
    QPushButton* stop = box.addButton(QStringLiteral("検査をやめる"), QMessageBox::RejectRole);
    QPushButton* start = box.addButton(QStringLiteral("このまま始める"), QMessageBox::AcceptRole);
    stop->setObjectName(QStringLiteral("stop"));
    start->setObjectName(QStringLiteral("start"));
    // Stop is both the default and the escape button, so Enter, Esc or closing the box does not
    // start the run.
    box.setDefaultButton(stop);
    box.setEscapeButton(stop);
    ModalRunner::runDialogBox(box);
    return box.clickedButton() == start;
}

// The journal's timing block has a fixed room: a reason too long for it is cut (between characters),
// so the counters are still kept.
std::string journalledJson(const RunTimingSummary& timing)
{
    RunTimingSummary kept = timing;
    std::string json = timingSummaryJson(kept);
    while (json.size() > kJournalTimingContextRoom && !kept.Reason.empty()) {
        std::size_t cut = kept.Reason.size() / 2;
        while (cut > 0 && (static_cast<unsigned char>(kept.Reason[cut]) & 0xC0) == 0x80)
            --cut;
        kept.Reason.resize(cut);
        json = timingSummaryJson(kept);
    }
    return json;
}

} // namespace

RunKeeper::~RunKeeper()
{
    // A journal still open here belongs to a run nobody finished or discarded, so its file is
    // kept.
    keepForLater();
}

bool RunKeeper::begin(QWidget* parent, const AppState& state, const SessionRecord& record)
{
    keepForLater(); // a journal of an earlier run that was kept stays where it is
    const QString folder = qs(state.MaskFolder);
    // The room is judged by the log capacity of the record. If it is too small, no journal is
    // created at all.
    std::string problem = roomProblem(freeBytesIn(state.MaskFolder), record.LogCapacity);
    if (problem.empty()) {
        WriteResult created;
        m_journal = RunJournal::create(state.MaskFolder,
                                       resultFileName(state.MaskTopName, state.Subject.ID, record.Start),
                                       record, created);
        if (!m_journal)
            problem = "結果を保存するフォルダに書き込めません（" + japaneseErrorText(created.error) + "）。";
    }
    if (problem.empty())
        return true;
    // While the program is quitting nothing is asked and the run does not start. If the examiner
    // starts anyway, the result is true with m_journal null, and append() then does nothing.
    return !m_quitting && startAnyway(parent, qs(problem) + QStringLiteral("\n保存先: ") + folder);
}

void RunKeeper::append(const TrialEntry& entry, const TimingIntegrity& timing)
{
    if (m_journal)
        m_journal->append(entry, &timing);
}

void RunKeeper::setTimingContext(const RunTimingSummary& timing)
{
    if (m_journal && !m_journal->setTimingContext(journalledJson(timing)))
        std::fprintf(stderr, "owlwatch: the run's timing summary is too long for its journal\n");
}

SaveResultReport RunKeeper::finish(QWidget* parent, AppState& state, SessionRecord* record, int latestElapsed,
                                   bool dialogs, const RunTimingSummary& timing, std::string* timingError)
{
    SaveResultReport report = saveResult(state, record, latestElapsed);
    QString folder = qs(state.MaskFolder);
    if (report.outcome == SaveOutcome::Failed && m_journal) {
        // Whatever happens next (a kill while the question waits, keeping the run for later), the
        // journal now holds the run's whole timing.
        const WriteResult kept = m_journal->recordFinalTiming(journalledJson(timing), timing.Integrity);
        if (!kept)
            std::fprintf(stderr, "owlwatch: %s\n", terminalSafe(kept.message).c_str());
    }
    while (report.outcome == SaveOutcome::Failed) {
        const bool journalKept = m_journal && m_journal->complete();
        if (!dialogs || m_quitting) {
            std::fprintf(stderr, "owlwatch: the result file cannot be written (%s); %s\n",
                         terminalSafe(report.reason).c_str(),
                         journalKept ? "its journal is kept for the next start" : "the run is lost");
            keepForLater();
            return report;
        }
        const SaveFailureDialog::Choice choice =
            SaveFailureDialog::ask(parent, reasonOf(report), folder, journalKept);
        if (choice == SaveFailureDialog::Choice::KeepForLater) {
            keepForLater();
            report.statusText = "検査結果は保存されていません。次にプログラムを起動したときに保存します。";
            return report;
        }
        if (choice == SaveFailureDialog::Choice::Discard) {
            discard();
            report.statusText = "検査結果を保存しませんでした。";
            return report;
        }
        if (choice == SaveFailureDialog::Choice::OtherFolder) {
            const QString chosen = SaveFailureDialog::chooseFolder(parent, folder);
            if (chosen.isEmpty())
                continue;
            folder = chosen;
        }
        bool hasResult = state.HasResult != 0;
        SaveResultRequest request;
        request.maskFolder = folder.toStdString();
        request.maskTopName = state.MaskTopName;
        request.id = state.Subject.ID;
        request.latestElapsed = latestElapsed;
        report = saveResult(record, hasResult, request);
        state.HasResult = hasResult ? 1 : 0;
    }
    if (report.outcome == SaveOutcome::Written && record != nullptr) {
        RunTimingSummary kept = timing;
        kept.Run = runIdentity(*record);
        *timingError = writeTimingSummaryFor(report.path, kept);
        if (!timingError->empty() && m_journal && m_journal->complete() &&
            m_journal->recordFinalTiming(journalledJson(timing), timing.Integrity)) {
            // The journal is all there is of the run's timing now: the next start writes the summary
            // from it beside the file just saved.
            *timingError += "（次の起動でもう一度保存します）";
            keepForLater();
            return report;
        }
    }
    discard(); // written, declared invalid, or nothing to save: the journal has done its work
    return report;
}

void RunKeeper::discard()
{
    if (!m_journal)
        return;
    const WriteResult removed = m_journal->remove();
    if (!removed)
        std::fprintf(stderr, "owlwatch: %s\n", terminalSafe(removed.message).c_str());
    m_journal.reset();
}

void RunKeeper::keepForLater()
{
    m_journal.reset(); // flushed and closed; the file stays for the next start
}

} // namespace owl
