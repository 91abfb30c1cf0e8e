#pragma once

class QCoreApplication;

namespace owl {

// Qt's own texts (the file, print and message dialogs' buttons and labels) in Japanese, the
// program's language. Returns false when Qt's Japanese translation is not installed: those texts
// then stay in English and nothing else changes.
bool installQtJapanese(QCoreApplication& app);

} // namespace owl
