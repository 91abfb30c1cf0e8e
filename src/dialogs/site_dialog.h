#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace owl {

struct AppState;
class ColourLabel;
class HistoryBox;

// The test-site dialog: site name (with its history), the testing computer's name, the stimulus
// monitor's size and the kana switch. It ends only through its set button, and only with both names.
class SiteDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kSet = 1;
    static constexpr int kFirstInch = 8;
    static constexpr int kLastInch = 28;

    // Centred over `parent` (the main window) when one is given, else on the screen.
    explicit SiteDialog(AppState& state, QWidget* parent = nullptr);

    static int open(AppState& state, QWidget* parent = nullptr);

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void updateSetButton();
    void setPressed();

    AppState& m_state;
    HistoryBox* m_site = nullptr;
    QLineEdit* m_pcName = nullptr;
    QComboBox* m_monitor = nullptr;
    QCheckBox* m_kana = nullptr;
    ColourLabel* m_note = nullptr;
    QPushButton* m_set = nullptr;
};

} // namespace owl
