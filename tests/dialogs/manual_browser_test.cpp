/*
 * Writes a small Markdown manual with two pictures to a temporary folder, opens it in the viewer
 * and checks picture widths, the contents tree, the search and the page keys. The contents, the
 * find bar and the page keys all act on one text browser, so most checks read its scroll bar, its
 * cursor or its document. Each test shows the window and waits until it is exposed before
 * measuring, since sizes and scroll ranges depend on the layout. The last test loads the manual
 * from the source tree and measures each title of its contents.
 */
#include "dialogs/manual_browser.h"

#include "dialogs/dialog_test_support.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <vector>

namespace owl {
namespace {

// A manual of two chapters, long enough to scroll, with a picture wider than any screen and a small one.
struct ManualFixture : ::testing::Test {
    // The pictures lie beside the text, which names them without a folder, and everything is on
    // disk before load reads it.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QImage wide(2400, 600, QImage::Format_RGB32);
        wide.fill(Qt::blue);
        ASSERT_TRUE(wide.save(dir.filePath(QStringLiteral("wide.png"))));
        QImage small(120, 60, QImage::Format_RGB32);
        small.fill(Qt::red);
        ASSERT_TRUE(small.save(dir.filePath(QStringLiteral("small.png"))));
        QByteArray text = "# はじめに\n\n## みみずくとは\n\n![広い画面](wide.png)\n\n";
        // Enough paragraphs for several pages: the page key test needs a scroll range longer than
        // one page.
        for (int i = 0; i < 120; ++i)
            text += "本文の段落 " + QByteArray::number(i) + "。\n\n";
        text += "# 結果の見方\n\n## "
                "グラフ\n\n![小さい絵](small.png)\n\n反応時間のグラフは最後の段落にあります。\n";
        QFile file(dir.filePath(QStringLiteral("owlwatch.md")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        // Closing flushes the buffered text; load opens the same file by name straight after.
        file.close();
        ASSERT_TRUE(manual.load(file.fileName()));
    }

    // The width each picture is laid out at, in the order of the text.
    std::vector<int> pictureWidths() const
    {
        // An inline picture is a fragment with an image format inside a text block, so both levels
        // are walked. The width is the one set in the format, not that of the file: a picture left
        // without one would report 0.
        std::vector<int> widths;
        for (QTextBlock b = manual.browser()->document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isImageFormat())
                    widths.push_back(qRound(it.fragment().charFormat().toImageFormat().width()));
        return widths;
    }

    // Declared before the viewer, so it is destroyed after it: the folder outlives the window that
    // shows its files.
    QTemporaryDir dir;
    ManualBrowser manual;
};

TEST_F(ManualFixture, OpensInsideTheScreenAndFitsItsPicturesToItsWidth)
{
    manual.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&manual));
    const QRect area = manual.screen()->availableGeometry();
    // frameGeometry includes the window's frame and geometry does not, so the next check asks for
    // room above the contents even where no window manager draws a frame.
    EXPECT_TRUE(area.contains(manual.frameGeometry())) << "whole on the screen";
    EXPECT_GE(manual.geometry().top() - area.top(), 30) << "room for the window manager's title bar";

    // 0 stands for the width the window opens with; 520 then narrows it, so the wide picture has
    // to be fitted a second time.
    for (const int width : {0, 520}) {
        if (width > 0)
            manual.resize(width, manual.height());
        // Read anew at each call, because the viewport's width can change while the layout
        // settles.
        const auto room = [&] { return manual.browser()->viewport()->width(); };
        // The text is laid out a moment later; then nothing is left to scroll sideways.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const std::vector<int> widths = pictureWidths();
            // Both pictures must be there, and the wide one must be smaller than its own 2400; a
            // horizontal range of 0 means nothing sticks out.
            return widths.size() == 2 && widths[0] <= room() && widths[0] < 2400 &&
                   manual.browser()->horizontalScrollBar()->maximum() == 0;
        })) << width;
        const std::vector<int> widths = pictureWidths();
        // A lower bound as well, so a picture shrunk far too much fails: in a viewport 400 wide it
        // must be wider than 300.
        EXPECT_GT(widths[0], room() * 3 / 4) << "the wide picture takes the text's width";
        EXPECT_EQ(widths[1], 120) << "a small picture keeps its own size";
    }
}

