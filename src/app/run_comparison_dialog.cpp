/*
 * Lets the examiner set the run in the opened result file against another run and print the pair.
 * The static open() reads the file, searches for related runs and builds the dialog only when
 * there is at least one. The constructor wires the list, the scrolled view and the report buttons,
 * then calls choose(), which works out the order in time, checks the subject and fills the view.
 * What choose() leaves in m_chosen, m_sameSubject and m_subject is read later by the report
 * callbacks, so printing follows the comparison on show.
 */
#include "app/run_comparison_dialog.h"

#include "app/comparison_view.h"
#include "app/report_commands.h"
#include "app/status_line.h"
#include "report/comparison_report_page.h"
#include "report/report_document.h"
#include "results/result_file_reader.h"
#include "wintools/modal_runner.h"
#include "wintools/tool_fonts.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace owl {

namespace {

QString fileName(const std::string& path)
{
    return QString::fromStdString(std::filesystem::path(path).filename().string());
}

QString runLabel(const RelatedRun& run)
{
    // Zero padding keeps the labels aligned: month 3, day 5 at 9:07 reads 03/05 09:07 after the
    // year. The file's name follows without its folder.
    const StartStamp& s = run.run.record.Start;
    return QString::asprintf("%04d/%02d/%02d %02d:%02d", s.StartYear, s.StartMonth, s.StartDay, s.StartHour,
                             s.StartMinute) +
           QStringLiteral("   %1").arg(fileName(run.path));
}

void tell(QWidget* parent, QMessageBox::Icon icon, const QString& text)
{
    QMessageBox box(icon, QStringLiteral("前回との比較"), text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("comparisonMessage"));
    ModalRunner::runDialogBox(box);
}

} // namespace

