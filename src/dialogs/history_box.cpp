#include "dialogs/history_box.h"

#include "dialogs/cp932_limit_validator.h"
#include "settings/profile_file.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QSignalBlocker>

namespace owl {

HistoryBox::HistoryBox(std::string subjectPath, std::string section, std::size_t limit, HistoryGap openGap,
                       QWidget* parent)
    : QComboBox(parent), m_path(std::move(subjectPath)), m_section(std::move(section)), m_limit(limit),
      m_openGap(openGap)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // No inline completion: leaving the box must keep exactly what was typed, not a longer entry
    // that the completer filled in.
    setCompleter(nullptr);
    setMaxCount(kHistoryListSize);
    setValidator(new Cp932LimitValidator(limit > 0 ? limit - 1 : 0, this));
    // Long texts must not widen the dialog; the list pops up wide enough instead.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(24);
    connect(this, &QComboBox::activated, this, [this](int) { commit(); });
}

void HistoryBox::reload()
{
    ProfileFile file(m_path);
    m_lastWrite = file.load();
    const QString text = currentText();
    const QSignalBlocker block(this);
    clear();
    for (const std::string& entry : readHistoryList(file, m_section, m_limit, m_openGap))
        addItem(QString::fromStdString(entry));
    setCurrentIndex(-1);
    setEditText(text);
}

std::vector<std::string> HistoryBox::entries() const
{
    std::vector<std::string> list;
    for (int i = 0; i < count(); ++i)
        list.push_back(itemText(i).toStdString());
    return list;
}

void HistoryBox::setText(const QString& text)
{
    const QSignalBlocker block(this);
    setCurrentIndex(-1);
    setEditText(text);
    m_committedText = text;
}

void HistoryBox::commitIfEdited()
{
    if (currentText() != m_committedText)
        commit();
}

void HistoryBox::commit()
{
    if (m_committing)
        return;
    m_committing = true;
    const QString text = currentText();
    m_committedText = text;
    ProfileFile file(m_path);
    const HistoryUpdate update = updateHistoryList(file, m_section, entries(), text.toStdString(), m_limit);
    m_lastWrite = update.write;
    // A failed write leaves the list as it was shown: the file was not changed.
    if (update.write.ok) {
        const QSignalBlocker block(this);
        clear();
        for (const std::string& entry : update.list)
            addItem(QString::fromStdString(entry));
        setCurrentIndex(-1);
        setEditText(text);
    }
    m_committing = false;
    Q_EMIT committed(text);
    if (!update.write.ok) {
        Q_EMIT writeFailed(QStringLiteral("履歴を保存できません: %1 (%2)")
                               .arg(QString::fromStdString(japaneseErrorText(update.write.error)),
                                    QString::fromStdString(m_path)));
    }
}

void HistoryBox::focusOutEvent(QFocusEvent* event)
{
    QComboBox::focusOutEvent(event);
    // Opening the box's own list moves the focus to the list; that is not leaving the box.
    if (event->reason() != Qt::PopupFocusReason)
        commit();
}

} // namespace owl
