/*
 * Follows a manual from Markdown to print. ManualSource turns screenshot lines into numbered
 * markers and looks the pictures up in the given folders; ManualDocument lays the result out on
 * pages of a given size, putting a picture or a note at each marker; ManualPdfWriter starts from
 * the Markdown again and writes the PDF to a path. The document tests compare page numbers and
 * positions with the layout's own figures instead of fixed ones. Pictures and PDFs live in
 * temporary folders, apart from the shipped manual, which is read from the source tree.
 */
#include "manual_document.h"
#include "manual_pdf_writer.h"
#include "manual_source.h"
#include "support/pdf_text.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextTable>

using owl::ManualDocument;
using owl::ManualSource;

namespace {

// One flat colour is enough, since the tests look only at a picture's size and path.
QString writePng(const QTemporaryDir& dir, const QString& name, int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString path = dir.filePath(name);
    image.save(path, "PNG");
    return path;
}

// Qt keeps an inline picture as a character with an image format, so walking the fragments of
// every block finds it, including blocks inside tables.
QList<QTextImageFormat> imagesIn(const QTextDocument& doc)
{
    QList<QTextImageFormat> found;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                found << it.fragment().charFormat().toImageFormat();
    return found;
}

} // namespace

TEST(ManualSource, ScreenshotLinesBecomeMarkersAndAreLookedUpOnlyInTheFolders)
{
    QTemporaryDir shots;
    const QString taken = writePng(shots, QStringLiteral("main.png"), 8, 8);
    const QString text = QStringLiteral("# 章\n"
                                        "![メイン](main.png)\n"
                                        "![まだ](later.png)\n"
                                        "![外](../../etc/passwd)\n"
                                        "文の中の ![画像](main.png) はそのまま\n"
                                        "```\n"
                                        "![コード](main.png)\n"
                                        "```\n");
    // The empty first folder must not end the search: main.png is found through the second.
    const ManualSource source(text, {QString(), shots.path()});
    // Only a line that holds nothing but a picture counts. The picture within a sentence and the
    // one in the code fence do not, which leaves three of the five.
    ASSERT_EQ(source.screenshots().size(), 3);
    EXPECT_EQ(source.screenshots().at(0).caption, QStringLiteral("メイン"));
    EXPECT_EQ(source.screenshots().at(0).foundPath, QFileInfo(taken).absoluteFilePath());
    EXPECT_TRUE(source.screenshots().at(1).foundPath.isEmpty());
    EXPECT_TRUE(source.screenshots().at(2).foundPath.isEmpty())
        << "a name that leaves the folder is not read";
    EXPECT_TRUE(source.markdown().contains(QStringLiteral("文の中の ![画像](main.png) はそのまま")));
    EXPECT_TRUE(source.markdown().contains(QStringLiteral("```\n![コード](main.png)\n```")));
    // The number is the picture's index in screenshots(), found or not: later.png is entry 1, so
    // its line becomes @@OWLSHOT:1.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(source.markdown().contains(QStringLiteral("\n@@OWLSHOT:%1\n").arg(i)));
    // Spaces round a marker are allowed; a marker without a number and ordinary text both give -1.
    EXPECT_EQ(ManualSource::markerIndex(QStringLiteral(" @@OWLSHOT:2 ")), 2);
    EXPECT_EQ(ManualSource::markerIndex(QStringLiteral("@@OWLSHOT:x")), -1);
    EXPECT_EQ(ManualSource::markerIndex(QStringLiteral("本文")), -1);
}