RunComparisonDialog::RunComparisonDialog(std::string currentPath, ResultAnalysis current,
                                         RelatedRunsResult related, QWidget* parent)
    : QDialog(parent), m_currentPath(std::move(currentPath)), m_current(std::move(current)),
      m_related(std::move(related))
{
    setObjectName(QStringLiteral("RUNCOMPARISON"));
    setWindowTitle(QStringLiteral("前回との比較"));
    setFont(ToolFonts::font(ToolFonts::kFontSmall));

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("比較する回(&R):"), this);
    m_list = new QComboBox(this);
    m_list->setObjectName(QStringLiteral("runList"));
    label->setBuddy(m_list);
    // Items go in unsorted and unfiltered, so a list index is also an index into m_related.runs;
    // choose() and the baseline index below depend on that.
    for (const RelatedRun& run : m_related.runs) {
        m_list->addItem(runLabel(run));
    }
    top->addWidget(label);
    top->addWidget(m_list, 1);
    layout->addLayout(top);
    if (m_related.unreadable > 0) {
        m_note =
            new QLabel(QStringLiteral("同じ被験者の結果ファイルのうち %1 件は読めないため一覧にありません。")
                           .arg(m_related.unreadable),
                       this);
        layout->addWidget(m_note);
    }

    m_view = new ComparisonView(this);
    // A window too small for the page's text scrolls it rather than shrinking it.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("comparisonScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(m_view);
    layout->addWidget(scroll, 1);
    // The comparison on show goes to paper or PDF the way the main window's report does.
    m_reports = new ReportCommands(
        this, [this] { return m_chosen >= 0; },
        [this]() -> std::optional<ReportCommands::Job> {
            // Without a comparison m_chosen is -1, which the cast below would turn into a huge
            // index.
            if (m_chosen < 0)
                return std::nullopt;
            const RelatedRun& other = m_related.runs[static_cast<std::size_t>(m_chosen)];
            // As on screen: the earlier run of the two is the baseline.
            const bool otherIsLater = startsBefore(m_current.record.Start, other.run.record.Start);
            const std::string& earlierPath = otherIsLater ? m_currentPath : other.path;
            const std::string& laterPath = otherIsLater ? other.path : m_currentPath;
            ReportDocument document(ToolFonts::japaneseFamily());
            document.setFooterText(reportFooterText());
            // The pages hide the subject ID that the program's file names carry, but not that there
            // are two.
            auto page = std::make_unique<ComparisonReportPage>(
                otherIsLater ? m_current : other.run,
                shownComparisonFileName(fileName(earlierPath), false, m_subject, 0),
                otherIsLater ? other.run : m_current,
                shownComparisonFileName(fileName(laterPath), false, m_subject, 1), m_sameSubject,
                shownSubjectReason(m_subject, false));
            page->setTiming(ComparisonTiming::of(earlierPath), ComparisonTiming::of(laterPath));
            document.addPage(std::move(page));
            // The suggested PDF is named after the opened file, whichever of the two runs is
            // earlier, and lies in its folder: run.owl gives run-比較.pdf. completeBaseName() drops
            // only the last suffix, so a.b.owl gives a.b-比較.pdf.
            const QFileInfo current(QString::fromStdString(m_currentPath));
            return ReportCommands::Job{
                std::move(document), QString::fromUtf8(comparisonTitle(m_sameSubject)),
                current.dir().filePath(current.completeBaseName() + QStringLiteral("-比較.pdf"))};
        },
        [this](int kind, const QString& text) {
            // A warning gets a box of its own, and the line is emptied so that no older message
            // stays behind it; other kinds go to the line.
            if (kind == StatusLine::Warning) {
                m_status->clear();
                tell(this, QMessageBox::Warning, text);
                return;
            }
            m_status->setText(text);
            m_status->setToolTip(text);
        });
    auto* bottom = new QHBoxLayout;
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("comparisonStatus"));
    // A long path must not widen the dialog past the screen: the line is cut, the tooltip holds it all.
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bottom->addWidget(m_status, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("閉じる"));
    QPushButton* print = buttons->addButton(QStringLiteral("印刷(&P)..."), QDialogButtonBox::ActionRole);
    print->setObjectName(QStringLiteral("printComparison"));
    QPushButton* pdf = buttons->addButton(QStringLiteral("PDF に保存(&D)..."), QDialogButtonBox::ActionRole);
    pdf->setObjectName(QStringLiteral("saveComparisonPdf"));
    connect(print, &QPushButton::clicked, m_reports, &ReportCommands::print);
    connect(pdf, &QPushButton::clicked, m_reports, &ReportCommands::savePdf);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);

    const int baseline = static_cast<int>(baselineIndex(m_related.runs, m_current.record.Start));
    // Set before the connect, so that choose() runs once, by the direct call. Relying on the
    // signal would fail for index 0: the box already selects its first item when it is filled, and
    // an unchanged index emits nothing.
    m_list->setCurrentIndex(baseline);
    connect(m_list, &QComboBox::currentIndexChanged, this, &RunComparisonDialog::choose);
    choose(baseline);

    // Large enough to read, small enough for a 1280 x 720 screen.
    const QRect available =
        parent != nullptr && parent->screen() != nullptr ? parent->screen()->availableGeometry()
        : QGuiApplication::primaryScreen() != nullptr ? QGuiApplication::primaryScreen()->availableGeometry()
                                                      : QRect(0, 0, 1280, 720);
    // On a 1280 x 720 area this gives 1200 x 662 (1203 is capped, 662.4 is cut); on 1920 x 1080
    // both caps apply, 1200 x 860.
    resize(std::min(1200, available.width() * 94 / 100), std::min(860, available.height() * 92 / 100));
}

RunComparisonDialog::~RunComparisonDialog() = default;

