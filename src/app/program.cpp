#include "app/program.h"

#include "app/main_window.h"
#include "app/platform_choice.h"
#include "app/single_instance.h"
#include "settings/program_folder.h"
#include "settings/settings_store.h"
#include "settings/user_program_folder.h"

#include <QApplication>

namespace owl {

int Program::run(int argc, char** argv)
{
    chooseX11UnderWayland();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("owlwatch"));
    QApplication::setQuitOnLastWindowClosed(false);

    const ProgramFolder installed = ProgramFolder::ofExecutable();
    // A second copy brings the first forward and leaves before it reads or writes any file.
    SingleInstance instance(QString::fromStdString(installed.root()));
    if (!instance.claim())
        return 0;
    // An installed copy keeps the user's files in a folder of the user's own.
    const UserProgramFolder settled = settleUserProgramFolder(installed.root());
    const ProgramFolder folder(settled.root);

    const ProgramFolder::CopyReport copies = folder.copyMissingDefaults();
    const StartupKeys keys = readStartupKeys(folder.settingsFile());

    auto* window = new MainWindow(folder, keys);
    QObject::connect(&instance, &SingleInstance::activationRequested, window, [window] {
        if (window->isMinimized())
            window->showNormal();
        window->raise();
        window->activateWindow();
    });
    window->show();
    // Without a window manager nothing else gives the window the keyboard.
    window->activateWindow();
    if (!settled.notice.empty())
        window->showStatusText(5, QString::fromStdString(settled.notice));
    for (const std::string& failure : settled.failed)
        window->showStatusText(6, QString::fromStdString(failure));
    for (const std::string& failure : copies.failed)
        window->showStatusText(6, QString::fromStdString(failure));
    const int code = QApplication::exec();
    delete window;
    return code;
}

} // namespace owl
