// owlwatch-icon: draws the program's icon into a freedesktop icon theme tree, one PNG per size:
//   OUT/hicolor/NxN/apps/owlwatch.png
// and OUT/owlwatch-icons.png, a sheet of every size for looking at.
#include "owl_icon.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>

// Returns 2 for a missing --out or folder name, and 1 as soon as an icon cannot be written; icons
// saved before that stay on disk.
int main(int argc, char** argv)
{
    // Must come before the application object, which picks its platform when constructed. The
    // final 0 keeps a value already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    const int outIndex = static_cast<int>(args.indexOf(QStringLiteral("--out")));
    if (outIndex < 0 || outIndex + 1 >= args.size()) {
        std::fprintf(stderr, "usage: owlwatch-icon --out DIR\n");
        return 2;
    }
    const QDir out(args.at(outIndex + 1));
    static const int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};
    int sheetWidth = 0;
    for (int size : kSizes)
        sheetWidth += size + 8;
    // The sizes add up to 1102 and nine gaps of 8 to 72; with the left margin of 8 the sheet is
    // 1182 wide, and 528 high for the largest icon.
    QImage sheet(sheetWidth + 8, 512 + 16, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(236, 236, 236));
    QPainter sheetPainter(&sheet);
    int x = 8;
    for (int size : kSizes) {
        QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
        icon.fill(Qt::transparent);
        {
            // The inner block ends this painter before the icon is saved.
            QPainter p(&icon);
            owl::OwlIcon::paint(p, QRectF(0, 0, size, size), size);
        }
        const QString dir = QStringLiteral("hicolor/%1x%1/apps").arg(size);
        const QString file = out.filePath(dir + QStringLiteral("/owlwatch.png"));
        if (!out.mkpath(dir) || !icon.save(file, "PNG")) {
            std::fprintf(stderr, "owlwatch-icon: cannot write %s\n", qPrintable(file));
            return 1;
        }
        sheetPainter.drawImage(x, 8, icon);
        x += size + 8;
    }
    sheetPainter.end();
    sheet.save(out.filePath(QStringLiteral("owlwatch-icons.png")), "PNG");
    return 0;
}
