#pragma once

class QWidget;

namespace owl {

// Placing dialogs: on the screen, or over another window. Both keep the whole window on the screen
// that holds it as far as it fits (the top-left corner stays visible if it does not).
class DialogPlacement {
public:
    // Centres `dialog` on the available area of its screen.
    static void centerDialog(QWidget& dialog);
    // Centres `window` over `reference` (a top-level window or a child widget).
    static void centerOverWindow(QWidget& window, const QWidget& reference);
};

} // namespace owl
