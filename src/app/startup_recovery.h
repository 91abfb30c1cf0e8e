#pragma once

#include <QString>

#include <ctime>

class QDialog;
class QWidget;

namespace owl {

class ProgramFolder;

// At start, once this copy knows it is the only one: temporary files left by a save that was
// killed half-way are removed (a timing summary written whole but not yet renamed is finished), and the
// journal of every run that did not end is turned into its result file (or kept aside when it cannot be).
// Returns what the examiner is told, empty when there was nothing to tell; with showDialog the text is shown
// in a modal dialog.
class StartupRecovery {
public:
    // lockedAt: when this copy took the folder's lock; only temporary files older than that are
    // removed, and none without a lock (another copy may be saving).
    static QString run(const ProgramFolder& folder, QWidget* parent, bool showDialog = true,
                       const timespec* lockedAt = nullptr);

    // The box that shows text: its list scrolls, so the box and its button fit the screen
    // however many runs it names.
    static void buildDialog(QDialog& dialog, const QString& text, bool allSaved);
};

} // namespace owl
