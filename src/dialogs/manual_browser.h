#pragma once

#include <QDialog>

class QLabel;
class QTextBrowser;

namespace owl {

// The manual shown inside the program: its Markdown source with the screenshots beside it, for a
// machine on which no program opens the PDF. One window, reused and raised by each help command.
class ManualBrowser : public QDialog {
    Q_OBJECT
public:
    explicit ManualBrowser(QWidget* parent = nullptr);

    // Loads the source; false (and the window unchanged) when it cannot be read.
    bool load(const QString& markdownPath);

    QTextBrowser* browser() const { return m_browser; }

private:
    QLabel* const m_note;
    QTextBrowser* const m_browser;
};

} // namespace owl
