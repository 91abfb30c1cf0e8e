/*
 * Compares two runs of a subject and places a run in a reference group, by way of the dialogs, the
 * main window's commands and the printed report. saveRun() writes simulated runs as real result
 * files and writeNorms() writes a group file, all into one temporary folder. A dialog's open()
 * returns only when the dialog is closed, so its contents are checked inside an action queued
 * beforehand, which ends by closing it. The shown flags prove that such an action really ran,
 * since its checks would otherwise be skipped in silence. Reports are judged by the text read back
 * from their PDF.
 */
#include "app/comparison_view.h"
#include "app/main_window.h"
#include "app/reference_group_dialog.h"
#include "app/report_commands.h"
#include "app/run_comparison_dialog.h"
#include "results/decimal_text.h"
#include "support/pdf_text.h"

#include "results/result_file_reader.h"
#include "results/result_file_writer.h"
#include "session/run_simulation.h"
#include "session/scripted_responder.h"
#include "session/session_record_ops.h"
#include "settings/app_state.h"
#include "settings/atomic_file.h"
#include "settings/presets.h"
#include "wintools/modal_runner.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPrinter>
#include <QTemporaryDir>

#include <cstdlib>
#include <optional>

namespace owl {
namespace {

// A simulated run of preset 2 saved as a masked result file.
std::string saveRun(const QTemporaryDir& dir, const char* name, std::uint64_t seed, double rtMean,
                    StartStamp start, const char* sex = "0", std::optional<double> endKeyAfterMs = {})
{
    TaskConditions conditions;
    applyPreset(conditions, 2);
    SubjectInfo subject;
    subject.AgeYear = 8;
    subject.AgeMonth = 4;
    subject.Sex = sex;
    // The start time goes into the record and the name is passed separately, so callers keep the
    // two in step: {2026, 1, 5, 9, 0, 0} goes with 2026-01050900 in the name.
    auto record = createSessionRecord(conditions, subject, start);
    SimulationOptions options;
    options.Setup.Conditions = conditions;
    // The run's seed is 32 bits wide and the responder's takes the full value; the small seeds
    // used here are the same in both.
    options.Setup.Seed = static_cast<std::uint32_t>(seed);
    // Left unset, the run goes on to its planned end; a value ends it after that many
    // milliseconds.
    options.EndKeyAfterMs = endKeyAfterMs;
    ResponderProfile profile;
    profile.Seed = seed;
    // The mean reaction time is what the tests vary to make two runs differ.
    profile.RtMeanMs = rtMean;
    ScriptedResponder responder(profile);
    simulateRun(options, record.get(), responder);
    const std::string path = dir.filePath(QString::fromLatin1(name)).toStdString();
    // EXPECT, as the function returns a value; a failed write shows here and again where the file
    // is read.
    EXPECT_TRUE(writeResultFile(*record, path, true).ok);
    return path;
}

struct RunComparisonFixture : ::testing::Test {
    // Keeps an action that was not used from answering a dialog of the next test.
    void TearDown() override { ModalRunner::clearTestActions(); }
    QTemporaryDir dir;
};

TEST_F(RunComparisonFixture, ListsTheSubjectsOtherRunsNewestFirstAndShowsTheChosenOne)
{
    saveRun(dir, "LAB7S1-2026-01050900.OWL", 11, 420, {2026, 1, 5, 9, 0, 0});
    saveRun(dir, "LAB7S1-2026-02050900.OWL", 12, 430, {2026, 2, 5, 9, 0, 0});
    saveRun(dir, "LAB7S2-2026-02060900.OWL", 13, 430, {2026, 2, 6, 9, 0, 0});
    const std::string current = saveRun(dir, "LAB7S1-2026-03050900.OWL", 14, 520, {2026, 3, 5, 9, 0, 0});

    bool shown = false;
    ModalRunner::queueTestAction([&](QDialog& d) {
        auto* dialog = qobject_cast<RunComparisonDialog*>(&d);
        ASSERT_NE(dialog, nullptr);
        shown = true;
        // Four files are in the folder: the run on show is not offered against itself and the S2
        // run belongs to another subject, which leaves two.
        ASSERT_EQ(dialog->runList()->count(), 2);
        EXPECT_TRUE(dialog->runList()->itemText(0).startsWith(QStringLiteral("2026/02/05 09:00")));
        EXPECT_EQ(dialog->view()->data().earlierFile, QStringLiteral("LAB7S1-2026-02050900.OWL"));
        EXPECT_EQ(dialog->view()->data().currentFile, QStringLiteral("LAB7S1-2026-03050900.OWL"));
        // Choosing another entry compares again at once; no button has to be pressed.
        dialog->runList()->setCurrentIndex(1);
        EXPECT_EQ(dialog->view()->data().earlierFile, QStringLiteral("LAB7S1-2026-01050900.OWL"));
        // Found by position, so the id is checked on the next line before the numbers are trusted.
        const MeasureComparison& rt = dialog->view()->data().comparison.measures[4];
        EXPECT_EQ(rt.info->id, MeasureId::HitRtMean);
        // The simulated means are 420 and 520 ms, a gap wide enough to count as more than chance.
        EXPECT_TRUE(rt.beyondChance());
        // With the variable set, a picture of the dialog is saved for looking at; no check depends
        // on it.
        if (const char* shots = std::getenv("OWLWATCH_SCREENSHOT_DIR")) {
            dialog->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/comparison-dialog.png"));
        }
        d.done(0);
    });
    RunComparisonDialog::open(nullptr, current);
    EXPECT_TRUE(shown);
}

// A copy of the run on show is the same run: it is not set against itself as "no change".
TEST_F(RunComparisonFixture, ACopyOfTheRunOnShowIsRefusedAsTheSameRun)
{
    const std::string current = saveRun(dir, "LAB7S1-2026-03050900.OWL", 14, 520, {2026, 3, 5, 9, 0, 0});
    ASSERT_TRUE(QFile::copy(QString::fromStdString(current),
                            dir.filePath(QStringLiteral("LAB7S1-2026-03050900-2.OWL"))));
    saveRun(dir, "LAB7S1-2026-01050900.OWL", 11, 420, {2026, 1, 5, 9, 0, 0});
    bool shown = false;
    ModalRunner::queueTestAction([&](QDialog& d) {
        auto* dialog = qobject_cast<RunComparisonDialog*>(&d);
        ASSERT_NE(dialog, nullptr);
        shown = true;
        // The copy under its own name and the January run: the copy is listed and refused only
        // when chosen.
        ASSERT_EQ(dialog->runList()->count(), 2);
        // The dialog is expected to start on the January run, so the copy is the other of the two
        // entries.
        const int copy = dialog->runList()->currentIndex() == 0 ? 1 : 0;
        dialog->runList()->setCurrentIndex(copy);
        const auto* status = dialog->findChild<QLabel*>(QStringLiteral("comparisonStatus"));
        ASSERT_NE(status, nullptr);
        // A null earlier run means that nothing was compared; the reason then stands in the status
        // label.
        if (dialog->view()->data().earlier == nullptr) {
            EXPECT_TRUE(status->text().startsWith(QStringLiteral("2つのファイルは同じ検査の結果です")))
                << status->text().toStdString();
            EXPECT_TRUE(status->text().endsWith(QStringLiteral("同じ検査どうしは比べません。")));
        } else {
            ADD_FAILURE() << "the copy was compared with the run it copies";
        }
        d.done(0);
    });
    RunComparisonDialog::open(nullptr, current);
    EXPECT_TRUE(shown);
}

TEST_F(RunComparisonFixture, AnOpenedEarlierRunIsSetAgainstItsBaselineAndALaterRunComesAfterIt)
{
    saveRun(dir, "LAB7S1-2026-01050900.OWL", 11, 420, {2026, 1, 5, 9, 0, 0});
    const std::string middle = saveRun(dir, "LAB7S1-2026-02050900.OWL", 12, 430, {2026, 2, 5, 9, 0, 0});
    saveRun(dir, "LAB7S1-2026-03050900.OWL", 14, 520, {2026, 3, 5, 9, 0, 0});

    bool shown = false;
    ModalRunner::queueTestAction([&](QDialog& d) {
        auto* dialog = qobject_cast<RunComparisonDialog*>(&d);
        ASSERT_NE(dialog, nullptr);
        shown = true;
        // A reference into the view, so the checks after the change of entry below see the new
        // comparison without fetching it again.
        const ComparisonPageData& data = dialog->view()->data();
        // Chosen first: the newest run before the opened one, not the newest of all.
        EXPECT_EQ(dialog->runList()->currentIndex(), 1);
        EXPECT_EQ(data.earlierFile, QStringLiteral("LAB7S1-2026-01050900.OWL"));
        EXPECT_EQ(data.currentFile, QStringLiteral("LAB7S1-2026-02050900.OWL"));
        // A later run is the follow-up: the difference reads from the opened run forward.
        dialog->runList()->setCurrentIndex(0);
        EXPECT_EQ(data.earlierFile, QStringLiteral("LAB7S1-2026-02050900.OWL"));
        EXPECT_EQ(data.currentFile, QStringLiteral("LAB7S1-2026-03050900.OWL"));
        // The opened run now has the earlier place, so the difference is the March run less the
        // February one.
        const MeasureComparison& rt = data.comparison.measures[4];
        EXPECT_EQ(rt.info->id, MeasureId::HitRtMean);
        ASSERT_TRUE(rt.diff.has_value());
        // Simulated means of 430 and then 520 ms, so the later run is slower and the difference is
        // positive.
        EXPECT_GT(*rt.diff, 0.0);
        d.done(0);
    });
    RunComparisonDialog::open(nullptr, middle);
    EXPECT_TRUE(shown);
}

// One ID in the names but another sex in the files (an ID left at its default, say): the examiner
// is asked, "No" shows nothing, "Yes" shows the two runs without calling either the previous one.
TEST_F(RunComparisonFixture, ARunThatMayBeAnotherSubjectsIsComparedOnlyWhenTheExaminerSaysSo)
{
    saveRun(dir, "LAB7S1-2026-01050900.OWL", 11, 420, {2026, 1, 5, 9, 0, 0}, "F");
    const std::string current = saveRun(dir, "LAB7S1-2026-03050900.OWL", 14, 520, {2026, 3, 5, 9, 0, 0}, "M");

    QString asked;
    // Makes the action that answers the question with a given button and keeps the text that was
    // asked. The button is clicked, so the box closes the way it does for a user.
    const auto answer = [&asked](QMessageBox::StandardButton button) {
        return [&asked, button](QDialog& d) {
            auto* box = qobject_cast<QMessageBox*>(&d);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->objectName(), QStringLiteral("otherSubjectQuestion"));
            asked = box->text();
            box->button(button)->click();
        };
    };
    bool shown = false;
    // Actions are used in the order they are queued. This "No" answers the question asked while
    // the dialog opens, the next action works on the dialog itself, and the "Yes" queued last
    // answers the question that choose(0) brings up from inside it.
    ModalRunner::queueTestAction(answer(QMessageBox::No));
    ModalRunner::queueTestAction([&](QDialog& d) {
        auto* dialog = qobject_cast<RunComparisonDialog*>(&d);
        ASSERT_NE(dialog, nullptr);
        shown = true;
        // Already filled in by the "No" answer, which ran before the dialog was shown.
        EXPECT_NE(asked.indexOf(QStringLiteral("性別")), -1) << asked.toStdString();
        EXPECT_EQ(dialog->view()->data().earlier, nullptr) << "refused: nothing compared";
        // Asks about the same run once more, and this time the queued answer is "Yes".
        dialog->choose(0);
        EXPECT_NE(dialog->view()->data().earlier, nullptr);
        EXPECT_FALSE(dialog->view()->data().sameSubject);
        EXPECT_FALSE(dialog->showsOneSubject());
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("2回の結果の比較"));
        // The page says why, first; the printed page too, without the ID it masks.
        EXPECT_TRUE(dialog->view()->data().subjectReason.contains(QStringLiteral("性別が違います(女 / 男)")))
            << dialog->view()->data().subjectReason.toStdString();
        const QString pdf = dir.filePath(QStringLiteral("two.pdf"));
        ASSERT_TRUE(dialog->reportCommands()->savePdfTo(pdf));
        const std::string text = pdftest::pdfText(pdf.toStdString());
        // Kept as a position, so that the notice can be shown to stand before the first run's
        // heading.
        const std::size_t notice = text.find("別の人の結果かもしれない2回です");
        EXPECT_NE(notice, std::string::npos) << text;
        EXPECT_LT(notice, text.find("1回目")) << text;
        EXPECT_NE(text.find("性別が違います"), std::string::npos) << text;
        EXPECT_NE(text.find("性別 男"), std::string::npos) << text;
        EXPECT_EQ(text.find("LAB7S1"), std::string::npos) << text;
        d.done(0);
    });
    // Has to be queued before open(), although it is used only in the middle of the dialog's own
    // action.
    ModalRunner::queueTestAction(answer(QMessageBox::Yes));
    RunComparisonDialog::open(nullptr, current);
    EXPECT_TRUE(shown);
}

