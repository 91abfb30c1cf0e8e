#pragma once

#include "settings/atomic_file.h"
#include "subject/history_list.h"

#include <QComboBox>

#include <string>

namespace owl {

// A drop-down box with free text whose list is a history list of the subject file. Choosing an entry
// or leaving the box commits its text: the text goes to the top of the history (written at once), the
// list is read back and the text stays in the box.
class HistoryBox : public QComboBox {
    Q_OBJECT
public:
    // limit: the box's text limit in CP932 bytes, terminator included (128 comments, 80 site names).
    // openGap says how the list is read when the box is filled (the site list ends at the first gap).
    HistoryBox(std::string subjectPath, std::string section, std::size_t limit, HistoryGap openGap,
               QWidget* parent = nullptr);

    // Fills the list from the subject file as it is now.
    void reload();
    // The entries as the list shows them.
    std::vector<std::string> entries() const;
    void setText(const QString& text);
    // Writes the text into the history, refills the list and emits committed().
    void commit();
    // Commits only when the text differs from the one last shown or committed (a box still being
    // typed into when its dialog closes).
    void commitIfEdited();
    // Whether the last write of the history succeeded, with its message.
    const WriteResult& lastWrite() const { return m_lastWrite; }

Q_SIGNALS:
    void committed(const QString& text);
    // The history could not be written; the message says so in Japanese, with the reason and the file.
    void writeFailed(const QString& message);

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    std::string m_path;
    std::string m_section;
    std::size_t m_limit;
    HistoryGap m_openGap;
    WriteResult m_lastWrite;
    QString m_committedText;
    bool m_committing = false;
};

} // namespace owl
