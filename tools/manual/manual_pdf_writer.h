#pragma once

#include <QString>
#include <QStringList>

namespace owl {

// Writes the manual to a PDF file: A4 pages with a running chapter title and a page number.
class ManualPdfWriter {
public:
    struct Result {
        bool ok = false;
        int pages = 0;
        QString error;
        QStringList missingScreenshots;
    };

    struct Cover {
        QString title;
        QString subtitle;
        QString version;
        QString date;
        QString iconPath; // PNG drawn on the cover; none when empty or unreadable
    };

    // markdown: the source text; screenshotDirs: folders searched for the screenshots it names.
    static Result write(const QString& markdown, const QStringList& screenshotDirs, const Cover& cover,
                        const QString& outPath);
};

} // namespace owl