TEST_F(RunComparisonFixture, TellsWhyThereIsNothingToCompare)
{
    const std::string alone = saveRun(dir, "LAB7S9-2026-03050900.OWL", 14, 420, {2026, 3, 5, 9, 0, 0});
    QFile::copy(QString::fromStdString(alone), dir.filePath(QStringLiteral("LAB7S9-2026-01010900.OWL")));
    QFile broken(dir.filePath(QStringLiteral("LAB7S9-2026-01010900.OWL")));
    // Cut to 100 bytes, the only other file of this subject can no longer be read, so the run is
    // left without a partner.
    ASSERT_TRUE(broken.resize(100));

    // In order: no path at all, a path to a file that is not there, and a good run with nothing to
    // set it against.
    const struct {
        std::string path;
        const char* text;
    } cases[] = {
        {"", "比較する結果がありません"},
        {dir.filePath(QStringLiteral("missing-2026-01010900.OWL")).toStdString(), "結果ファイルを読めません"},
        {alone, "同じ被験者IDで同じ課題の結果ファイルがほかにありません"},
    };
    for (const auto& c : cases) {
        QString text;
        ModalRunner::queueTestAction([&text](QDialog& d) {
            // If some other dialog came up, the text would stay empty and the check below would
            // fail.
            if (auto* box = qobject_cast<QMessageBox*>(&d)) {
                text = box->text();
            }
            d.done(0);
        });
        RunComparisonDialog::open(nullptr, c.path);
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.text))) << text.toStdString();
    }
}

} // namespace
} // namespace owl

