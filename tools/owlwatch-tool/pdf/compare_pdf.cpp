// The comparison page as a PDF, linked into owlwatch-tool where Qt is built.
#include "compare_format.h"
#include "views/comparison_page.h"

#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace owltool {

namespace {

// Fonts need an application object; the tool has none of its own, and no display is needed.
void ensureGuiApplication()
{
    // An application object that already exists is used, as Qt allows just one per process.
    if (QGuiApplication::instance() != nullptr) {
        return;
    }
    // A platform chosen in the environment is respected. The variable must be set before the
    // application is constructed, because that is when Qt reads it.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // QGuiApplication keeps references to argc and argv, so they must live as long as it does;
    // hence the statics.
    static int argc = 1;
    static char name[] = "owlwatch-tool";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QGuiApplication> app = std::make_unique<QGuiApplication>(argc, argv);
}

QString baseName(const std::string& path)
{
    return QString::fromStdString(std::filesystem::path(path).filename().string());
}

bool writePdf(const std::string& outPath, const std::string& fileA, const owl::ResultAnalysis& a,
              const std::string& fileB, const owl::ResultAnalysis& b, std::string& error)
{
    ensureGuiApplication();
    // Written beside the target and renamed over it only when complete.
    QSaveFile file(QString::fromStdString(outPath));
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString().toStdString();
        return false;
    }
    {
        // The inner block ends the writer's life before commit, so the PDF is complete in the file
        // by then.
        QPdfWriter pdf(&file);
        pdf.setTitle(QStringLiteral("前回との比較"));
        pdf.setCreator(QStringLiteral("owlwatch-tool"));
        pdf.setResolution(144);
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                      QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
        QPainter painter;
        if (!painter.begin(&pdf)) {
            error = "the PDF could not be started";
            // Discards the temporary file and leaves any existing target as it was.
            file.cancelWriting();
            return false;
        }
        owl::ComparisonPageData data;
        // The page data points at the caller's analyses and must not outlive this call. Run A is
        // the earlier one, B the current.
        data.earlier = &a;
        data.current = &b;
        data.comparison = owl::compareRuns(a, b);
        data.earlierFile = baseName(fileA);
        data.currentFile = baseName(fileB);
        // The size is read after resolution and layout are set, since it follows from both: 277 by
        // 190 mm at 144 dots per inch is about 1570 by 1077.
        owl::ComparisonPage::paint(painter, QRect(0, 0, pdf.width(), pdf.height()), data);
        painter.end();
    }
    if (!file.commit()) {
        error = file.errorString().toStdString();
        return false;
    }
    return true;
}

// The constructor runs during static initialisation and installs writePdf, so linking this code in
// is enough.
const struct Install {
    Install() { setComparisonPdfWriter(&writePdf); }
} install;

} // namespace

} // namespace owltool
