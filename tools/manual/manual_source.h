#pragma once

#include <QString>
#include <QStringList>
#include <QList>

namespace owl {

// One screenshot that the manual's text asks for, written in the source as a line of its own:
//   ![caption](file.png)
struct ScreenshotRef {
    QString caption;
    QString fileName;  // as written in the source, e.g. "main_result.png"
    QString foundPath; // absolute path of the picture, empty when it has not been taken yet
};

// The manual's Markdown source with its screenshot lines replaced by markers that the document
// builder turns into a picture, or into a note saying where the picture will go.
class ManualSource {
public:
    // A marker paragraph is kMarkerPrefix followed by the screenshot's index.
    static constexpr const char* kMarkerPrefix = "@@OWLSHOT:";

    ManualSource(const QString& markdown, const QStringList& screenshotDirs);

    const QString& markdown() const { return m_markdown; }
    const QList<ScreenshotRef>& screenshots() const { return m_shots; }
    // Index of the screenshot that a paragraph text stands for, or -1.
    static int markerIndex(const QString& paragraph);

private:
    QString m_markdown;
    QList<ScreenshotRef> m_shots;
};

} // namespace owl
