#include "manual_document.h"

#include "manual_source.h"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <QUrl>

#include <algorithm>

namespace owl {

namespace {

const char* const kContentsMarker = "@@OWLCONTENTS@@";

const QColor kHeadingColor(23, 54, 93);
const QColor kTableHeaderColor(222, 234, 247);
const QColor kTableBorderColor(140, 150, 165);
const QColor kCodeBackColor(240, 240, 240);
const QColor kNoteBackColor(250, 247, 236);

QStringList bodyFamilies()
{
    return {QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAGothic")};
}

QStringList monoFamilies()
{
    return {QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("DejaVu Sans Mono")};
}

QTextCharFormat charFormat(double points, bool bold, const QColor& color = Qt::black)
{
    QTextCharFormat f;
    f.setFontFamilies(bodyFamilies());
    f.setFontPointSize(points);
    f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    f.setForeground(color);
    return f;
}

// Replaces the text of a marker paragraph and returns a cursor at its (now empty) start.
QTextCursor clearBlock(const QTextBlock& block)
{
    QTextCursor c(block);
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    return c;
}

QTextBlock findParagraph(QTextDocument* doc, const QString& text)
{
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        if (b.text().trimmed() == text)
            return b;
    return {};
}

} // namespace

ManualDocument::ManualDocument(const ManualSource& source, QPaintDevice* device, const QSizeF& pageSize)
    : m_doc(std::make_unique<QTextDocument>())
    , m_deviceScale(device ? device->logicalDpiY() / 96.0 : 1.0)
    , m_pageSize(pageSize)
{
    m_doc->setUndoRedoEnabled(false);
    QFont body;
    body.setFamilies(bodyFamilies());
    body.setPointSizeF(10);
    m_doc->setDefaultFont(body);
    m_doc->setDocumentMargin(0);

    const QString markdown = QString::fromLatin1(kContentsMarker) + QStringLiteral("\n\n") + source.markdown();
    m_doc->setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);

    // All edits go in one edit block and before the page layout exists, so the document is laid out
    // once instead of after every change.
    QTextCursor edit(m_doc.get());
    edit.beginEditBlock();
    styleBlocks();
    styleTables();
    placeScreenshots(source);
    placeContents();
    edit.endEditBlock();

    if (device)
        m_doc->documentLayout()->setPaintDevice(device);
    m_doc->setPageSize(pageSize);
    joinShortChapterEnds();
    keepHeadingsWithText();
    findBlankPages();
    numberContents();
    // The incremental layout after the numbers were filled in can leave a block undrawn; one
    // full layout at the end makes every block sure.
    m_doc->markContentsDirty(0, m_doc->characterCount());
}

ManualDocument::~ManualDocument() = default;

// Lengths in text formats are in 96-dpi units: the layout scales them to the paint device.
double ManualDocument::mm(double millimetres) const
{
    return millimetres * 96.0 / 25.4;
}

int ManualDocument::pageCount() const
{
    return m_doc->pageCount();
}

int ManualDocument::pageOf(const QTextBlock& block) const
{
    // The first line's position, not the block's rectangle: a page break before a block moves its
    // lines, while the rectangle still starts at the end of the page before.
    const QTextLayout* layout = block.layout();
    double y = m_doc->documentLayout()->blockBoundingRect(block).top();
    if (layout && layout->lineCount() > 0)
        y = layout->position().y() + layout->lineAt(0).y();
    return m_pageSize.height() > 0 ? static_cast<int>((y + 1) / m_pageSize.height()) : 0;
}

int ManualDocument::firstChapterPage() const
{
    for (const Heading& h : m_headings)
        if (h.level == 1)
            return pageOf(h.block);
    return 0;
}

QString ManualDocument::chapterOnPage(int page) const
{
    QString chapter;
    for (const Heading& h : m_headings) {
        if (h.level != 1)
            continue;
        if (pageOf(h.block) > page)
            break;
        chapter = h.text;
    }
    return chapter;
}

void ManualDocument::styleBlocks()
{
    for (QTextBlock b = m_doc->begin(); b.isValid(); b = b.next()) {
        QTextCursor c(b);
        c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        QTextBlockFormat bf = b.blockFormat();
        const int level = bf.headingLevel();
        if (level > 0) {
            const double points = level == 1 ? 18 : level == 2 ? 13.5 : 11.5;
            c.mergeCharFormat(charFormat(points, true, kHeadingColor));
            bf.setTopMargin(mm(level == 1 ? 0 : level == 2 ? 4 : 3));
            bf.setBottomMargin(mm(level == 1 ? 3 : 2));
            bf.setLineHeight(120, QTextBlockFormat::ProportionalHeight);
            bf.setPageBreakPolicy(level == 1 ? QTextFormat::PageBreak_AlwaysBefore : QTextFormat::PageBreak_Auto);
            if (level == 1)
                bf.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                               QTextLength(QTextLength::PercentageLength, 100));
            c.setBlockFormat(bf);
            if (level <= 2)
                m_headings.append({level, b.text(), b});
            continue;
        }
        if (bf.hasProperty(QTextFormat::BlockCodeFence) || bf.nonBreakableLines()) {
            QTextCharFormat mono;
            mono.setFontFamilies(monoFamilies());
            mono.setFontPointSize(9);
            c.mergeCharFormat(mono);
            bf.setBackground(kCodeBackColor);
            bf.setLeftMargin(mm(4));
            bf.setTopMargin(mm(2));
            bf.setBottomMargin(mm(3));
            c.setBlockFormat(bf);
            continue;
        }
        // Inline code keeps a fixed-pitch face that also has the Japanese glyphs.
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.charFormat().fontFixedPitch())
                continue;
            QTextCursor fc(m_doc.get());
            fc.setPosition(frag.position());
            fc.setPosition(frag.position() + frag.length(), QTextCursor::KeepAnchor);
            QTextCharFormat mono;
            mono.setFontFamilies(monoFamilies());
            mono.setForeground(QColor(120, 30, 30));
            fc.mergeCharFormat(mono);
        }
        if (b.text().isEmpty() && !b.textList() && !c.currentTable()) {
            // The empty paragraph that follows every table takes no room, so it never spills onto
            // a page of its own at the end of a chapter.
            bf.setLineHeight(1, QTextBlockFormat::FixedHeight);
            bf.setTopMargin(0);
            bf.setBottomMargin(0);
        } else if (!b.textList() && !c.currentTable()) {
            bf.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
            bf.setBottomMargin(mm(2));
        } else {
            bf.setLineHeight(118, QTextBlockFormat::ProportionalHeight);
            if (c.currentTable()) {
                bf.setTopMargin(0);
                bf.setBottomMargin(0);
            }
        }
        c.setBlockFormat(bf);
    }
}

