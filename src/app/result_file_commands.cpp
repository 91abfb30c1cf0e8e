/*
 * Opens saved results in the main window and shows the examiner the folder that holds them. The
 * file dialog, the recent menu and outside callers meet in openFile, which reads the file, hands
 * its record to the window, updates the recent list in the settings file and sets the status line.
 * No copy of that list is kept here: it is read again from the settings when needed. The folder
 * command runs xdg-open without waiting and tells a failure later, from the process's signals.
 */
#include "app/result_file_commands.h"

#include "app/file_dialog_size.h"
#include "app/main_window.h"
#include "app/qt_translation.h"
#include "app/result_file_type.h"
#include "app/status_line.h"
#include "results/result_open.h"
#include "results/run_timing_check.h"
#include "settings/profile_file.h"
#include "settings/recent_files.h"
#include "wintools/modal_runner.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace owl {

namespace {

QString q(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

} // namespace

ResultFileCommands::ResultFileCommands(MainWindow& window) : QObject(&window), m_window(window) {}

void ResultFileCommands::addTo(QMenu& fileMenu)
{
    QAction* open = fileMenu.addAction(QStringLiteral("結果ファイルを開く(&O)..."), this,
                                       &ResultFileCommands::chooseAndOpen);
    open->setObjectName(QStringLiteral("openResult"));
    m_recentMenu = fileMenu.addMenu(QStringLiteral("最近使った結果ファイル(&F)"));
    m_recentMenu->setObjectName(QStringLiteral("recentResults"));
    connect(m_recentMenu, &QMenu::aboutToShow, this, &ResultFileCommands::fillRecentMenu);
    // Filled now as well, so the submenu has content before it is first opened; later openings
    // refill it and pick up files opened since.
    fillRecentMenu();
    QAction* folder = fileMenu.addAction(QStringLiteral("結果フォルダを開く(&M)"), this,
                                         &ResultFileCommands::openMaskFolder);
    folder->setObjectName(QStringLiteral("openMaskFolder"));
}

QString ResultFileCommands::maskFolder() const
{
    return q(m_window.state().MaskFolder);
}

QString ResultFileCommands::inProgramFolder(const QString& path) const
{
    // A file of the program's own folder by its place there (MASKDATA/…), short enough to read whole
    // on the status line; any other by its whole path.
    const QString folder = q(m_window.state().ProgramFolder);
    // The folder's text is cut off as it stands. With ProgramFolder "/opt/owl/", the path
    // "/opt/owl/MASKDATA/a.OWL" is shown as "MASKDATA/a.OWL"; without the final slash in the
    // folder, the shown path would begin with one.
    return !folder.isEmpty() && path.startsWith(folder) ? path.mid(folder.size()) : path;
}

QStringList ResultFileCommands::recentFiles() const
{
    // Loaded afresh on each call, so changes written by openFile are seen.
    ProfileFile settings(m_window.state().SettingsPath);
    settings.load();
    QStringList list;
    for (const std::string& path : readRecentFiles(settings))
        list << q(path);
    return list;
}

void ResultFileCommands::fillRecentMenu()
{
    m_recentMenu->clear();
    const QStringList files = recentFiles();
    int number = 1;
    for (const QString& path : files) {
        // The number is the accelerator; an ampersand of the name stays an ampersand.
        QString name = QFileInfo(path).fileName();
        name.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // The second file, A&B.OWL, gives "&2 A&&B.OWL": the key is 2 and the name reads as it is.
        // The name is put in last, so a "%1" within it is not taken for a placeholder.
        QAction* item = m_recentMenu->addAction(QStringLiteral("&%1 %2").arg(number++).arg(name), this,
                                                [this, path] { openFile(path); });
        item->setToolTip(path);
        item->setStatusTip(path);
    }
    // A disabled entry stands in for an empty list, so the submenu still says something.
    if (files.isEmpty())
        m_recentMenu->addAction(QStringLiteral("（なし）"))->setEnabled(false);
    m_recentMenu->setToolTipsVisible(true);
}

bool ResultFileCommands::runExists(const QString& what)
{
    // An existing stimulus window counts as a run. The warning is given here, so callers just
    // return on true; what is the phrase placed in its sentence.
    if (m_window.stimulusWindow() == nullptr)
        return false;
    m_window.showStatusText(StatusLine::Warning, QStringLiteral("検査中は%1できません").arg(what));
    return true;
}

void ResultFileCommands::chooseAndOpen()
{
    // Tested before the dialog, so that none opens over a run. openFile tests again because other
    // callers reach it directly.
    if (runExists(QStringLiteral("結果ファイルを開くことは")))
        return;
    const QString folder = maskFolder();
    ResultFileIconProvider types; // outlives the dialog that uses it
    // Starts in the home folder when the result folder does not exist yet.
    QFileDialog dialog(&m_window, QStringLiteral("結果ファイルを開く"),
                       QDir(folder).exists() ? folder : QDir::homePath());
    dialog.setObjectName(QStringLiteral("openResultDialog"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(
        {QStringLiteral("結果ファイル (*.OWL *.owl)"), QStringLiteral("すべてのファイル (*)")});
    dialog.setIconProvider(&types);
    sizeFileDialog(dialog);
    showDatesInProgramLocale(dialog);
    const bool chosen =
        ModalRunner::runDialogBox(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    // Without a window manager nothing else gives the keyboard back.
    m_window.activateWindow();
    if (!chosen)
        return;
    openFile(dialog.selectedFiles().constFirst());
}

bool ResultFileCommands::openFile(const QString& path)
{
    if (runExists(QStringLiteral("結果ファイルを開くことは")))
        return false;
    // Made absolute before use, so the entry in the recent list does not depend on the current
    // directory.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString name = QFileInfo(absolute).fileName();
    OpenedResult opened = openResultFile(absolute.toStdString());
    if (!opened.ok()) {
        // A file that is no longer there leaves the recent list; a damaged one stays, so it can be found.
        if (!QFileInfo::exists(absolute))
            forgetRecentFile(m_window.state().SettingsPath, absolute.toStdString());
        tellRefused(q(opened.refusal(name.toStdString())));
        return false;
    }
    // The record is moved into the window, so opened.analysis->record must not be read after this.
    // It comes before shownTiming(), which is meant to answer for the result now on show.
    m_window.showRecord(std::make_unique<SessionRecord>(std::move(opened.analysis->record)), absolute);
    const RecentFilesUpdate recent =
        rememberRecentFile(m_window.state().SettingsPath, absolute.toStdString());
    const TimingSummaryCheck* timing = m_window.shownTiming();
    const bool timingUnusable =
        timing != nullptr && (timing->status == TimingSummaryCheck::Status::Unreadable ||
                              timing->status == TimingSummaryCheck::Status::Mismatch);
    // One text is shown, in order of weight: trouble with the recent list, then unusable timing,
    // then the plain notice. If the list has a message and the timing is a Mismatch, the status
    // line gives the list's message alone.
    if (!recent.message.empty())
        m_window.showStatusText(StatusLine::Warning, q(recent.message));
    else if (timingUnusable)
        // The panel's line is cut on a small screen: the status line has room for the reason, first.
        m_window.showStatusText(StatusLine::Warning, QStringLiteral("%1　結果ファイル %2 を開きました")
                                                         .arg(q(timing->line()), inProgramFolder(absolute)));
    else
        m_window.showStatusText(
            StatusLine::Notice,
            QStringLiteral("結果ファイル %1 を開きました").arg(inProgramFolder(absolute)));
    return true;
}

void ResultFileCommands::tellRefused(const QString& text)
{
    // The status line takes the first line of the reason; the box shows all of it.
    m_window.showStatusText(StatusLine::Warning, text.section(QLatin1Char('\n'), 0, 0));
    QMessageBox box(QMessageBox::Warning, QStringLiteral("結果ファイルを開く"), text, QMessageBox::Ok,
                    &m_window);
    box.setObjectName(QStringLiteral("refusedResult"));
    ModalRunner::runDialogBox(box);
    m_window.activateWindow();
}

void ResultFileCommands::openMaskFolder()
{
    const QString folder = maskFolder();
    // mkpath also succeeds when the folder is already there, so only a real failure ends the
    // command.
    if (!QDir().mkpath(folder)) {
        m_window.showStatusText(StatusLine::Warning,
                                QStringLiteral("結果フォルダを作れません: %1").arg(folder));
        return;
    }
    // QDesktopServices hands the folder to xdg-open and reports success once it has started, so a
    // desktop without a file manager would say nothing: run xdg-open here and read its exit code.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    // Without xdg-open there is no exit code to read, so Qt's own answer has to do.
    if (opener.isEmpty()) {
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
            tellFolderNotOpened(folder);
        return;
    }
    // Outlives this function, so it is made on the heap and the handlers below hold the folder by
    // value. A process that cannot start never emits finished(), so errorOccurred handles that
    // case and finished() the others; the failure is told once.
    auto* process = new QProcess(this);
    process->setProgram(opener);
    process->setArguments({folder});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // xdg-open may wait for the file manager it starts, so the answer comes when it ends.
    connect(process, &QProcess::finished, this,
            [this, process, folder](int code, QProcess::ExitStatus status) {
                process->deleteLater();
                if (status != QProcess::NormalExit || code != 0)
                    tellFolderNotOpened(folder);
            });
    connect(process, &QProcess::errorOccurred, this, [this, process, folder](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return; // a crash also ends in finished()
        process->deleteLater();
        tellFolderNotOpened(folder);
    });
    // Started after both connections are made, since a failure to start may be signalled at once.
    process->start();
}

void ResultFileCommands::tellFolderNotOpened(const QString& maskFolder)
{
    // Drops a trailing slash, so "/data/MASKDATA/" is shown and copied as "/data/MASKDATA".
    const QString folder = QDir::cleanPath(maskFolder);
    m_window.showStatusText(
        StatusLine::Warning,
        QStringLiteral("結果フォルダを開くプログラムがありません。結果フォルダ: %1").arg(folder));
    // A box that pops up over a run would take the subject's keys: the status line says it then.
    if (m_window.stimulusWindow() != nullptr)
        return;
    QDialog box(&m_window);
    box.setObjectName(QStringLiteral("folderNotOpened"));
    box.setWindowTitle(QStringLiteral("結果フォルダを開く"));
    auto* why =
        new QLabel(QStringLiteral("このコンピュータには、フォルダを開くプログラム（ファイルマネージャ）が"
                                  "見つかりませんでした。\n結果ファイルは次のフォルダにあります。"
                                  "場所をコピーして、ほかのプログラムで開いてください。"),
                   &box);
    why->setWordWrap(true);
    auto* path = new QLineEdit(folder, &box);
    path->setObjectName(QStringLiteral("folderPath"));
    path->setReadOnly(true);
    // Wide enough for the whole path plus 24 pixels, up to 900: a text of 500 gives 524, while one
    // of 1000 gives 900 and has to be scrolled.
    path->setMinimumWidth(std::min(path->fontMetrics().horizontalAdvance(folder) + 24, 900));
    auto* copy = new QPushButton(QStringLiteral("場所をコピー(&C)"), &box);
    copy->setObjectName(QStringLiteral("copyFolderPath"));
    auto* close = new QPushButton(QStringLiteral("閉じる"), &box);
    // Enter closes the box instead of copying.
    close->setDefault(true);
    connect(copy, &QPushButton::clicked, &box, [path] {
        QGuiApplication::clipboard()->setText(path->text());
        // Selecting the text shows what was copied.
        path->selectAll();
    });
    connect(close, &QPushButton::clicked, &box, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(copy);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(&box);
    layout->addWidget(why);
    layout->addWidget(path);
    layout->addLayout(buttons);
    // Selected and focused from the start, so the copy key works without a click.
    path->selectAll();
    path->setFocus();
    ModalRunner::runDialogBox(box);
    m_window.activateWindow();
}

} // namespace owl
