#pragma once

#include <QList>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTextBlock>

#include <memory>

class QPaintDevice;
class QTextDocument;

namespace owl {

class ManualSource;

// The manual as one paginated rich-text document: the table of contents, then the chapters of the
// source with their screenshots (or a note where a screenshot is still missing), laid out for pages of
// a given size on a given device.
class ManualDocument {
public:
    struct Heading {
        int level = 1;
        QString text;
        QTextBlock block;
    };

    ManualDocument(const ManualSource& source, QPaintDevice* device, const QSizeF& pageSize);
    ~ManualDocument();

    QTextDocument* document() const { return m_doc.get(); }
    int pageCount() const;
    // 0-based page on which a block starts.
    int pageOf(const QTextBlock& block) const;
    // Text of the last chapter heading that starts on or before the page, empty before the first.
    QString chapterOnPage(int page) const;
    int firstChapterPage() const;
    // Pages the layout left without anything on them; the PDF leaves them out.
    bool isBlankPage(int page) const;
    // The number printed on a page: chapters count from 1, blank pages are not counted.
    int printedNumber(int page) const;
    const QList<Heading>& headings() const { return m_headings; }
    const QStringList& missingScreenshots() const { return m_missing; }

private:
    void styleBlocks();
    void styleTables();
    void placeScreenshots(const ManualSource& source);
    void placeContents();
    void joinShortChapterEnds();
    void keepHeadingsWithText();
    void findBlankPages();
    void numberContents();
    double mm(double millimetres) const;

    std::unique_ptr<QTextDocument> m_doc;
    double m_deviceScale = 1; // device pixels per 96-dpi unit
    QSizeF m_pageSize;
    QList<Heading> m_headings;
    QStringList m_missing;
    QSet<int> m_blank;
    class QTextTable* m_contents = nullptr;
};

} // namespace owl