void ManualDocument::styleTables()
{
    QList<QTextTable*> tables;
    for (QTextFrame* frame : m_doc->rootFrame()->childFrames())
        if (auto* t = qobject_cast<QTextTable*>(frame))
            tables.append(t);
    for (QTextTable* t : tables) {
        QTextTableFormat tf = t->format();
        tf.setBorder(1); // thinner borders vanish in the layout
        tf.setBorderBrush(kTableBorderColor);
        tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        tf.setBorderCollapse(true);
        tf.setCellSpacing(0);
        tf.setCellPadding(mm(1.3));
        tf.setTopMargin(mm(1.5));
        tf.setBottomMargin(mm(3));
        tf.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        // Long tables repeat their header on the next page. Short ones do not: a short table that
        // ends at the foot of a page would otherwise leave a page with nothing but its header.
        tf.setHeaderRowCount(t->rows() > 10 ? 1 : 0);
        t->setFormat(tf);
        for (int col = 0; col < t->columns(); ++col) {
            QTextTableCell cell = t->cellAt(0, col);
            QTextCharFormat cf = cell.format();
            cf.setBackground(kTableHeaderColor);
            cell.setFormat(cf);
            QTextCursor c = cell.firstCursorPosition();
            c.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
            QTextCharFormat bold;
            bold.setFontWeight(QFont::Bold);
            c.mergeCharFormat(bold);
        }
        // Tables with many columns read better a little smaller.
        if (t->columns() >= 6) {
            QTextCursor c = t->firstCursorPosition();
            c.setPosition(t->lastCursorPosition().position(), QTextCursor::KeepAnchor);
            QTextCharFormat small;
            small.setFontPointSize(8);
            c.mergeCharFormat(small);
        }
    }
}

