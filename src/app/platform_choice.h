#pragma once

namespace owl {

// Under a Wayland session the program runs through XWayland, where figures can be shown at the
// display's frames (X Present): picks Qt's xcb platform before the application object is made, unless
// the user chose a platform with QT_QPA_PLATFORM. Returns true when it chose xcb.
bool chooseX11UnderWayland();

} // namespace owl
