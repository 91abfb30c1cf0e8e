/*
 * Saves and prints a measurement report through ReportCommands, first on its own and then inside
 * the main window. The fixture hands the commands two callbacks: one supplies the record and the
 * result file's path, or nothing, and the other collects the status messages for the tests to read
 * back. Where a dialog comes up, its answer is queued with ModalRunner before the command is
 * called, because the call returns only once the dialog is closed. The output is judged by the
 * text read back from the PDF and by the files found in the temporary folder.
 */
#include "app/main_window.h"
#include "app/report_commands.h"
#include "app/status_line.h"
#include "results/result_panel_texts.h"
#include "results/statistics.h"
#include "support/figure_files.h"
#include "support/pdf_text.h"
#include "views/view_fixture.h"
#include "wintools/modal_runner.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace owl {
namespace {

std::string pdfText(const QString& pdf)
{
    return pdftest::pdfText(pdf.toStdString());
}

// The commands built by make() keep lambdas that capture this fixture, so they must not outlive
// the test body.
struct ReportCommandsFixture : ::testing::Test {
    void SetUp() override
    {
        results.state.Conditions.TotalTaskTime = 360;
        results.state.Conditions.PositionNum = 2;
        results.state.Conditions.TargetAppear = 500;
        results.state.Conditions.TargetInterval = 1000;
        results.state.Conditions.TargetRandom = 50;
        results.state.Conditions.TargetRate = 50;
        // An unusual ID and name, so that a search of the PDF text for them cannot hit by
        // accident.
        results.state.Subject.ID = "ZQX-4711";
        results.state.Subject.Name1 = "山田太郎";
        results.simulatedRecord(3);
    }
    ReportCommands make(bool shown)
    {
        // Built straight in the caller's variable (guaranteed elision), so no copy or move of the
        // commands takes place.
        return ReportCommands(
            &window,
            [this, shown]() -> std::optional<ReportCommands::Source> {
                // Stands for a window with no result on show.
                if (!shown)
                    return std::nullopt;
                ReportCommands::Source s;
                // A bare pointer: the record stays owned by results, which lives as long as the
                // fixture.
                s.record = results.record.get();
                // No file of this name is written; only the name matters, for the suggested PDF
                // name and the masked name on the page.
                s.filePath = dir.filePath(QStringLiteral("LAB7ZQX-4711-2026-12181030.OWL"));
                return s;
            },
            [this](int kind, const QString& text) {
                statuses.push_back({kind, text});
            });
    }
    std::string expectedRate()
    {
        // Worked out on a copy, so the record the commands read stays as the fixture made it.
        SessionRecord copy = *results.record;
        summariseMinutes(copy);
        return resultPanelTexts(&copy, true).CorrectRate;
    }

