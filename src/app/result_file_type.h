#pragma once

#include <QFileIconProvider>

namespace owl {

// The type the result file chooser shows beside each file. A result file is known by its first
// bytes, whatever the case of its name and whatever the desktop's MIME database says (shared-mime-info
// calls every *.owl an RDF ontology, and a program run from its build folder has no type of its own
// installed); every other file gets the usual description.
class ResultFileIconProvider : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override;
};

// A plain file that begins with the result file's magic. Anything else (a folder, a pipe, a device, a
// file too short or unreadable) is not, and is never waited on.
bool looksLikeResultFile(const QString& path);

} // namespace owl