TEST_F(ManualFixture, TheContentsListTheChaptersAndSectionsAndAClickGoesThere)
{
    manual.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&manual));
    QTreeWidget* contents = manual.contents();
    // Top-level headings become top-level items and the second level their children, so the index
    // used below relies on these counts.
    ASSERT_EQ(contents->topLevelItemCount(), 2);
    EXPECT_EQ(contents->topLevelItem(0)->text(0), QStringLiteral("はじめに"));
    EXPECT_EQ(contents->topLevelItem(1)->text(0), QStringLiteral("結果の見方"));
    ASSERT_EQ(contents->topLevelItem(1)->childCount(), 1);
    QTreeWidgetItem* graphs = contents->topLevelItem(1)->child(0);
    EXPECT_EQ(graphs->text(0), QStringLiteral("グラフ"));

    // The item's rectangle is in the viewport's coordinates, so the click goes to the viewport and
    // not to the tree itself.
    const QRect item = contents->visualItemRect(graphs);
    QTest::mouseClick(contents->viewport(), Qt::LeftButton, {}, item.center());
    QCoreApplication::processEvents();
    QTextDocument* document = manual.browser()->document();
    // Found by its text, independently of how the viewer keeps its own link from the contents to
    // the heading.
    QTextBlock heading = document->begin();
    while (heading.isValid() && heading.text() != QStringLiteral("グラフ"))
        heading = heading.next();
    ASSERT_TRUE(heading.isValid());
    const int top = qRound(document->documentLayout()->blockBoundingRect(heading).top());
    const QScrollBar* bar = manual.browser()->verticalScrollBar();
    // The section is near the end, where the bar may stop before the heading reaches the top; then
    // the bar's maximum is the right place.
    EXPECT_EQ(bar->value(), std::min(top, bar->maximum())) << "the section at the top of the text";
    // Shows that the click moved the text at all.
    EXPECT_GT(bar->value(), 0);
}

TEST_F(ManualFixture, FindsTextRoundTheEndAndSaysWhenItIsNowhere)
{
    manual.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&manual));
    QTest::keyClick(manual.browser(), Qt::Key_F, Qt::ControlModifier);
    auto* field = manual.findChild<QLineEdit*>(QStringLiteral("manualFindText"));
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isVisible());
    EXPECT_TRUE(field->hasFocus());
    test::typeText(field, QStringLiteral("反応時間")); // as the input method commits it, letter by letter
    // Already selected before Return: the search follows the typing.
    EXPECT_EQ(manual.browser()->textCursor().selectedText(), QStringLiteral("反応時間"));
    const int first = manual.browser()->textCursor().selectionStart();
    // The only place: the next search comes round to it again.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(manual.browser()->textCursor().selectionStart(), first);

    // find reports the failure to its caller as well as in the message, which quotes the words
    // looked for.
    EXPECT_FALSE(manual.find(QStringLiteral("存在しない言葉")));
    EXPECT_EQ(manual.findChild<QLabel*>(QStringLiteral("manualFindMessage"))->text(),
              QStringLiteral("「存在しない言葉」は見つかりません"));

    // Esc leaves the search first, then the manual.
    QTest::keyClick(field, Qt::Key_Escape);
    // The first Esc goes to the search field and hides it; with the bar gone, the second, sent to
    // the text, closes the window.
    EXPECT_FALSE(field->isVisible());
    EXPECT_TRUE(manual.isVisible());
    QTest::keyClick(manual.browser(), Qt::Key_Escape);
    EXPECT_FALSE(manual.isVisible());
}

TEST_F(ManualFixture, ThePageKeysTurnTheTextWhereverTheKeyboardIs)
{
    manual.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&manual));
    QTreeWidget* contents = manual.contents();
    // A tree normally uses the page keys to move its own current item, so the focus and a current
    // item are set to show that it does not do so here.
    contents->setFocus();
    contents->setCurrentItem(contents->topLevelItem(0));
    const QScrollBar* bar = manual.browser()->verticalScrollBar();
    // With more than one page to scroll, the first step cannot be cut short by the end of the
    // text.
    ASSERT_GT(bar->maximum(), bar->pageStep());
    EXPECT_EQ(bar->value(), 0);
    QTest::keyClick(contents, Qt::Key_PageDown);
    EXPECT_EQ(bar->value(), bar->pageStep()) << "one page of text";
    EXPECT_EQ(contents->currentItem(), contents->topLevelItem(0)) << "the contents keep their place";
    // One page down and one up cancel out, which leaves the text one page from the top.
    QTest::keyClick(contents, Qt::Key_PageDown);
    QTest::keyClick(contents, Qt::Key_PageUp);
    EXPECT_EQ(bar->value(), bar->pageStep());

    manual.openFind(); // the bar takes room from the text: its page is shorter now
    // Read after the bar is open, since the position and the page step both belong to the shorter
    // view.
    const int before = bar->value();
    QTest::keyClick(manual.findChild<QLineEdit*>(QStringLiteral("manualFindText")), Qt::Key_PageDown);
    EXPECT_EQ(bar->value(), before + bar->pageStep());
    manual.browser()->setFocus();
    QTest::keyClick(manual.browser(), Qt::Key_PageUp);
    EXPECT_LT(bar->value(), before + bar->pageStep());
}