namespace owl {
namespace {

// A reference group of preset 2 with one band of 40 girls of 8 to 9 and one of 5 boys.
std::string writeNorms(const QTemporaryDir& dir)
{
    TaskConditions conditions;
    applyPreset(conditions, 2);
    ReferenceNorms norms;
    // Taken from the same preset that saveRun() uses, so the group's task matches that of the
    // runs.
    norms.Task = taskConditionFields(snapshotConditions(conditions));
    NormGroup girls;
    // Takes in the age that saveRun() gives its subjects, 8 years and 4 months.
    girls.Band = {8, 9};
    girls.Sex = "F";
    girls.Runs = 40;
    // The group's own 40 values, evenly spread about the mean.
    auto values = [](double mean, double step) {
        std::vector<double> out;
        // The offsets run from -19.5 to +19.5 and cancel out, so the mean is kept exactly:
        // values(450, 4) goes from 372 to 528 about 450.
        for (int i = 0; i < 40; ++i)
            out.push_back(mean + step * (i - 19.5));
        return out;
    };
    // Every measure gets the same made-up norm, so that none is missing from the group.
    for (const MeasureInfo& info : runMeasures()) {
        girls.Measures[info.key] = MeasureNorm{
            40, 10, 2, {{5, 6}, {10, 7}, {25, 9}, {50, 10}, {75, 11}, {90, 13}, {95, 14}}, values(10, 0.2)};
    }
    // Replaces the made-up entry for the one measure whose score is worked out in the tests: mean
    // 450, SD 50.
    girls.Measures["HitRtMean"] =
        MeasureNorm{40,
                    450,
                    50,
                    {{5, 370}, {10, 390}, {25, 420}, {50, 450}, {75, 480}, {90, 510}, {95, 530}},
                    values(450, 4)};
    // Copied after the girls' measures are complete, so the boys start with the same means and
    // SDs.
    NormGroup boys = girls;
    boys.Sex = "M";
    boys.Runs = 5;
    // Brings the boys' count down to 5 and removes the percentiles and single values, while the
    // mean and SD stay.
    for (auto& [key, norm] : boys.Measures) {
        norm.N = 5;
        norm.Percentiles.clear();
        norm.Values.clear();
    }
    norms.Groups = {girls, boys};
    const std::string path = dir.filePath(QStringLiteral("NORMS.json")).toStdString();
    EXPECT_TRUE(writeFileAtomically(path, normsToJson(norms)).ok);
    return path;
}

TEST_F(RunComparisonFixture, ReferenceGroupPlacesTheRunOrSaysTheGroupIsTooSmall)
{
    AppState state;
    state.SettingsPath = dir.filePath(QStringLiteral("OWLSTEST.INI")).toStdString();
    state.NormsFile = "NORMS.json"; // beside the settings file
    writeNorms(dir);
    const std::string girl = saveRun(dir, "LAB7G-2026-03050900.OWL", 21, 420, {2026, 3, 5, 9, 0, 0}, "F");
    const std::string boy = saveRun(dir, "LAB7B-2026-03050900.OWL", 22, 420, {2026, 3, 5, 9, 0, 0}, "M");
    // Analysed apart from the dialog, to give the value its score is checked against.
    const ResultAnalysis run = analyseResult(readResultFile(girl).content);

    NormsLookup seen;
    QString note;
    ModalRunner::queueTestAction([&seen, &note](QDialog& d) {
        auto* dialog = qobject_cast<ReferenceGroupDialog*>(&d);
        ASSERT_NE(dialog, nullptr);
        // Copied out, because the dialog is gone once open() has returned.
        seen = dialog->lookup();
        note = dialog->runNote();
        if (const char* shots = std::getenv("OWLWATCH_SCREENSHOT_DIR")) {
            dialog->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/reference-group.png"));
        }
        d.done(0);
    });
    ReferenceGroupDialog::open(nullptr, state, girl);
    ASSERT_TRUE(seen.matched) << seen.Message;
    // The scores stand in the order of MeasureId, so the id serves as the index.
    const NormScore& rt = seen.Scores[static_cast<std::size_t>(MeasureId::HitRtMean)];
    ASSERT_TRUE(rt.Z && run.measures.HitRtMean);
    // The distance from the group's mean in SDs: a run with a mean of 420 ms would get (420 - 450)
    // / 50 = -0.6.
    EXPECT_DOUBLE_EQ(*rt.Z, (*run.measures.HitRtMean - 450) / 50);
    EXPECT_TRUE(note.isEmpty()) << note.toStdString();

    // A run ended early is placed with its early end said above the table.
    const std::string stopped =
        saveRun(dir, "LAB7G-2026-04050900.OWL", 23, 420, {2026, 4, 5, 9, 0, 0}, "F", 200'000.0);
    // This run was ended after 200'000 ms, that is 200 of the planned 600 seconds.
    ModalRunner::queueTestAction([&note](QDialog& d) {
        note = qobject_cast<ReferenceGroupDialog*>(&d)->runNote();
        d.done(0);
    });
    ReferenceGroupDialog::open(nullptr, state, stopped);
    EXPECT_TRUE(note.startsWith(QStringLiteral("中断: "))) << note.toStdString();
    EXPECT_TRUE(note.contains(QStringLiteral("予定 600 秒"))) << note.toStdString();

    ModalRunner::queueTestAction([&seen](QDialog& d) {
        seen = qobject_cast<ReferenceGroupDialog*>(&d)->lookup();
        if (const char* shots = std::getenv("OWLWATCH_SCREENSHOT_DIR")) {
            d.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/reference-group-small.png"));
        }
        d.done(0);
    });
    ReferenceGroupDialog::open(nullptr, state, boy);
    EXPECT_EQ(seen.Message, "参照群が少なすぎます");
    // The boys' norm still has a mean and an SD from which a score could be worked out, yet none
    // is given for a group of 5.
    EXPECT_FALSE(seen.Scores.front().Z);

    // No NormsFile: the examiner is told where to set it.
    state.NormsFile.clear();
    QString text;
    ModalRunner::queueTestAction([&text](QDialog& d) {
        text = qobject_cast<QMessageBox*>(&d)->text();
        d.done(0);
    });
    ReferenceGroupDialog::open(nullptr, state, girl);
    EXPECT_TRUE(text.contains(QStringLiteral("NormsFile"))) << text.toStdString();
}

} // namespace
} // namespace owl

namespace owl {
namespace {

TEST_F(RunComparisonFixture, MainWindowCommandsWaitForASavedResult)
{
    QDir(dir.path()).mkpath(QStringLiteral("COND"));
    {
        // The inner block closes the file, so the settings are on disk before the main window
        // reads them.
        QFile settings(dir.filePath(QStringLiteral("COND/OWLSTEST.INI")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("[INITIAL]\r\nMeasType=2\r\n[OWLSINFO]\r\nCondType=0\r\n");
    }
    StartupKeys keys;
    keys.MeasType = 2;
    MainWindow window(ProgramFolder(dir.path().toStdString()), keys);
    QAction* compare = window.findChild<QAction*>(QStringLiteral("compareRuns"));
    QAction* norms = window.findChild<QAction*>(QStringLiteral("referenceGroup"));
    ASSERT_TRUE(compare != nullptr && norms != nullptr);
    EXPECT_EQ(compare->text(), QStringLiteral("前回との比較(&L)..."));
    ASSERT_NE(compare->associatedObjects().size(), 0);
    // The enabled state is brought up to date when a menu is about to open, so the signal is
    // emitted for each menu that holds the action.
    for (QObject* owner : compare->associatedObjects()) {
        if (auto* menu = qobject_cast<QMenu*>(owner)) {
            Q_EMIT menu->aboutToShow();
        }
    }
    EXPECT_FALSE(compare->isEnabled());
    EXPECT_FALSE(norms->isEnabled());

    QString text;
    ModalRunner::queueTestAction([&text](QDialog& d) {
        text = qobject_cast<QMessageBox*>(&d)->text();
        d.done(0);
    });
    // Calls the command directly, past the disabled menu entry: it still has to answer with a
    // message and not open an empty dialog.
    window.command(Command::CompareRuns);
    EXPECT_TRUE(text.startsWith(QStringLiteral("比較する結果がありません"))) << text.toStdString();
}

} // namespace
} // namespace owl

namespace owl {
namespace {

using pdftest::holdsInOrder;
using pdftest::linesWith;
using pdftest::pdfText;

// The comparison on show goes to paper and PDF as a page of the report, the subject ID hidden.
TEST_F(RunComparisonFixture, TheComparisonShownPrintsAndSavesAsAReportPage)
{
    saveRun(dir, "LAB7ZQX-2026-01050900.OWL", 11, 420, {2026, 1, 5, 9, 0, 0});
    const std::string current = saveRun(dir, "LAB7ZQX-2026-03050900.OWL", 14, 520, {2026, 3, 5, 9, 0, 0});
    const QString pdf = dir.filePath(QStringLiteral("cmp.pdf"));
    const QString printed = dir.filePath(QStringLiteral("printed.pdf"));
    QString refusal;
    bool shown = false;
    ModalRunner::queueTestAction([&](QDialog& d) {
        auto* dialog = qobject_cast<RunComparisonDialog*>(&d);
        ASSERT_NE(dialog, nullptr);
        shown = true;
        ReportCommands* reports = dialog->reportCommands();
        EXPECT_TRUE(reports->savePdfTo(pdf));
        EXPECT_TRUE(dialog->statusLabel()->text().contains(pdf))
            << dialog->statusLabel()->text().toStdString();
        if (const char* shots = std::getenv("OWLWATCH_SCREENSHOT_DIR")) {
            dialog->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/comparison-saved.png"));
        }

        // Printing to a PDF file needs no printer and lets the printed page be read back like the
        // saved one.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        EXPECT_TRUE(reports->printOn(printer));

        // A name ending in .OWL is never written over.
        ModalRunner::queueTestAction([&refusal](QDialog& box) {
            // Queued from inside the dialog's own action, for the message box that the refused
            // savePdfTo() below brings up.
            refusal = qobject_cast<QMessageBox*>(&box)->text();
            box.done(0);
        });
        EXPECT_FALSE(reports->savePdfTo(QString::fromStdString(current)));
        d.done(0);
    });
    RunComparisonDialog::open(nullptr, current);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(refusal.contains(QStringLiteral(".OWL"))) << refusal.toStdString();
    // The result file is still readable as one, so the refused save has not touched it.
    EXPECT_EQ(readResultFile(current).ok, true);

    // The saved and the printed page have to pass the same checks.
    for (const QString& file : {pdf, printed}) {
        SCOPED_TRACE(file.toStdString());
        const std::string text = pdfText(file.toStdString());
        ASSERT_FALSE(text.empty()) << "pdftotext read nothing";
        EXPECT_NE(text.find("前回との比較"), std::string::npos);
        EXPECT_NE(text.find("＊＊＊-2026-01050900.OWL"), std::string::npos) << text;
        EXPECT_NE(text.find("＊＊＊-2026-03050900.OWL"), std::string::npos) << text;
        EXPECT_EQ(text.find("ZQX"), std::string::npos);
        // The label may stand on more than one line of the page; one of them carrying the flag is
        // enough.
        bool flagged = false;
        for (const std::string& line : linesWith(text, "正反応時間 平均(ms)"))
            flagged = flagged || line.find("偶然を超える差") != std::string::npos;
        EXPECT_TRUE(flagged) << text;
    }
}

// The main window's report places the run in the reference group the settings name, or says why not.
TEST_F(RunComparisonFixture, TheRunsReportPlacesItInTheReferenceGroup)
{
    const std::string normsPath = writeNorms(dir);
    const std::string girl = saveRun(dir, "LAB7G-2026-03050900.OWL", 21, 420, {2026, 3, 5, 9, 0, 0}, "F");
    const std::string boy = saveRun(dir, "LAB7B-2026-03050900.OWL", 22, 420, {2026, 3, 5, 9, 0, 0}, "M");
    const ResultAnalysis girlRun = analyseResult(readResultFile(girl).content);
    ASSERT_TRUE(girlRun.measures.HitRtMean);
    char rt[32];
    char z[32];
    // Written with one decimal for the mean and two for the score, to match the figures as the
    // page prints them.
    std::snprintf(rt, sizeof rt, "%s", decimalText(*girlRun.measures.HitRtMean, 1).c_str());
    std::snprintf(z, sizeof z, "%s", decimalText((*girlRun.measures.HitRtMean - 450) / 50, 2).c_str());

    // A group large enough, one too small, a group file that is not there, and no group file named
    // at all.
    const struct {
        std::string run;
        std::string norms;
        std::vector<std::string> holds;
    } cases[] = {
        {girl, normsPath, {"8-9 歳 女・40 件"}},
        {boy, normsPath, {"8-9 歳 男・5 件", "参照群が少なすぎます"}},
        {girl, normsPath + ".missing", {"参照群ファイルを読めません"}},
        {girl, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.run + " " + c.norms);
        const SessionRecord record = readResultFile(c.run).content.record;
        QWidget window;
        // The source callback refers to this pass's record and case, both of which outlive the
        // commands.
        ReportCommands reports(
            &window,
            [&]() -> std::optional<ReportCommands::Source> {
                ReportCommands::Source s;
                s.record = &record;
                s.filePath = QString::fromStdString(c.run);
                s.normsPath = c.norms;
                return s;
            },
            [](int, const QString&) {});
        // The same name in each pass, so the PDF of one case replaces that of the case before.
        const QString pdf = dir.filePath(QStringLiteral("run.pdf"));
        ASSERT_TRUE(reports.savePdfTo(pdf));
        if (const char* shots = std::getenv("OWLWATCH_SCREENSHOT_DIR")) {
            // The distance from the first element is the number of the case, 0 to 3, which keeps
            // the copies apart.
            QFile::copy(pdf, QString::fromLocal8Bit(shots) +
                                 QStringLiteral("/report-norms-%1.pdf").arg(&c - &cases[0]));
        }
        const std::string text = pdfText(pdf.toStdString());
        for (const std::string& expected : c.holds)
            EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
        // Compares two yes-or-no values: the page is silent about a reference group exactly when
        // no group file was named. A missing file is still mentioned.
        EXPECT_EQ(text.find("参照群") == std::string::npos, c.norms.empty()) << text;
        if (c.run == girl && c.norms == normsPath) {
            bool placed = false;
            // The run's mean, its score and the group's count of 40 must follow the label in this
            // order on a single line, so figures scattered over the page do not pass.
            for (const std::string& line : linesWith(text, "正反応時間 平均(ms)"))
                placed = placed || holdsInOrder(line, "正反応時間 平均(ms)", {rt, z, "40"});
            EXPECT_TRUE(placed) << rt << " z " << z << "\n" << text;
        }
    }
}

} // namespace
} // namespace owl
