/*
 * Shows a Markdown manual in a window of its own, with a contents tree beside the text and a find
 * bar below. load() sets the picture folder, renders the text, then lets fillContents() build the
 * tree and fitPictures() scale the pictures, an order the later steps rely on. The tree and the
 * text are tied by block numbers, which goTo() turns back into a place in the document. Searching
 * works from the browser's text cursor, so a jump from the tree also moves the point where the
 * next search starts. eventFilter() refits pictures and contents rows when their viewports are
 * resized and takes over a few keys before the child widgets see them.
 */
#include "dialogs/manual_browser.h"

#include "wintools/dialog_placement.h"
#include "wintools/tool_fonts.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace owl {

namespace {

// Item data role under which fillContents() stores a heading's block number and goTo() reads it
// back.
constexpr int kBlockRole = Qt::UserRole;

// Finds a picture's own pixel size, whatever size the text gives it now. The document may hold the
// resource as an image, a pixmap or undecoded file bytes, so each form is handled. A picture that
// cannot be found or decoded gives an empty size, which fitPictures() skips.
QSize naturalSize(QTextDocument& document, const QString& name)
{
    const QVariant resource = document.resource(QTextDocument::ImageResource, QUrl(name));
    if (resource.typeId() == QMetaType::QImage)
        return resource.value<QImage>().size();
    if (resource.typeId() == QMetaType::QPixmap)
        return resource.value<QPixmap>().size();
    if (resource.typeId() == QMetaType::QByteArray)
        return QImage::fromData(resource.toByteArray()).size();
    return {};
}

// Measures a contents row for the title wrapped at the list's width; the view then draws it wrapped.
class WrappingTitles : public QStyledItemDelegate {
public:
    explicit WrappingTitles(QTreeWidget* list) : QStyledItemDelegate(list), m_list(list) {}

    // Takes the one-line size from the base class and adds the height of the extra lines. The
    // width left for the title must be worked out here as the view draws it, or the last line
    // would be cut off or a gap left.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Counts the indentation steps left of the title: with a decorated root, a chapter has 1
        // and a section below it has 2.
        int depth = m_list->rootIsDecorated() ? 1 : 0;
        for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
            ++depth;
        const QStyle* style = m_list->style();
        const int margin = (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_list) + 1) * 2;
        const int room = m_list->columnWidth(0) - depth * m_list->indentation() - margin;
        // A list too narrow for any text, as before its first layout, keeps the one-line size.
        if (room <= 0)
            return size;
        const QFontMetrics metrics(option.font);
        const QString text = index.data(Qt::DisplayRole).toString();
        // The height of 100000 is only a bound that the wrapped text will not reach; the width is
        // what forces the line breaks.
        const int wrapped = metrics.boundingRect(QRect(0, 0, room, 100000), Qt::TextWordWrap, text).height();
        // Only the lines beyond the first are added, so the base padding is kept. With a line
        // height of 18 and a base height of 22, a title wrapped to 36 gives 22 + 18 = 40.
        size.setHeight(size.height() + std::max(0, wrapped - metrics.height()));
        return size;
    }

private:
    QTreeWidget* m_list;
};

QPushButton* barButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    // In a dialog, Enter presses an auto-default button. Without this, Enter in the find field
    // could also click one of the bar's buttons or close the window.
    button->setAutoDefault(false);
    return button;
}

} // namespace