    QWidget window;
    test::ResultsFixture results;
    QTemporaryDir dir;
    // Kind and text in order of arrival, so back() is the latest message.
    std::vector<std::pair<int, QString>> statuses;
};

TEST_F(ReportCommandsFixture, InertWithNothingShown)
{
    ReportCommands commands = make(false);
    EXPECT_FALSE(commands.printAction()->isEnabled());
    EXPECT_FALSE(commands.pdfAction()->isEnabled());
    EXPECT_FALSE(commands.savePdfTo(dir.filePath(QStringLiteral("r.pdf"))));
    commands.savePdf(); // no dialog opens: none is queued, and a dialog would fail the run below
    EXPECT_FALSE(ModalRunner::hasTestActions());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(ReportCommandsFixture, SavesThePdfChosenInTheDialog)
{
    ReportCommands commands = make(true);
    EXPECT_TRUE(commands.pdfAction()->isEnabled());
    const QString target = dir.filePath(QStringLiteral("chosen.pdf"));
    QString suggested;
    ModalRunner::queueTestAction([&](QDialog& d) {
        auto& files = static_cast<QFileDialog&>(d);
        // Read before selectFile() replaces the selection; value(0) gives an empty string when
        // nothing is selected.
        suggested = files.selectedFiles().value(0);
        files.selectFile(target);
        d.accept();
    });
    commands.savePdf();
    // Offered beside the result file, under its name.
    EXPECT_EQ(suggested, dir.filePath(QStringLiteral("LAB7ZQX-4711-2026-12181030.pdf")));
    ASSERT_TRUE(QFile::exists(target));
    const std::string text = pdfText(target);
    EXPECT_NE(text.find(expectedRate()), std::string::npos) << text;
    // The name the command line's report prints for the same file.
    EXPECT_NE(text.find("＊＊＊-2026-12181030.OWL"), std::string::npos) << text;
    // The whole part before the year is masked: LAB7ZQX-4711-2026-12181030.OWL becomes
    // ＊＊＊-2026-12181030.OWL, so neither the prefix nor the ID may turn up anywhere in the text.
    for (const char* secret : {"LAB7", "ZQX-4711", "山田太郎"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back().first, StatusLine::Notice);
    EXPECT_TRUE(statuses.back().second.contains(target));
}

TEST_F(ReportCommandsFixture, AFolderThatCannotBeWrittenIsReportedAndNothingIsLeft)
{
    ReportCommands commands = make(true);
    EXPECT_FALSE(commands.savePdfTo(dir.filePath(QStringLiteral("missing/r.pdf"))));
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back().first, StatusLine::Warning);
    EXPECT_TRUE(statuses.back().second.contains(QStringLiteral("フォルダがありません")))
        << statuses.back().second.toStdString();
    // Folders are listed too, so a "missing" folder made along the way would also fail the test.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(ReportCommandsFixture, PrintsOnAPrinter)
{
    ReportCommands commands = make(true);
    QPrinter printer(QPrinter::HighResolution);
    // PDF output to a named file lets printOn() run on a machine without a printer.
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString target = dir.filePath(QStringLiteral("printed.pdf"));
    printer.setOutputFileName(target);
    ASSERT_TRUE(commands.printOn(printer));
    EXPECT_NE(pdfText(target).find(expectedRate()), std::string::npos);
    EXPECT_EQ(statuses.back().first, StatusLine::Notice);
    EXPECT_TRUE(statuses.back().second.contains(target)) << statuses.back().second.toStdString();
}

// With no printer the dialog prints to a file: beside the result file under its name, not the
// home folder's print.pdf, and the status line says where.
TEST_F(ReportCommandsFixture, ThePrintDialogPrintsBesideTheResultFileAndSaysWhere)
{
    if (!QPrinterInfo::availablePrinters().isEmpty())
        GTEST_SKIP() << "a printer is installed: the dialog prints on it by default";
    ReportCommands commands = make(true);
    QString offered;
    ModalRunner::queueTestAction([&](QDialog& d) {
        offered = static_cast<QPrintDialog&>(d).printer()->outputFileName();
        d.accept();
    });
    commands.print();
    const QString expected = dir.filePath(QStringLiteral("LAB7ZQX-4711-2026-12181030.pdf"));
    EXPECT_EQ(offered, expected);
    ASSERT_TRUE(QFile::exists(expected));
    EXPECT_NE(pdfText(expected).find(expectedRate()), std::string::npos);
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back().first, StatusLine::Notice);
    EXPECT_TRUE(statuses.back().second.contains(expected)) << statuses.back().second.toStdString();
}

TEST_F(ReportCommandsFixture, NothingIsPrintedOverAResultFile)
{
    ReportCommands commands = make(true);
    QPrinter printer(QPrinter::HighResolution);
    const QString result = dir.filePath(QStringLiteral("KEEP.OWL"));
    // The temporary QFile creates the file and closes it at the end of the statement. It is empty,
    // so a single byte printed into it would show in the size below.
    ASSERT_TRUE(QFile(result).open(QIODevice::WriteOnly));
    printer.setOutputFileName(result);
    EXPECT_FALSE(commands.printOn(printer));
    EXPECT_EQ(QFileInfo(result).size(), 0);
    EXPECT_EQ(statuses.back().first, StatusLine::Warning);
}

TEST(MainWindowReport, TheCommandsAreInTheFileMenuAndInertWithoutAResult)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("COND")));
    QFile settings(dir.filePath(QStringLiteral("COND/OWLSTEST.INI")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[INITIAL]\r\nMeasType=2\r\n[OWLSINFO]\r\nCondType=0\r\n");
    // Closed, and so flushed, before the main window is built on this folder.
    settings.close();
    test::writeRunFigures(dir.path());
    StartupKeys keys;
    keys.MeasType = 2;
    MainWindow window(ProgramFolder(dir.path().toStdString()), keys);
    window.show();
    QMenu* file = window.menuBar()->actions().value(0)->menu();
    ASSERT_NE(file, nullptr);
    QStringList items;
    for (QAction* a : file->actions())
        items << a->text();
    EXPECT_TRUE(items.contains(QStringLiteral("印刷(&I)..."))) << items.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(items.contains(QStringLiteral("PDF に保存(&D)...")));
    ReportCommands* commands = window.reportCommands();
    ASSERT_NE(commands, nullptr);
    // Refreshes the enabled state directly, without opening the menu.
    commands->updateEnabled();
    EXPECT_FALSE(commands->printAction()->isEnabled());
    // Nor while a run is on.
    window.command(Command::StartPractice);
    ASSERT_NE(window.stimulusWindow(), nullptr);
    commands->updateEnabled();
    EXPECT_FALSE(commands->pdfAction()->isEnabled());
    window.command(Command::EndRun);
    // The stimulus window goes away through the event loop, so the test waits up to 2 seconds for
    // it before the main window is destroyed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.stimulusWindow() == nullptr; }, 2000));
}

} // namespace
} // namespace owl