void checkTitlesWhole(QTreeWidget& contents, const QFontMetrics& metrics);

// The manual the program ships, as the viewer shows it at the smaller screen: every title of the
// contents whole, and no accelerator mark ("(&F)") in any text shown.
TEST(ManualBrowserShipped, ShowsEveryTitleWholeAndNoAcceleratorMark)
{
    ManualBrowser manual;
    manual.resize(1152, 634); // as it opens on a 1280 x 720 screen
    // The folder is a string macro joined to the path at compile time, so the test reads the
    // manual from the source tree.
    ASSERT_TRUE(manual.load(QStringLiteral(OWLWATCH_SOURCE_DIR "/docs/manual/owlwatch.md")));
    manual.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&manual));
    // Opened so that the search bar is on show with the rest of the window.
    manual.openFind();
    const QString text = manual.browser()->document()->toPlainText();
    EXPECT_FALSE(text.contains(QStringLiteral("(&"))) << "a mark in the manual's text";
    // The letter in brackets stays in the text; it is the mark before it that must not appear.
    EXPECT_TRUE(text.contains(QStringLiteral("検査の開始(S)")));
    for (const QLabel* label : manual.findChildren<QLabel*>()) {
        // A label with a buddy turns "&" into its shortcut and does not paint it; one without a
        // buddy shows the character as it is.
        if (label->buddy() == nullptr) {
            EXPECT_FALSE(label->text().contains(QLatin1Char('&'))) << label->text().toStdString();
        }
    }

    QTreeWidget* contents = manual.contents();
    // A quarter of 1152 is 288 pixels, the least the contents may have at this size.
    EXPECT_GE(contents->width(), manual.width() / 4);
    const QFontMetrics metrics(contents->font());
    checkTitlesWhole(*contents, metrics);
    // Narrowed by the examiner: the longer titles wrap.
    auto* split = qobject_cast<QSplitter*>(contents->parentWidget());
    ASSERT_NE(split, nullptr);
    split->setSizes({200, manual.width() - 200});
    // The rows get their new heights only when the pending layout is done; measured sooner, they
    // would still be those of the wide column.
    QCoreApplication::processEvents();
    checkTitlesWhole(*contents, metrics);
}

void checkTitlesWhole(QTreeWidget& contents, const QFontMetrics& metrics)
{
    int titles = 0;
    for (QTreeWidgetItemIterator it(&contents); *it; ++it, ++titles) {
        // Brings the row into view before its rectangle is read.
        contents.scrollToItem(*it);
        const QRect shown = contents.visualItemRect(*it);
        // Whole lines that fit in the row's height, at least one: a row 40 high with lines of 17
        // counts as two, so with 142 usable pixels a title may be up to 284 wide.
        const int lines = std::max(1, shown.height() / metrics.lineSpacing());
        // Wrapped or not, the room the row gives holds the whole title (a little margin aside).
        EXPECT_GE(lines * (shown.width() - 8), metrics.horizontalAdvance((*it)->text(0)))
            << (*it)->text(0).toStdString() << " in " << shown.width() << " x " << shown.height();
        if (lines > 1) {
            // Breaks fall between words and leave gaps at the line ends, so the total width is not
            // proof enough. The title is wrapped again in the same width, in a box 1000 high so
            // the height is not the limit.
            const QRect needed =
                metrics.boundingRect(QRect(0, 0, shown.width() - 8, 1000), Qt::TextWordWrap, (*it)->text(0));
            EXPECT_GE(shown.height(), needed.height()) << (*it)->text(0).toStdString();
        }
    }
    // Without this an empty or half-filled tree would pass, as the loop would have little to
    // check.
    EXPECT_GT(titles, 20);
}

} // namespace
} // namespace owl