ManualBrowser::ManualBrowser(QWidget* parent)
    : QDialog(parent), m_note(new QLabel(this)), m_contents(new QTreeWidget(this)),
      m_browser(new QTextBrowser(this)), m_findBar(new QWidget(this)), m_findText(new QLineEdit(m_findBar)),
      m_findMessage(new QLabel(m_findBar))
{
    setObjectName(QStringLiteral("manual"));
    setWindowTitle(QStringLiteral("使用説明書（みみずく）"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinMaxButtonsHint);
    setModal(false);
    m_note->setText(QStringLiteral("PDF を表示するプログラムが見つからないため、使用説明書をこの画面で表示し"
                                   "ています。Ctrl+F で検索、Esc で閉じます。"));
    m_note->setWordWrap(true);

    m_contents->setObjectName(QStringLiteral("manualContents"));
    m_contents->setHeaderLabel(QStringLiteral("目次"));
    m_contents->header()->setStretchLastSection(true);
    // A long title takes a second line rather than losing its end to "…".
    m_contents->setWordWrap(true);
    m_contents->setTextElideMode(Qt::ElideNone);
    m_contents->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_contents->setItemDelegate(new WrappingTitles(m_contents));
    // Key presses arrive at the list itself but resizes at its viewport, so eventFilter() has to
    // watch both.
    m_contents->installEventFilter(this);
    m_contents->viewport()->installEventFilter(this);
    // Clicking and activating (Enter, for instance) both jump. One action may raise both signals,
    // which does no harm because goTo() ends at the same place each time.
    connect(m_contents, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { goTo(item); });
    connect(m_contents, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { goTo(item); });

    m_browser->setObjectName(QStringLiteral("manualText"));
    m_browser->setOpenExternalLinks(true);
    QFont body = ToolFonts::font(ToolFonts::kFontSmall);
    body.setPixelSize(15);
    m_browser->setFont(body);
    QFont list = body;
    list.setPixelSize(14);
    m_contents->setFont(list);
    // The reader does not edit the text, and the picture formats that fitPictures() rewrites on a
    // resize need no undo steps.
    m_browser->document()->setUndoRedoEnabled(false);
    m_browser->viewport()->installEventFilter(this);

    // The find bar, under the text, shown by Ctrl+F.
    m_findBar->setObjectName(QStringLiteral("manualFind"));
    m_findText->setObjectName(QStringLiteral("manualFindText"));
    m_findText->setPlaceholderText(QStringLiteral("探す言葉"));
    m_findText->setClearButtonEnabled(true);
    m_findText->installEventFilter(this);
    m_findMessage->setObjectName(QStringLiteral("manualFindMessage"));
    auto* previous = barButton(QStringLiteral("前へ"), m_findBar);
    auto* next = barButton(QStringLiteral("次へ"), m_findBar);
    auto* hide = barButton(QStringLiteral("検索を閉じる"), m_findBar);
    auto* findRow = new QHBoxLayout(m_findBar);
    findRow->setContentsMargins(0, 0, 0, 0);
    auto* findLabel = new QLabel(QStringLiteral("検索:"), m_findBar);
    findLabel->setBuddy(m_findText);
    findRow->addWidget(findLabel);
    findRow->addWidget(m_findText, 1);
    findRow->addWidget(previous);
    findRow->addWidget(next);
    findRow->addWidget(m_findMessage);
    findRow->addWidget(hide);
    m_findBar->hide();
    connect(next, &QPushButton::clicked, this, [this] { find(m_findText->text()); });
    connect(previous, &QPushButton::clicked, this, [this] { find(m_findText->text(), true); });
    connect(hide, &QPushButton::clicked, this, &ManualBrowser::closeFind);
    connect(m_findText, &QLineEdit::returnPressed, this, [this] { find(m_findText->text()); });
    // As the word is typed, the match grows where it stands instead of jumping to the next one.
    connect(m_findText, &QLineEdit::textEdited, this, [this](const QString& text) {
        QTextCursor cursor = m_browser->textCursor();
        // Drops the selection but keeps its start. If "ab" is selected at 10 to 12 and "c" is
        // typed, the search runs from 10 and can select "abc" there; from 12 it would miss it.
        cursor.setPosition(cursor.selectionStart());
        m_browser->setTextCursor(cursor);
        find(text);
    });
    auto* findKey = new QShortcut(QKeySequence::Find, this);
    connect(findKey, &QShortcut::activated, this, &ManualBrowser::openFind);
    auto* findNext = new QShortcut(QKeySequence::FindNext, this);
    connect(findNext, &QShortcut::activated, this, [this] { find(m_findText->text()); });
    auto* findPrevious = new QShortcut(QKeySequence::FindPrevious, this);
    connect(findPrevious, &QShortcut::activated, this, [this] { find(m_findText->text(), true); });

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(m_contents);
    split->addWidget(m_browser);
    // Extra width goes to the text when the window grows; the contents list keeps its own.
    split->setStretchFactor(1, 1);
    split->setChildrenCollapsible(false);

    auto* close = barButton(QStringLiteral("閉じる"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_note);
    layout->addWidget(split, 1);
    layout->addWidget(m_findBar);
    layout->addWidget(close, 0, Qt::AlignRight);

    // Inside the screen with room for the window manager's title bar above it, so it can be moved.
    const QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 720);
    // On an available area of 1920 x 1040 this gives 1120 x 915: the width meets its fixed cap,
    // the height its 88 percent.
    resize(std::min(1120, area.width() * 9 / 10), std::min(1000, area.height() * 88 / 100));
    // fillContents() uses this pointer unchecked, so it must be set before load() can be called.
    m_split = split;
    split->setSizes({width() / 4, width() * 3 / 4});
    DialogPlacement::centerDialog(*this);
}

// The file is read before any widget is touched, so a failed open leaves the manual shown earlier
// in place.
bool ManualBrowser::load(const QString& markdownPath)
{
    QFile file(markdownPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromUtf8(file.readAll());
    // The pictures are named relative to the source, as in the printed manual.
    m_browser->setSearchPaths({QFileInfo(markdownPath).absolutePath()});
    // The closing slash marks the path as a folder; without it, relative names would be resolved
    // against the parent folder.
    m_browser->document()->setBaseUrl(
        QUrl::fromLocalFile(QFileInfo(markdownPath).absolutePath() + QLatin1Char('/')));
    m_browser->setMarkdown(text);
    fillContents();
    // Comes after fillContents(), which moves the splitter and so changes the width the pictures
    // must fit.
    fitPictures();
    return true;
}

// Rebuilds the tree from the rendered document, not from the Markdown source, so the block numbers
// are those that goTo() looks up. Then shares the window's width between list and text.
void ManualBrowser::fillContents()
{
    m_contents->clear();
    QTreeWidgetItem* chapter = nullptr;
    for (QTextBlock block = m_browser->document()->begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        // Ordinary text has heading level 0. Headings below level 2 and blank ones get no row.
        if (level <= 0 || level > 2 || block.text().trimmed().isEmpty())
            continue;
        // A section that comes before any chapter has no parent to go under and becomes a
        // top-level row.
        QTreeWidgetItem* item =
            level == 1 || chapter == nullptr ? new QTreeWidgetItem(m_contents) : new QTreeWidgetItem(chapter);
        if (level == 1)
            chapter = item;
        item->setText(0, block.text().trimmed());
        // The number stays good after fitPictures(), which changes character formats but adds or
        // removes no blocks.
        item->setData(0, kBlockRole, block.blockNumber());
    }
    m_contents->expandAll();
    // Room for the longest title where the window has it, at most a third of the width; a longer
    // one wraps.
    int widest = 0;
    const QFontMetrics metrics(m_contents->font());
    for (QTreeWidgetItemIterator it(m_contents); *it; ++it) {
        // Starts at 1 for the root decoration, the same count that WrappingTitles makes for a
        // decorated root.
        int depth = 1;
        for (const QTreeWidgetItem* up = (*it)->parent(); up; up = up->parent())
            ++depth;
        widest =
            std::max(widest, metrics.horizontalAdvance((*it)->text(0)) + depth * m_contents->indentation());
    }
    const int wanted =
        widest + 2 * m_contents->frameWidth() + 24 + m_contents->verticalScrollBar()->sizeHint().width();
    // In a window 1120 wide the limits are 280 and 373, so a wish for 200 becomes 280 and one for
    // 500 becomes 373.
    const int contents = std::clamp(wanted, width() / 4, width() / 3);
    m_split->setSizes({contents, std::max(1, width() - contents)});
}

void ManualBrowser::goTo(QTreeWidgetItem* item)
{
    if (item == nullptr)
        return;
    QTextDocument* document = m_browser->document();
    const QTextBlock block = document->findBlockByNumber(item->data(0, kBlockRole).toInt());
    if (!block.isValid())
        return;
    // Also makes the next search start from this heading.
    m_browser->setTextCursor(QTextCursor(block));
    // The heading at the top of the text, not just somewhere on screen.
    const QRectF where = document->documentLayout()->blockBoundingRect(block);
    // The scroll bar limits the value to its range, so a heading near the end of the manual may
    // stand lower than the top.
    m_browser->verticalScrollBar()->setValue(qRound(where.top()));
}

// Sets each picture to its natural size or the text's width, whichever is smaller. Runs after
// loading and on every resize of the text viewport, and measures from the natural size each time,
// so pictures grow back when the window widens.
void ManualBrowser::fitPictures()
{
    QTextDocument* document = m_browser->document();
    // Room for the vertical scroll bar is kept whether it is on show yet or not, so a picture that
    // brings it does not then need a horizontal one.
    const QScrollBar* bar = m_browser->verticalScrollBar();
    const int room = m_browser->viewport()->width() - (bar->isVisible() ? 0 : bar->sizeHint().width()) -
                     2 * static_cast<int>(document->documentMargin()) - 4;
    if (room <= 0)
        return;
    struct Picture {
        int position;
        int length;
        QTextImageFormat format;
    };
    // Changes are collected first and applied afterwards, because altering formats during the walk
    // would disturb the fragments being iterated.
    std::vector<Picture> changes;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().isImageFormat())
                continue;
            QTextImageFormat image = fragment.charFormat().toImageFormat();
            const QSize natural = naturalSize(*document, image.name());
            if (natural.isEmpty())
                continue;
            // Never wider than the text, never larger than the picture itself.
            const int width = std::min(natural.width(), room);
            // Keeps the proportions: a picture of 1200 x 800 in a room of 772 becomes 772 x 514,
            // rounded down.
            const int height = natural.height() * width / natural.width();
            // Pictures already at the right size are left alone. This saves a new layout, and it
            // ends the cycle if applying a format resizes the viewport and brings another call
            // here.
            if (qRound(image.width()) == width && qRound(image.height()) == height)
                continue;
            image.setWidth(width);
            image.setHeight(height);
            changes.push_back({fragment.position(), fragment.length(), image});
        }
    }
    for (const Picture& picture : changes) {
        QTextCursor cursor(document);
        cursor.setPosition(picture.position);
        cursor.setPosition(picture.position + picture.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(picture.format);
    }
}