void ManualDocument::placeScreenshots(const ManualSource& source)
{
    const double maxWidth = m_pageSize.width() / m_deviceScale * 0.88;
    const double maxHeight = m_pageSize.height() / m_deviceScale * 0.6;
    int figure = 0;
    for (int i = 0; i < source.screenshots().size(); ++i) {
        const ScreenshotRef& ref = source.screenshots().at(i);
        const QTextBlock block = findParagraph(m_doc.get(), QString::fromLatin1(ManualSource::kMarkerPrefix) +
                                                                  QString::number(i));
        if (!block.isValid())
            continue;
        ++figure;
        QTextCursor c = clearBlock(block);
        QTextBlockFormat centred;
        centred.setAlignment(Qt::AlignHCenter);
        centred.setTopMargin(mm(2));
        centred.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
        const QImage image = ref.foundPath.isEmpty() ? QImage() : QImage(ref.foundPath);
        const QString caption = QStringLiteral("図%1　%2").arg(figure).arg(ref.caption);
        if (!image.isNull()) {
            const QUrl url(QStringLiteral("owlshot:%1").arg(i));
            m_doc->addResource(QTextDocument::ImageResource, url, image);
            const double scale = std::min({maxWidth / image.width(), maxHeight / image.height(), 1.0});
            QTextImageFormat img;
            img.setName(url.toString());
            img.setWidth(image.width() * scale);
            img.setHeight(image.height() * scale);
            c.setBlockFormat(centred);
            c.insertImage(img);
        } else {
            m_missing << ref.fileName;
            c.setBlockFormat(centred);
            QTextTableFormat tf;
            tf.setBorder(1.5);
            tf.setBorderStyle(QTextFrameFormat::BorderStyle_Dashed);
            tf.setBorderBrush(kTableBorderColor);
            tf.setCellPadding(mm(4));
            tf.setBackground(kNoteBackColor);
            tf.setAlignment(Qt::AlignHCenter);
            tf.setWidth(QTextLength(QTextLength::PercentageLength, 80));
            // Room under the dashed border, so the caption below never runs over it.
            tf.setBottomMargin(mm(4));
            QTextTable* note = c.insertTable(1, 1, tf);
            QTextCursor nc = note->cellAt(0, 0).firstCursorPosition();
            QTextBlockFormat nb;
            nb.setAlignment(Qt::AlignHCenter);
            nb.setLineHeight(140, QTextBlockFormat::ProportionalHeight);
            nc.setBlockFormat(nb);
            nc.insertText(QStringLiteral("［画面写真：%1］").arg(ref.caption), charFormat(11, true, kHeadingColor));
            nc.insertBlock(nb);
            nc.insertText(QStringLiteral("この位置には、プログラムから撮影した画面写真「%1」が入ります。"
                                         "この説明書を作ったときには、まだ撮影されていませんでした"
                                         "（撮影のスクリプト: tools/manual/take-screenshots.sh）。")
                              .arg(ref.fileName),
                          charFormat(9, false, QColor(90, 90, 90)));
            c = QTextCursor(note->lastCursorPosition());
            c.movePosition(QTextCursor::NextBlock);
        }
        QTextBlockFormat captionFormat = centred;
        captionFormat.setTopMargin(mm(1));
        captionFormat.setBottomMargin(mm(4));
        if (!image.isNull()) {
            c.insertBlock(captionFormat);
        } else {
            c.setBlockFormat(captionFormat);
        }
        c.insertText(caption, charFormat(9, false, QColor(60, 60, 60)));
    }
}

void ManualDocument::placeContents()
{
    const QTextBlock block = findParagraph(m_doc.get(), QString::fromLatin1(kContentsMarker));
    if (!block.isValid())
        return;
    QTextCursor c = clearBlock(block);
    QTextBlockFormat f;
    f.setBottomMargin(mm(6));
    f.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 100));
    c.setBlockFormat(f);
    c.insertText(QStringLiteral("目次"), charFormat(18, true, kHeadingColor));

    QTextTableFormat tf;
    tf.setBorder(0);
    tf.setCellSpacing(0);
    tf.setCellPadding(mm(0.8));
    tf.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    tf.setColumnWidthConstraints({QTextLength(QTextLength::PercentageLength, 90),
                                  QTextLength(QTextLength::PercentageLength, 10)});
    c.movePosition(QTextCursor::EndOfBlock);
    m_contents = c.insertTable(static_cast<int>(m_headings.size()), 2, tf);
    for (int row = 0; row < m_headings.size(); ++row) {
        const Heading& h = m_headings.at(row);
        QTextCursor tc = m_contents->cellAt(row, 0).firstCursorPosition();
        QTextBlockFormat bf;
        bf.setLeftMargin(h.level == 1 ? 0 : mm(7));
        bf.setTopMargin(h.level == 1 ? mm(2.5) : 0);
        tc.setBlockFormat(bf);
        tc.insertText(h.text, charFormat(h.level == 1 ? 11 : 10, h.level == 1));
        QTextCursor pc = m_contents->cellAt(row, 1).firstCursorPosition();
        QTextBlockFormat right = bf;
        right.setLeftMargin(0);
        right.setAlignment(Qt::AlignRight);
        pc.setBlockFormat(right);
        pc.insertText(QStringLiteral("000"), charFormat(h.level == 1 ? 11 : 10, h.level == 1));
    }
}

