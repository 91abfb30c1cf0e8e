/*
 * Loads Qt's Japanese texts into the application and sets the default locale; separately, lays a
 * proxy over a file dialog's list that rewrites its date cells. The proxy formats with whatever
 * the default locale is at that moment, so installQtJapanese has to run first for Japanese dates.
 */
#include "app/qt_translation.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace owl {

namespace {

constexpr int kDateColumn = 3;

// Passes the file list through, with each modification date written in the default locale.
class ProgramLocaleDates : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole && index.column() == kDateColumn) {
            // Needs Qt's file model directly beneath the proxy. Over another model, or when the
            // date is invalid, the cell keeps the source's own text.
            if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel())) {
                const QDateTime modified = files->lastModified(mapToSource(index));
                if (modified.isValid())
                    return QLocale().toString(modified, QLocale::ShortFormat);
            }
        }
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

bool installQtJapanese(QCoreApplication& app)
{
    // Set before the load, so the locale stays Japanese even when the translation is not found.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    // qtbase holds the widgets' texts; the multimedia module has none the examiner sees.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

void showDatesInProgramLocale(QFileDialog& dialog)
{
    // The dialog is the proxy's parent and deletes it.
    dialog.setProxyModel(new ProgramLocaleDates(&dialog));
}

} // namespace owl
