#pragma once

#include "subject/age.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace owl {

struct AppState;
class ColourLabel;

// The age dialog: a date of birth picked from year, month and day lists gives the age for today.
// The age it shows is the last valid one, kept for the whole run of the program; set stores the date
// of birth and that age into the state.
class AgeDialog : public QDialog {
    Q_OBJECT
public:
    enum Answer { Set = 1, Cancel = 2 };

    AgeDialog(AppState& state, bool kana, const CivilDate& today, QWidget* parent = nullptr);

    static int open(AppState& state, bool kana, QWidget* parent = nullptr,
                    const CivilDate& today = localToday());

    // The last valid age shown by the dialog; lasts for the program's run.
    static Age lastValidAge();
    static void resetLastValidAge();

    // The working date of birth.
    CivilDate workingDate() const { return m_working; }

    void reject() override;

private:
    void buildControls();
    void fitYearBox();
    void buildYearList();
    void showAge();
    void showLastValidAge();
    void setPressed();

    AppState& m_state;
    const bool m_kana;
    const CivilDate m_today;
    CivilDate m_working;

    QComboBox* m_year = nullptr;
    QComboBox* m_month = nullptr;
    QComboBox* m_day = nullptr;
    QCheckBox* m_wareki = nullptr;
    QLabel* m_age = nullptr;
    ColourLabel* m_note = nullptr;
    QPushButton* m_set = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace owl