void RunComparisonDialog::choose(int index)
{
    // An index outside the runs, such as the -1 a combo box reports for no selection, leaves the
    // present comparison as it is.
    if (index < 0 || index >= static_cast<int>(m_related.runs.size())) {
        return;
    }
    const RelatedRun& other = m_related.runs[static_cast<std::size_t>(index)];
    // The earlier run of the two is the baseline, whichever was opened: a difference reads forward in time.
    const bool otherIsLater = startsBefore(m_current.record.Start, other.run.record.Start);
    // The list holds the runs whose names carry the same ID; what the files hold of the subject must
    // agree too (an ID left at its default is shared by everyone).
    const std::string& earlierPath = otherIsLater ? m_currentPath : other.path;
    const std::string& laterPath = otherIsLater ? other.path : m_currentPath;
    // The earlier run goes first, for names and analyses alike; the report callback passes the
    // stored result on with 0 for the earlier name and 1 for the later, so the two orders have to
    // agree.
    const SubjectCheck subject =
        checkSameSubject(fileName(earlierPath).toStdString(), otherIsLater ? m_current : other.run,
                         fileName(laterPath).toStdString(), otherIsLater ? other.run : m_current);
    const bool same = subject.match == SubjectMatch::Same;
    // A yes is remembered per index, so going back to that run in this dialog asks nothing; a no
    // is not, so choosing the run again asks again.
    if (!same && std::find(m_allowedOtherSubject.begin(), m_allowedOtherSubject.end(), index) ==
                     m_allowedOtherSubject.end()) {
        QMessageBox box(
            QMessageBox::Question, QString::fromUtf8(comparisonTitle(false)),
            QStringLiteral("この2回は同じ被験者の結果と確かめられません。\n%1。\n\n"
                           "それでも比べますか(前回との比較ではなく、2回の結果の比較として示します)?")
                .arg(QString::fromStdString(subject.reason)),
            QMessageBox::Yes | QMessageBox::No, this);
        box.setObjectName(QStringLiteral("otherSubjectQuestion"));
        box.button(QMessageBox::Yes)->setText(QStringLiteral("比べる(&Y)"));
        box.button(QMessageBox::No)->setText(QStringLiteral("比べない(&N)"));
        box.setDefaultButton(QMessageBox::No);
        if (ModalRunner::runDialogBox(box) != QMessageBox::Yes) {
            // The list keeps pointing at the refused run, so m_chosen and not the list's index
            // tells whether something is on show; -1 makes the report callbacks offer nothing.
            m_chosen = -1;
            m_view->setData(ComparisonPageData{});
            m_status->setText(QStringLiteral("別の被験者かもしれないため比べていません。"));
            return;
        }
        m_allowedOtherSubject.push_back(index);
    }
    m_chosen = index;
    m_sameSubject = same;
    m_subject = subject;
    setWindowTitle(QString::fromUtf8(comparisonTitle(same)));
    m_status->clear();
    ComparisonPageData data;
    // These are addresses inside m_current and m_related.runs, not copies. Neither member is
    // altered after construction, so the addresses hold while the dialog runs.
    data.earlier = otherIsLater ? &m_current : &other.run;
    // Here current means the later run, not the opened one: when an older file was opened and the
    // chosen run is later, this points at the chosen run.
    data.current = otherIsLater ? &other.run : &m_current;
    data.comparison = compareRuns(*data.earlier, *data.current);
    data.earlierFile = fileName(otherIsLater ? m_currentPath : other.path);
    data.currentFile = fileName(otherIsLater ? other.path : m_currentPath);
    data.sameSubject = same;
    data.subjectReason = QString::fromStdString(subject.reason);
    data.earlierTiming = ComparisonTiming::of(otherIsLater ? m_currentPath : other.path);
    data.currentTiming = ComparisonTiming::of(otherIsLater ? other.path : m_currentPath);
    m_view->setData(std::move(data));
}

// Each failure is told in a box and ends the call before a dialog exists, so the constructor
// receives a readable current run and a list that is not empty.
void RunComparisonDialog::open(QWidget* parent, const std::string& currentPath, const std::string& maskFolder)
{
    if (currentPath.empty()) {
        tell(parent, QMessageBox::Information,
             QStringLiteral(
                 "比較する結果がありません。検査を終えるか結果ファイルを開いてから選んでください。"));
        return;
    }
    const ResultFileReadResult read = readResultFile(currentPath);
    if (!read.ok) {
        tell(parent, QMessageBox::Warning,
             QStringLiteral("結果ファイルを読めません: %1\n%2")
                 .arg(QString::fromStdString(currentPath), QString::fromStdString(read.japaneseReason)));
        return;
    }
    RelatedRunsResult related = findRelatedRuns(currentPath, read.content.record.Conditions, maskFolder);
    // Tested before the empty list, so that a failed search is not told as a search that found no
    // other run.
    if (!related.error.empty()) {
        tell(parent, QMessageBox::Warning, QString::fromStdString(related.error));
        return;
    }
    if (related.runs.empty()) {
        QString text =
            QStringLiteral("同じ被験者IDで同じ課題の結果ファイルがほかにありません。\n(探した場所: %1)")
                .arg(QString::fromStdString(std::filesystem::path(currentPath).parent_path().string()));
        // No dialog opens here, so the count its note would show is added to this message.
        if (related.unreadable > 0) {
            text += QStringLiteral("\n同じ被験者の結果ファイルのうち %1 件は読めませんでした。")
                        .arg(related.unreadable);
        }
        tell(parent, QMessageBox::Information, text);
        return;
    }
    RunComparisonDialog dialog(currentPath, analyseResult(read.content), std::move(related), parent);
    ModalRunner::runDialogBox(dialog);
}

} // namespace owl