void ManualDocument::joinShortChapterEnds()
{
    // A chapter whose last lines run over onto a page of their own would leave that page nearly
    // empty: the next chapter then starts on it, below them, instead of on a page of its own.
    const double shortEnd = m_pageSize.height() * 0.2;
    bool first = true;
    for (const Heading& h : m_headings) {
        if (h.level != 1)
            continue;
        if (first) { // the contents come before it on pages of their own
            first = false;
            continue;
        }
        m_doc->pageCount(); // lays the document out again after the last change
        if (h.block.blockFormat().pageBreakPolicy() != QTextFormat::PageBreak_AlwaysBefore)
            continue;
        // The last thing drawn before the chapter: empty paragraphs after a table take no room.
        double bottom = 0;
        for (QTextBlock b = h.block.previous(); b.isValid() && bottom <= 0; b = b.previous())
            if (b.layout() && b.layout()->lineCount() > 0 && !b.text().isEmpty())
                bottom = m_doc->documentLayout()->blockBoundingRect(b).bottom();
        const int page = static_cast<int>(bottom / m_pageSize.height());
        const double used = bottom - page * m_pageSize.height();
        if (used <= 0 || used >= shortEnd)
            continue;
        QTextCursor c(h.block);
        QTextBlockFormat f = h.block.blockFormat();
        f.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
        f.setTopMargin(std::max(f.topMargin(), mm(10)));
        c.setBlockFormat(f);
    }
}

void ManualDocument::keepHeadingsWithText()
{
    // A heading in the last part of a page would stand alone there: it starts the next page instead.
    const double limit = m_pageSize.height() * 0.86;
    for (int pass = 0; pass < 40; ++pass) {
        m_doc->pageCount(); // lays the whole document out, which is lazy otherwise
        QTextBlock moved;
        for (QTextBlock b = m_doc->begin(); b.isValid(); b = b.next()) {
            if (b.blockFormat().headingLevel() < 2)
                continue;
            const QTextLayout* layout = b.layout();
            if (!layout || layout->lineCount() == 0)
                continue;
            const double y = layout->position().y() + layout->lineAt(0).y();
            const double inPage = y - pageOf(b) * m_pageSize.height();
            if (inPage > limit && b.blockFormat().pageBreakPolicy() != QTextFormat::PageBreak_AlwaysBefore) {
                moved = b;
                break;
            }
        }
        if (!moved.isValid())
            return;
        // One at a time: moving a heading moves everything after it.
        QTextCursor c(moved);
        QTextBlockFormat f = moved.blockFormat();
        f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        c.setBlockFormat(f);
    }
}

void ManualDocument::findBlankPages()
{
    // A table that ends at the foot of a page can push its closing margin onto a page of its own,
    // and the next chapter then starts one page later. Such pages are found by drawing every page
    // small and looking for ink; the PDF leaves them out and the page numbers skip them.
    m_blank.clear();
    const int pages = m_doc->pageCount();
    const double scale = 80.0 / m_pageSize.width();
    for (int p = 0; p < pages; ++p) {
        QImage image(80, static_cast<int>(m_pageSize.height() * scale) + 1, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.scale(scale, scale);
            painter.translate(0, -p * m_pageSize.height());
            QAbstractTextDocumentLayout::PaintContext ctx;
            ctx.clip = QRectF(0, p * m_pageSize.height(), m_pageSize.width(), m_pageSize.height());
            painter.setClipRect(ctx.clip);
            m_doc->documentLayout()->draw(&painter, ctx);
        }
        bool ink = false;
        for (int y = 0; y < image.height() && !ink; ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width() && !ink; ++x)
                ink = (line[x] & 0xffffff) != 0xffffff;
        }
        if (!ink)
            m_blank.insert(p);
    }
}

bool ManualDocument::isBlankPage(int page) const
{
    return m_blank.contains(page);
}

int ManualDocument::printedNumber(int page) const
{
    int number = page - firstChapterPage() + 1;
    for (int blank : m_blank)
        if (blank >= firstChapterPage() && blank < page)
            --number;
    return number;
}

void ManualDocument::numberContents()
{
    if (!m_contents)
        return;
    // Page numbers count from the first chapter; the numbers have a fixed width, so filling them in
    // does not move the chapters, but the loop makes sure of it.
    for (int pass = 0; pass < 3; ++pass) {
        bool changed = false;
        QTextCursor edit(m_doc.get());
        edit.beginEditBlock();
        for (int row = 0; row < m_headings.size(); ++row) {
            QTextTableCell cell = m_contents->cellAt(row, 1);
            QTextCursor c = cell.firstCursorPosition();
            c.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
            const QString number = QString::number(printedNumber(pageOf(m_headings.at(row).block)));
            if (c.selectedText() == number)
                continue;
            const QTextCharFormat f = c.charFormat();
            c.insertText(number, f);
            changed = true;
        }
        edit.endEditBlock();
        if (!changed)
            break;
    }
}

} // namespace owl
