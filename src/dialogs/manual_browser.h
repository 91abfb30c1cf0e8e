#pragma once

#include <QDialog>

class QLabel;
class QSplitter;
class QLineEdit;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace owl {

// The manual shown inside the program: its Markdown source with the screenshots beside it, for a
// machine on which no program opens the PDF. One window, reused and raised by each help command.
// It opens inside its screen, lists the chapters and sections beside the text (a click goes there),
// fits the pictures to its width, finds text (Ctrl+F) and closes with Esc. It keeps its own keys:
// the main window's accelerators (Esc, the page keys, Space) do not reach through it.
class ManualBrowser : public QDialog {
    Q_OBJECT
public:
    explicit ManualBrowser(QWidget* parent = nullptr);

    // Loads the source; false (and the window unchanged) when it cannot be read.
    bool load(const QString& markdownPath);

    QTextBrowser* browser() const { return m_browser; }
    QTreeWidget* contents() const { return m_contents; }
    // Shows the find bar with the keyboard in it.
    void openFind();
    // Selects the next (or previous) place of `text` from the selection on, round the end; false and
    // a word in the bar when it is nowhere.
    bool find(const QString& text, bool backwards = false);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fillContents();
    void goTo(QTreeWidgetItem* item);
    void fitPictures();
    void closeFind();

    QLabel* const m_note;
    QTreeWidget* const m_contents;
    QTextBrowser* const m_browser;
    QWidget* const m_findBar;
    QLineEdit* const m_findText;
    QLabel* const m_findMessage;
    QSplitter* m_split = nullptr;
};

} // namespace owl
