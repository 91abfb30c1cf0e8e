#pragma once

#include "results/reference_norms.h"

#include <QDialog>

#include <string>

namespace owl {

struct AppState;

// "参照群での位置": the result shown placed in the site's reference group named by NormsFile.
class ReferenceGroupDialog : public QDialog {
    Q_OBJECT
public:
    ReferenceGroupDialog(NormsLookup lookup, QString normsFile, QWidget* parent = nullptr,
                         QString runNote = QString());
    const NormsLookup& lookup() const { return m_lookup; }
    const QString& runNote() const { return m_runNote; }

    // Opens the dialog for the result file at currentPath, or tells why it cannot.
    static void open(QWidget* parent, const AppState& state, const std::string& currentPath);

private:
    NormsLookup m_lookup;
    QString m_normsFile;
    QString m_runNote; // an early end of the run placed
};

} // namespace owl
