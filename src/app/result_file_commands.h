#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QMenu;
class QWidget;

namespace owl {

class MainWindow;

// The file menu's commands for stored results: open a result file (from a file dialog that starts in
// the mask folder, from the recent-files list or from the command line), and show the mask folder in
// the desktop's file manager. A file is read with the strict reader and analysed as the command
// line's report does, then shown through MainWindow::showRecord.
class ResultFileCommands : public QObject {
    Q_OBJECT
public:
    explicit ResultFileCommands(MainWindow& window);

    // Adds the commands to the file menu; the recent list is filled each time the menu opens.
    void addTo(QMenu& fileMenu);

    // Opens `path` and shows it; a refused file gets a message with the reader's reason. Does
    // nothing but say so while a run exists. True when the file is shown.
    bool openFile(const QString& path);
    // The file dialog, starting in the mask folder.
    void chooseAndOpen();
    // The mask folder in the desktop's file manager (created first when missing); when nothing can
    // open it, a box shows its path to copy.
    void openMaskFolder();

    // The recent result files from the settings file, newest first.
    QStringList recentFiles() const;

private:
    void fillRecentMenu();
    bool runExists(const QString& what);
    void tellRefused(const QString& text);
    // Says that nothing could open the folder and shows its path where it can be copied.
    void tellFolderNotOpened(const QString& folder);
    QString maskFolder() const;
    QString inProgramFolder(const QString& path) const;

    MainWindow& m_window;
    QMenu* m_recentMenu = nullptr;
};

} // namespace owl
