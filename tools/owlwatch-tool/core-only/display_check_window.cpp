// A build without Qt opens no window, so it cannot check the display; it says so.
#include "display_check.h"

namespace owltool {

bool checkDisplay(DisplayReport&, DisplayFailure& failure, const DisplayLost&)
{
    failure.problem = "no-window";
    failure.text = "this owlwatch-tool was built without Qt and cannot open a window to check the display";
    return false;
}

} // namespace owltool
