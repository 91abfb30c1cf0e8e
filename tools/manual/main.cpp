// owlwatch-manual: turns the manual's Markdown source into HELP/OWLWATCH.PDF.
#include "manual_pdf_writer.h"

#include <QCommandLineParser>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

// Exits with 2 when a required option is missing or the source cannot be read, and with 1 when the
// PDF cannot be written or moved into place. Missing screenshots are reported but do not fail the
// build.
int main(int argc, char** argv)
{
    // The manual is built on machines without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Builds the owlwatch manual as a PDF."));
    parser.addHelpOption();
    const QCommandLineOption sourceOpt(QStringLiteral("source"), QStringLiteral("Markdown source."), QStringLiteral("FILE"));
    const QCommandLineOption outOpt(QStringLiteral("out"), QStringLiteral("PDF to write."), QStringLiteral("FILE"));
    const QCommandLineOption shotsOpt(QStringLiteral("screenshots"), QStringLiteral("Folder with screenshots (repeatable)."),
                                      QStringLiteral("DIR"));
    // An ordinary option that takes a value, not the parser's built-in version switch. Left out,
    // the cover says "owlwatch 0".
    const QCommandLineOption versionOpt(QStringLiteral("version"), QStringLiteral("Version printed on the cover."),
                                        QStringLiteral("TEXT"), QStringLiteral("0"));
    const QCommandLineOption iconOpt(QStringLiteral("icon"), QStringLiteral("Icon drawn on the cover."),
                                     QStringLiteral("PNG"));
    parser.addOptions({sourceOpt, outOpt, shotsOpt, versionOpt, iconOpt});
    // Ends the program itself for --help and for options it does not know, so the code below sees
    // just valid ones.
    parser.process(app);
    if (!parser.isSet(sourceOpt) || !parser.isSet(outOpt)) {
        std::fprintf(stderr, "owlwatch-manual: --source and --out are required\n");
        return 2;
    }
    QFile in(parser.value(sourceOpt));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "owlwatch-manual: cannot read %s\n", qPrintable(in.fileName()));
        return 2;
    }
    const QString markdown = QString::fromUtf8(in.readAll());
    const QString out = parser.value(outOpt);
    // The temporary file goes into the same folder, so the folder must exist before the writer
    // runs.
    QDir().mkpath(QFileInfo(out).absolutePath());
    // Written beside the target and renamed, so an interrupted build never leaves half a manual.
    const QString temp = out + QStringLiteral(".part");
    const QString date = QDate::currentDate().toString(QStringLiteral("yyyy年M月d日"));
    const owl::ManualPdfWriter::Result r =
        owl::ManualPdfWriter::write(markdown, parser.values(shotsOpt),
                                    {QStringLiteral("みみずく"), QStringLiteral("持続的注意の連続遂行検査プログラム owlwatch"),
                                     QStringLiteral("owlwatch %1").arg(parser.value(versionOpt)), date,
                                     parser.value(iconOpt)},
                                    temp);
    if (!r.ok) {
        // The target has not been touched yet, so an earlier manual survives a failed build.
        QFile::remove(temp);
        std::fprintf(stderr, "owlwatch-manual: %s\n", qPrintable(r.error));
        return 1;
    }
    // QFile::rename does not overwrite an existing file, so the old manual has to go first. On a
    // first build there is nothing to remove, and the result is ignored.
    QFile::remove(out);
    if (!QFile::rename(temp, out)) {
        std::fprintf(stderr, "owlwatch-manual: cannot move %s to %s\n", qPrintable(temp), qPrintable(out));
        return 1;
    }
    for (const QString& name : r.missingScreenshots)
        std::fprintf(stderr, "owlwatch-manual: screenshot %s not taken yet; the manual says where it goes\n",
                     qPrintable(name));
    std::printf("owlwatch-manual: %s, %d pages\n", qPrintable(out), r.pages);
    return 0;
}
