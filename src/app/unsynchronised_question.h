#pragma once

#include <QString>

class QWidget;

namespace owl {

struct PresentationVerdict;

// Before the subject is shown anything, tells the examiner that the run's figures cannot be shown at
// the display's frames, why, what it means for the figures and what the lab can do, and asks whether
// to go on. Enter goes on, Esc ends the run.
class UnsynchronisedQuestion {
public:
    static QString text(const PresentationVerdict& verdict);
    // True to go on with the run.
    static bool ask(QWidget* over, const PresentationVerdict& verdict);
};

} // namespace owl
