#pragma once

class QCoreApplication;
class QFileDialog;

namespace owl {

// Qt's own texts (the file, print and message dialogs' buttons and labels) in Japanese, the
// program's language, and Japanese the default locale for dates and numbers in Qt's widgets,
// whatever LANG says. Returns false when Qt's Japanese translation is not installed: those texts
// then stay in English and nothing else changes.
bool installQtJapanese(QCoreApplication& app);

// Qt's file list writes its dates in the system's locale, not the default one: this makes the
// dialog's date column follow the program's locale as well.
void showDatesInProgramLocale(QFileDialog& dialog);

} // namespace owl
