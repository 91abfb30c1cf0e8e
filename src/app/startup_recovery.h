#pragma once

#include <QString>

class QWidget;

namespace owl {

class ProgramFolder;

// At start, once this copy knows it is the only one: temporary files left by a save that was
// killed half-way are removed, and the journal of every run that did not end is turned into its
// result file (or kept aside when it cannot be). Returns what the examiner is told, empty when
// there was nothing to tell; with showDialog the text is shown in a modal dialog.
class StartupRecovery {
public:
    static QString run(const ProgramFolder& folder, QWidget* parent, bool showDialog = true);
};

} // namespace owl
