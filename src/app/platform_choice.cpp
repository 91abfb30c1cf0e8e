#include "app/platform_choice.h"

#include <QByteArray>
#include <QtGlobal>

namespace owl {

bool chooseX11UnderWayland()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return false;
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
                         qgetenv("XDG_SESSION_TYPE") == QByteArrayLiteral("wayland");
    // Without DISPLAY there is no XWayland to run through; Qt then chooses as it would.
    if (!wayland || qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

} // namespace owl