TEST(ManualDocument, PicturesFitThePageAndMissingOnesLeaveANoteWhereTheyGo)
{
    QTemporaryDir shots;
    writePng(shots, QStringLiteral("wide.png"), 4000, 1000);
    const ManualSource source(
        QStringLiteral("# 画面\n\n![広い画面](wide.png)\n\n![検査画面](stim.png)\n\n終わり\n"),
        {shots.path()});
    const QSizeF page(600, 900);
    const ManualDocument manual(source, nullptr, page);
    const QList<QTextImageFormat> images = imagesIn(*manual.document());
    // stim.png is not in the folder, so it must add no image of its own.
    ASSERT_EQ(images.size(), 1);
    // At 4000 x 1000 the picture is far wider than the page. Both sides have to shrink together:
    // at the full 600 it would be 150 high, still 4 to 1.
    EXPECT_LE(images.first().width(), page.width());
    EXPECT_NEAR(images.first().width() / images.first().height(), 4.0, 0.01);
    // The format carries only a name; the pixels must be registered in the document under that
    // name for the picture to be drawn.
    EXPECT_FALSE(
        manual.document()->resource(QTextDocument::ImageResource, QUrl(images.first().name())).isNull());

    const QString text = manual.document()->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("図1　広い画面")));
    EXPECT_TRUE(text.contains(QStringLiteral("［画面写真：検査画面］")));
    EXPECT_TRUE(text.contains(QStringLiteral("stim.png")));
    // A missing picture takes a figure number too, so the numbers stay the same once it is
    // supplied.
    EXPECT_TRUE(text.contains(QStringLiteral("図2　検査画面")));
    EXPECT_FALSE(text.contains(QStringLiteral("@@OWLSHOT")));
    EXPECT_EQ(manual.missingScreenshots(), QStringList{QStringLiteral("stim.png")});
}

TEST(ManualDocument, ContentsGiveThePageEachChapterStartsOnCountedFromTheFirstChapter)
{
    QString text;
    for (int chapter = 1; chapter <= 3; ++chapter) {
        text += QStringLiteral("# 第%1章\n\n").arg(chapter);
        // Chapters of 40, 80 and 120 paragraphs spread the headings over different pages. Each
        // chapter gives one heading of each level, six in all.
        for (int i = 0; i < 40 * chapter; ++i)
            text += QStringLiteral("段落 %1 の文。\n\n").arg(i);
        text += QStringLiteral("## 節%1\n\n本文。\n\n").arg(chapter);
    }
    const ManualSource source(text, {});
    const ManualDocument manual(source, nullptr, QSizeF(500, 700));
    ASSERT_EQ(manual.headings().size(), 6);
    QTextTable* contents = nullptr;
    // If no child frame is a table, the last cast leaves contents null and the assertion below
    // stops the test.
    for (QTextFrame* frame : manual.document()->rootFrame()->childFrames())
        if ((contents = qobject_cast<QTextTable*>(frame)))
            break;
    ASSERT_NE(contents, nullptr);
    ASSERT_EQ(contents->rows(), 6);
    const int base = manual.firstChapterPage();
    int previous = 0;
    for (int row = 0; row < contents->rows(); ++row) {
        const ManualDocument::Heading& h = manual.headings().at(row);
        QTextCursor c = contents->cellAt(row, 0).firstCursorPosition();
        c.setPosition(contents->cellAt(row, 0).lastCursorPosition().position(), QTextCursor::KeepAnchor);
        EXPECT_EQ(c.selectedText(), h.text);
        QTextCursor n = contents->cellAt(row, 1).firstCursorPosition();
        n.setPosition(contents->cellAt(row, 1).lastCursorPosition().position(), QTextCursor::KeepAnchor);
        const int number = n.selectedText().toInt();
        // Layout pages count from 0, printed ones from 1 at the first chapter. With a base of 2, a
        // heading on layout page 5 is listed as 5 - 2 + 1 = 4.
        EXPECT_EQ(number, manual.pageOf(h.block) - base + 1) << h.text.toStdString();
        EXPECT_GE(number, previous);
        previous = number;
        // The heading before a chapter is the section near the previous chapter's end. Other
        // paragraph counts or page sizes could let the chapter start below that section on the
        // same page, as the next test allows, and this check would then fail.
        if (h.level == 1 && row > 0) {
            EXPECT_GT(manual.pageOf(h.block), manual.pageOf(manual.headings().at(row - 1).block))
                << "every chapter starts a page";
        }
    }
    EXPECT_EQ(manual.headings().first().block.text(), QStringLiteral("第1章"));
    EXPECT_EQ(manual.chapterOnPage(manual.pageOf(manual.headings().at(2).block)), QStringLiteral("第2章"));
    EXPECT_EQ(manual.chapterOnPage(0), QString()) << "the contents come before the first chapter";
}

