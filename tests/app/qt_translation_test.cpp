/*
 * Checks that Qt's own texts and dates appear in Japanese whatever the system's language is.
 * installQtJapanese loads the translation and sets the default locale; showDatesInProgramLocale
 * then applies that locale to one file dialog. Both effects of the install are process-wide, so
 * the fixture undoes them after each test.
 */
#include "app/qt_translation.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QTreeView>

namespace owl {
namespace {

class QtTranslation : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The other tests of this program see Qt as it comes.
        for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>())
            QCoreApplication::removeTranslator(translator);
        QLocale::setDefault(QLocale::c());
    }
};

TEST_F(QtTranslation, TheStandardButtonsOfQtsDialogsSpeakJapanese)
{
    ASSERT_TRUE(installQtJapanese(*QCoreApplication::instance()));
    // Created after the install, so the buttons take their texts from the translation.
    QDialogButtonBox buttons(QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("キャンセル"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Save)->text(), QStringLiteral("保存"));
    EXPECT_EQ(QLocale().language(), QLocale::Japanese);
}

// The tests run with the C locale as the system's, as under LANG=C.UTF-8.
TEST_F(QtTranslation, TheFileDialogsDatesFollowTheProgramsLocale)
{
    ASSERT_NE(QLocale::system().language(), QLocale::Japanese) << "the test needs a non-Japanese system";
    installQtJapanese(*QCoreApplication::instance());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("PC01A-2026-12182203.OWL")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QDateTime modified(QDate(2026, 12, 18), QTime(22, 3));
    // Qt sets a file's time through an open handle, so this must come before close().
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();

    QFileDialog dialog(nullptr, QString(), dir.path());
    // A native dialog has no Qt widgets inside, and the search for the tree view below would find
    // nothing.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    showDatesInProgramLocale(dialog);
    auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(list, nullptr);
    // The root index is read anew at each call because the model fills in the background. Column 3
    // is the modification date; an empty string means the file is not listed yet.
    const auto dateShown = [&] {
        const QModelIndex root = list->rootIndex();
        return list->model()->rowCount(root) > 0 ? list->model()->index(0, 3, root).data().toString()
                                                 : QString();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dateShown().isEmpty(); }));
    EXPECT_EQ(dateShown(),
              QLocale(QLocale::Japanese, QLocale::Japan).toString(modified, QLocale::ShortFormat));
    // Pins the visible form as well, with a four-digit year first, independently of the QLocale
    // call above.
    EXPECT_TRUE(dateShown().startsWith(QStringLiteral("2026/12/18"))) << dateShown().toStdString();
}

} // namespace
} // namespace owl
