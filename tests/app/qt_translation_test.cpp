/*
 * Checks that the installed Japanese translation reaches the texts Qt itself gives its standard
 * dialog buttons, then removes the translators parented to the application.
 */
#include "app/qt_translation.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTranslator>

namespace owl {
namespace {

TEST(QtTranslation, TheStandardButtonsOfQtsDialogsSpeakJapanese)
{
    ASSERT_TRUE(installQtJapanese(*QCoreApplication::instance()));
    // Created after the installation, so the button texts are looked up with the translator in
    // place.
    QDialogButtonBox buttons(QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("キャンセル"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Save)->text(), QStringLiteral("保存"));
    // The other tests of this program see Qt as it comes.
    for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>())
        QCoreApplication::removeTranslator(translator);
}

} // namespace
} // namespace owl
