/*
 * Sounds a beep through one program-wide handler, held in a function-local static that is created
 * on first use.
 */
#include "wintools/system_beep.h"

#include <QApplication>

namespace owl {

namespace {

SystemBeep::Handler& handler()
{
    static SystemBeep::Handler h;
    return h;
}

} // namespace

void SystemBeep::play()
{
    if (handler())
        handler()();
    else
        QApplication::beep();
}

void SystemBeep::setHandler(Handler h)
{
    handler() = std::move(h);
}

} // namespace owl
