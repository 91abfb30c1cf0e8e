#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace owl {

// The modal question put when a run's result file cannot be written. Nothing is lost while it is
// open: the run stays in memory and in its journal.
class SaveFailureDialog {
public:
    enum class Choice {
        Retry,        // write to the same folder again
        OtherFolder,  // choose a folder and write there
        KeepForLater, // the journal stays; the next start saves it
        Discard,      // only offered when there is no whole journal: the run is given up
    };

    // reason: what went wrong, in plain words; folder: where the file was to go; journalKept: the
    // journal holds the whole run, so it can be kept for later.
    static Choice ask(QWidget* parent, const QString& reason, const QString& folder, bool journalKept);
    // The folder chosen for "save to another folder", empty when none was.
    static QString chooseFolder(QWidget* parent, const QString& start);

    // Tests answer in place of the examiner; an empty function restores the dialogs.
    static void setAnswerForTests(std::function<Choice(const QString& text)> answer,
                                  std::function<QString()> folder = {});
    // The dialog's text, as the examiner reads it.
    static QString text(const QString& reason, const QString& folder, bool journalKept);
};

} // namespace owl