// The last lines of a chapter that run over onto a page leave it nearly empty unless the next
// chapter starts there, below them.
TEST(ManualDocument, NoPageHoldsOnlyTheLastLinesOfAChapter)
{
    int joined = 0;
    // Stepping through the lengths moves the chapter's end up and down the page, so that both
    // outcomes can occur.
    for (int paragraphs = 20; paragraphs <= 60; paragraphs += 2) {
        QString text = QStringLiteral("# 第1章\n\n");
        for (int i = 0; i < paragraphs; ++i)
            text += QStringLiteral("段落 %1 の文。\n\n").arg(i);
        text += QStringLiteral("# 第2章\n\n本文。\n\n");
        const ManualSource source(text, {});
        const ManualDocument manual(source, nullptr, QSizeF(500, 700));
        const QTextBlock second = manual.headings().at(1).block;
        const QTextBlock last = second.previous();
        // Block positions run on through the whole document, 700 to a page. A bottom of 1480 lies
        // on page 2 with 80 used; that is under the 140 demanded below, so the next chapter would
        // have to start there.
        const double bottom = manual.document()->documentLayout()->blockBoundingRect(last).bottom();
        const int lastPage = static_cast<int>(bottom / 700);
        const double used = bottom - lastPage * 700.0;
        if (manual.pageOf(second) == lastPage) {
            ++joined;
            continue;
        }
        EXPECT_GE(used, 0.2 * 700) << paragraphs << " paragraphs: a page with only " << used << " px";
    }
    // Without a joined case the loop could pass without ever meeting a short last page.
    EXPECT_GT(joined, 0) << "some lengths do run over";
}

TEST(ManualPdfWriter, WritesAPdfWithTheCoverAndSaysWhichPicturesAreMissing)
{
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("OWLWATCH.PDF"));
    const owl::ManualPdfWriter::Result r = owl::ManualPdfWriter::write(
        QStringLiteral("# はじめに\n\n本文。\n\n![起動画面](splash.png)\n"), {out.path()},
        {QStringLiteral("みみずく"), QStringLiteral("副題"), QStringLiteral("owlwatch 0.1.0"),
         QStringLiteral("今日"), QString()},
        path);
    // A missing picture does not fail the write; it is only listed in the result.
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_GE(r.pages, 3) << "cover, contents and one chapter";
    EXPECT_EQ(r.missingScreenshots, QStringList{QStringLiteral("splash.png")});
    QFile pdf(path);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5).startsWith("%PDF-"));
    EXPECT_GT(pdf.size(), 10000) << "the Japanese font is embedded";
}

TEST(ManualPdfWriter, AnUnwritablePathIsReportedNotIgnored)
{
    // The target folder does not exist, so the file cannot be created, and the result has to carry
    // the reason.
    const owl::ManualPdfWriter::Result r = owl::ManualPdfWriter::write(
        QStringLiteral("# はじめに\n"), {}, {}, QStringLiteral("/nonexistent-folder/OWLWATCH.PDF"));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
}

// The printed manual names the menu items as the menus show them: "検査の開始(S)", never with the
// accelerator mark of the program's resources.
TEST(ManualPdfWriter, TheShippedManualCarriesNoAcceleratorMark)
{
    QFile source(QStringLiteral(OWLWATCH_SOURCE_DIR "/docs/manual/owlwatch.md"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QString markdown = QString::fromUtf8(source.readAll());
    // Checking the Markdown first tells a mark in the source from one that appears on the way to
    // the PDF.
    EXPECT_FALSE(markdown.contains(QStringLiteral("(&")));

    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("OWLWATCH.PDF"));
    const owl::ManualPdfWriter::Result r =
        owl::ManualPdfWriter::write(markdown, {QStringLiteral(OWLWATCH_SOURCE_DIR "/docs/manual")},
                                    {QStringLiteral("みみずく"), {}, {}, {}, {}}, path);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const std::string text = pdftest::pdfText(path.toStdString());
    // Empty text would satisfy the zero count below without proving anything.
    ASSERT_FALSE(text.empty()) << "pdftotext read nothing";
    EXPECT_EQ(pdftest::count(text, "(&"), 0u);
    EXPECT_GE(pdftest::count(text, "(S)"), 1u) << "the menu items are still named";
}
