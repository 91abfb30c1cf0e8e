#pragma once

#include "settings/condition_limits.h"
#include "settings/task_conditions.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;

namespace owl {

// "自由条件の設定": edits the free condition's keys of the settings file. Every field shows its unit
// and what it does; a summary line and the run's length follow the values as they are typed and show
// what will be saved. A field holds only what a run can use and says why it refused what was typed;
// a change the editor still has to make (a value from the file, an interval lengthened for the
// jitter) is listed before the save, and the first press of 保存 puts it where it can be seen.
class FreeConditionDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kSaved = 1;

    // Returns the Japanese reasons the values could not be saved; empty when they were.
    using SaveFunction = std::function<std::vector<std::string>(const TaskConditions&)>;

    // Starts from `current` (the conditions in force); `save` is called with the edited conditions,
    // CondType 0, when the examiner saves. The dialog closes only when `save` succeeds.
    FreeConditionDialog(const TaskConditions& current, SaveFunction save, QWidget* parent = nullptr);
    ~FreeConditionDialog() override;

    static int open(const TaskConditions& current, SaveFunction save, QWidget* parent = nullptr);

    // The conditions as the fields show them now (CondType 0), before any clamp.
    TaskConditions conditions() const;

    // The run's length and how many presentations it holds, for the values given.
    static QString lengthText(const TaskConditions& conditions);

private:
    struct Field;

    void buildControls(const TaskConditions& current);
    void showConditions(const TaskConditions& conditions);
    void updateLines();
    void savePressed();
    // How to keep the interval the examiner typed, when the editor would lengthen it.
    static QString jitterHint(const TaskConditions& typed, const ClampedConditions& clamped);

    TaskConditions m_base; // the fields the dialog does not edit keep these values
    SaveFunction m_save;
    std::vector<Field> m_fields;
    QStringList m_loadNotes; // values that did not fit their field when the dialog opened
    QLabel* m_summary = nullptr;
    QLabel* m_length = nullptr;
    QLabel* m_notice = nullptr;
    QPushButton* m_saveButton = nullptr;
};

} // namespace owl
