#pragma once

#include "settings/task_conditions.h"
#include "subject/age.h"

#include <QDialog>

#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QValidator;

namespace owl {

struct AppState;
class ColourLabel;
class HistoryBox;

// The subject information dialog: subject number, name and kana, sex, age, sleep, five comments with
// their history lists, and the task. Every change goes into the application state at once; the dialog
// closes with Start (1), Practice (6) or Cancel (2). Kana selects the children's texts and lists.
class SubjectDialog : public QDialog {
    Q_OBJECT
public:
    enum Answer { Start = 1, Cancel = 2, Practice = 6 };
    static constexpr int kCommentBoxes = 5;

    SubjectDialog(AppState& state, bool kana, QWidget* parent = nullptr);

    // Opens the dialog modally and returns its answer.
    static int open(AppState& state, bool kana, QWidget* parent = nullptr,
                    const CivilDate& today = localToday());

    // The date the age dialog computes the age for.
    void setToday(const CivilDate& today) { m_today = today; }
    bool kana() const { return m_kana; }

    // Shows the state again (after the age dialog), as when the dialog opened.
    void showRecord();

    void done(int answer) override;
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildControls();
    void fillLists();
    void updateStartButton();
    void showSummary();
    void showTaskChoice();
    void selectByData(QComboBox* box, int value);
    // Selects the entry carrying `value`, adding one shown as `text` where the list holds none.
    void showNumber(QComboBox* box, int value, const QString& text);
    void commentCommitted(int index, const QString& text);
    void showWriteFailure(const QString& message);
    // Says why a field did not take what was typed or pasted (fields by their label).
    void watchField(const QValidator* validator, const QString& label);
    void showInputMessage(const QString& text);
    void openAgeDialog();

    AppState& m_state;
    const bool m_kana;
    CivilDate m_today;
    // The condition in force when the dialog opened: Cancel puts it back.
    const TaskConditions m_conditionsAtOpen;
    // The comments when the dialog opened: a practice run does not hand on those typed for it.
    const decltype(SubjectInfo::Comment) m_commentsAtOpen;

    QComboBox* m_task = nullptr;
    QLabel* m_summary = nullptr;
    QLineEdit* m_id = nullptr;
    QLineEdit* m_name1 = nullptr;
    QLineEdit* m_name2 = nullptr;
    QComboBox* m_sex = nullptr;
    QComboBox* m_years = nullptr;
    QComboBox* m_months = nullptr;
    QPushButton* m_ageButton = nullptr;
    QComboBox* m_sleep = nullptr;
    std::array<HistoryBox*, kCommentBoxes> m_comments{};
    ColourLabel* m_note = nullptr;
    QLabel* m_inputMessage = nullptr;
    QLabel* m_missing = nullptr; // what はじめる still waits for
    QPushButton* m_start = nullptr;
    QPushButton* m_practice = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace owl
