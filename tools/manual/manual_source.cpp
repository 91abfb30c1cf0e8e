#include "manual_source.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace owl {

ManualSource::ManualSource(const QString& markdown, const QStringList& screenshotDirs)
{
    // Only a picture that stands alone on its line is a screenshot; inline images are left to Markdown.
    static const QRegularExpression kShotLine(QStringLiteral(R"(^!\[([^\]]*)\]\(([^)\s]+)\)\s*$)"));
    const QStringList lines = markdown.split(QLatin1Char('\n'));
    QStringList out;
    out.reserve(lines.size());
    bool inFence = false;
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("```")))
            inFence = !inFence;
        const QRegularExpressionMatch m = inFence ? QRegularExpressionMatch() : kShotLine.match(line);
        if (!m.hasMatch()) {
            out << line;
            continue;
        }
        ScreenshotRef ref;
        ref.caption = m.captured(1).trimmed();
        ref.fileName = m.captured(2);
        // A name that tries to leave the screenshot folders is never looked up.
        const bool plainName = !ref.fileName.contains(QLatin1Char('/')) && !ref.fileName.contains(QLatin1String(".."));
        for (const QString& dir : screenshotDirs) {
            if (!plainName)
                break;
            if (dir.isEmpty())
                continue;
            const QFileInfo candidate(QDir(dir).filePath(ref.fileName));
            if (candidate.isFile() && candidate.size() > 0) {
                ref.foundPath = candidate.absoluteFilePath();
                break;
            }
        }
        // Blank lines around the marker keep it a paragraph of its own.
        out << QString() << QString::fromLatin1(kMarkerPrefix) + QString::number(m_shots.size()) << QString();
        m_shots.append(ref);
    }
    m_markdown = out.join(QLatin1Char('\n'));
}

int ManualSource::markerIndex(const QString& paragraph)
{
    const QString prefix = QString::fromLatin1(kMarkerPrefix);
    const QString text = paragraph.trimmed();
    if (!text.startsWith(prefix))
        return -1;
    bool ok = false;
    const int index = text.mid(prefix.size()).toInt(&ok);
    return ok && index >= 0 ? index : -1;
}

} // namespace owl
