#pragma once

#include <QList>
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
    const QList<Heading>& headings() const { return m_headings; }
    const QStringList& missingScreenshots() const { return m_missing; }

private:
    void styleBlocks();
    void styleTables();
    void placeScreenshots(const ManualSource& source);
    void placeContents();
    void keepHeadingsWithText();
    void numberContents();
    double mm(double millimetres) const;

    std::unique_ptr<QTextDocument> m_doc;
    double m_deviceScale = 1; // device pixels per 96-dpi unit
    QSizeF m_pageSize;
    QList<Heading> m_headings;
    QStringList m_missing;
    class QTextTable* m_contents = nullptr;
};

} // namespace owl