void ManualBrowser::openFind()
{
    m_findBar->show();
    m_findText->setFocus();
    // The last word stays in the field but selected, so typing replaces it and Enter repeats it.
    m_findText->selectAll();
}

void ManualBrowser::closeFind()
{
    m_findBar->hide();
    // The keyboard goes back to the text. The word is kept, so the find-next and find-previous
    // keys still work with the bar hidden.
    m_browser->setFocus();
}

// Searches from the text cursor, without regard to case, and makes at most one more attempt from
// the far end. An empty text clears the message and counts as not found.
bool ManualBrowser::find(const QString& text, bool backwards)
{
    m_findMessage->clear();
    if (text.isEmpty())
        return false;
    const QTextDocument::FindFlags flags =
        backwards ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    bool found = m_browser->find(text, flags);
    if (!found) {
        // Round the end: from the other end of the manual.
        QTextCursor cursor = m_browser->textCursor();
        // Moving the cursor also drops the selection. If the second attempt fails too, the cursor
        // stays at this end of the manual and the next search begins there.
        cursor.movePosition(backwards ? QTextCursor::End : QTextCursor::Start);
        m_browser->setTextCursor(cursor);
        found = m_browser->find(text, flags);
    }
    if (!found)
        m_findMessage->setText(QStringLiteral("「%1」は見つかりません").arg(text));
    return found;
}

