#include "app/program.h"
#include "stimulus/display_probe.h"

#include "app/display_connection.h"
#include "app/main_window.h"
#include "app/platform_choice.h"
#include "app/qt_translation.h"
#include "app/result_file_commands.h"
#include "app/signal_watch.h"
#include "app/single_instance.h"
#include "app/startup_recovery.h"
#include "dialogs/lock_problem_dialog.h"
#include "settings/program_folder.h"
#include "settings/settings_store.h"
#include "settings/terminal_text.h"
#include "settings/user_program_folder.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include <cstdio>

namespace owl {

namespace {

// The exit status when there is no display to run on.
constexpr int kExitNoDisplay = 2;

// The result files named on the command line (a file manager passes the one double-clicked).
QStringList resultFileArguments()
{
    QStringList files;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (!arguments[i].startsWith(QLatin1Char('-')))
            files << QFileInfo(arguments[i]).absoluteFilePath();
    return files;
}

// Lock files and sockets that earlier versions kept per program folder.
void removeEarlierLockFiles()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.startsWith(QLatin1Char('/')))
        SingleInstance::removeEarlierLockFiles(runtime);
    const QString cacheHome = qEnvironmentVariable("XDG_CACHE_HOME");
    const QString home = qEnvironmentVariable("HOME");
    const QString cache = cacheHome.startsWith(QLatin1Char('/')) ? cacheHome + QStringLiteral("/owlwatch")
                          : home.startsWith(QLatin1Char('/'))    ? home + QStringLiteral("/.cache/owlwatch")
                                                                 : QString();
    if (!cache.isEmpty()) {
        SingleInstance::removeEarlierLockFiles(cache);
        QDir().rmdir(cache); // only when nothing else is left in it
    }
}

} // namespace

int Program::run(int argc, char** argv)
{
    chooseX11UnderWayland();
    // Qt's xcb platform aborts on a display it cannot open and hangs on one that does not answer.
    if (const DisplayProblem problem = checkX11Display()) {
        std::fprintf(stderr, "owlwatch: %s\n", problem.text.c_str());
        return kExitNoDisplay;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("owlwatch"));
    QApplication::setQuitOnLastWindowClosed(false);
    installQtJapanese(app);

    const ProgramFolder installed = ProgramFolder::ofExecutable();
    // An installed copy keeps the user's files in a folder of the user's own: that folder, the one
    // whose files this copy writes, is the one locked.
    UserProgramFolder settled = chooseUserProgramFolder(installed.root());
    // A second copy brings the first forward and leaves before it reads or writes any file.
    SingleInstance instance(QString::fromStdString(settled.root));
    const QStringList files = resultFileArguments();
    if (!files.isEmpty())
        instance.setFileToOpen(files.constFirst());
    if (const SingleInstance::Claim claim = instance.claim(); claim != SingleInstance::Claim::First) {
        if (claim == SingleInstance::Claim::Second) {
            // The running copy opens the file: one program owns the settings file.
            if (!files.isEmpty())
                std::fprintf(stderr, "owlwatch: 起動中の owlwatch で %s を開きます\n",
                             terminalSafe(files.constFirst().toStdString()).c_str());
            return 0;
        }
        // The lock cannot be had: say why and let the examiner choose, rather than leave unseen.
        if (LockProblemDialog::run(instance.problem(), claim == SingleInstance::Claim::Unanswered) !=
            LockProblemDialog::kStart)
            return 0;
    }
    removeEarlierLockFiles();
    fillUserProgramFolder(settled, installed.root());
    const ProgramFolder folder(settled.root);

    const ProgramFolder::CopyReport copies = folder.copyMissingDefaults();
    const StartupKeys keys = readStartupKeys(folder.settingsFile());
    // A run that did not end (a crash, a kill, a lost display) is saved before anything else.
    StartupRecovery::run(folder, nullptr, true, instance.holdsLock() ? &instance.lockedAt() : nullptr);
    SignalWatch signalWatch;

    auto* window = new MainWindow(folder, keys);
    QObject::connect(&instance, &SingleInstance::activationRequested, window, &MainWindow::comeForward);
    QObject::connect(&instance, &SingleInstance::openRequested, window,
                     [window](const QString& path) { window->resultFiles()->openFile(path); });
    QObject::connect(&signalWatch, &SignalWatch::received, window, &MainWindow::quitBySignal);
    window->show();
    // Without a window manager nothing else gives the window the keyboard. With one, the manager
    // gives it to the new window by itself; asking as well had it hand the keyboard to the main
    // window again after the first notice was up, and a key pressed then was lost.
    if (!DisplayProbe::windowManagerRunning())
        window->activateWindow();
    if (!settled.notice.empty())
        window->showStatusText(5, QString::fromStdString(settled.notice));
    for (const std::string& failure : settled.failed)
        window->addLoadProblem(QString::fromStdString(failure));
    for (const std::string& failure : copies.failed)
        window->addLoadProblem(QString::fromStdString(failure));
    if (!files.isEmpty()) {
        QTimer::singleShot(0, window,
                           [window, file = files.constFirst()] { window->resultFiles()->openFile(file); });
        if (files.size() > 1)
            window->showStatusText(5, QStringLiteral("開けるのは 1 つの結果ファイルだけです: %1 を開きます")
                                          .arg(QFileInfo(files.constFirst()).fileName()));
    }
    const int code = QApplication::exec();
    delete window;
    return code;
}

} // namespace owl