bool ManualBrowser::eventFilter(QObject* watched, QEvent* event)
{
    // The page keys turn the manual's pages wherever the keyboard is, the contents list included.
    if ((watched == m_contents || watched == m_findText) && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_PageDown || key->key() == Qt::Key_PageUp) {
            // Moves the text by one page while the focus stays where it is; returning true keeps
            // the list or field from acting on the key as well.
            m_browser->verticalScrollBar()->triggerAction(key->key() == Qt::Key_PageDown
                                                              ? QAbstractSlider::SliderPageStepAdd
                                                              : QAbstractSlider::SliderPageStepSub);
            return true;
        }
    }
    if (watched == m_browser->viewport() && event->type() == QEvent::Resize)
        fitPictures();
    // The rows are measured again for the list's new width, so a wrapped title gets its lines.
    if (watched == m_contents->viewport() && event->type() == QEvent::Resize)
        m_contents->doItemsLayout();
    if (watched == m_findText && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & Qt::ShiftModifier)) {
            // Shift+Enter searches backwards. The key must be consumed here, or the field's
            // returnPressed would follow with a forward search and undo the step.
            find(m_findText->text(), true);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Gets the keys that the focused child did not use. Escape is handled here in two stages instead
// of by QDialog, which would close the window at once.
void ManualBrowser::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Esc leaves the search first, then the manual.
        if (m_findBar->isVisible() && m_findBar->isAncestorOf(focusWidget()))
            closeFind();
        else
            close();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace owl
