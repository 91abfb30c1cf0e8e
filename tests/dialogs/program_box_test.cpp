/*
 * Checks the splash and about boxes, which share one class and differ by template number, and the
 * small support information dialog. An edition number is mapped to a template, and the template
 * decides the texts, the window frame and whether there is an OK button. The splash is shown
 * without blocking, while the other two run modally and are answered by actions queued beforehand.
 */
#include "dialogs/program_box.h"
#include "dialogs/support_info_dialog.h"

#include "dialogs/dialog_test_support.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace owl {
namespace {

using test::child;

TEST(ProgramBoxTest, EditionChoosesTheTemplatesAndTheirTexts)
{
    EXPECT_EQ(ProgramBox::splashTemplate(0), 504);
    EXPECT_EQ(ProgramBox::splashTemplate(1), 505);
    // An edition without a template gives 0, which the show and run calls further down treat as
    // nothing to show.
    EXPECT_EQ(ProgramBox::splashTemplate(2), 0);
    EXPECT_EQ(ProgramBox::aboutTemplate(0), 500);
    EXPECT_EQ(ProgramBox::aboutTemplate(1), 506);
    EXPECT_EQ(ProgramBox::aboutTemplate(-1), 0);

    // A null purpose means that the label must not exist at all, not that it is empty.
    struct Case {
        int id;
        const char* version;
        const char* purpose;
    };
    const std::vector<Case> cases = {
        {504, "Version.  1.20A  ( 2013/04/17 )", "基礎/臨床医学研究用"},
        {505, "Version.  1.20  ( 2012/11/06 )", nullptr},
        {500, "Version.  1.20A  ( 2013/04/17 )", "基礎医学研究用"},
        {506, "Version.  1.20A  ( 2013/04/17 )", "基礎医学研究用"},
    };
    for (const Case& c : cases) {
        ProgramBox box(c.id);
        EXPECT_EQ(child<QLabel>(box, "version")->text(), QString::fromUtf8(c.version)) << c.id;
        // Searched for directly, because the child helper reports a failure on a missing widget
        // and here absence can be the right result.
        auto* purpose = box.findChild<QLabel*>(QStringLiteral("purpose"));
        if (c.purpose)
            EXPECT_TRUE(purpose && purpose->text() == QString::fromUtf8(c.purpose)) << c.id;
        else
            EXPECT_EQ(purpose, nullptr) << c.id;
        EXPECT_TRUE(child<QLabel>(box, "title")
                        ->text()
                        .startsWith(QStringLiteral("みみずく検査専用フリープログラム")));
        EXPECT_TRUE(box.findChild<QWidget*>(QStringLiteral("101")) &&
                    box.findChild<QWidget*>(QStringLiteral("107")));
        const bool about = c.id == 500 || c.id == 506;
        EXPECT_EQ(box.findChild<QPushButton*>(QStringLiteral("1")) != nullptr, about) << c.id;
        if (about)
            EXPECT_EQ(box.windowTitle(), QStringLiteral("みみずく検査専用フリープログラムについて"));
        else
            EXPECT_TRUE(box.windowFlags() & Qt::FramelessWindowHint) << c.id;
    }
}

TEST(ProgramBoxTest, SplashIsModelessAndGoneWhenClosed)
{
    EXPECT_EQ(ProgramBox::showSplash(2, nullptr), nullptr);
    // The QPointer turns null when the box is destroyed, so the test can watch its lifetime
    // without owning it.
    QPointer<ProgramBox> splash = ProgramBox::showSplash(1, nullptr);
    ASSERT_TRUE(splash);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_FALSE(splash->isModal());
    EXPECT_EQ(splash->templateId(), 505);
    splash->close();
    QTest::qWait(0);
    // A deferred delete may stay queued after an ordinary round of event handling, so it is
    // delivered here explicitly before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(splash.isNull());
}

TEST(ProgramBoxTest, AboutBoxRunsModallyUntilOk)
{
    bool shown = false;
    // The result is kept in a flag and checked after the run, so the test also fails if no dialog
    // appeared and the action was not called.
    ModalRunner::queueTestAction([&](QDialog& d) {
        shown = d.isModal() && d.objectName() == QStringLiteral("506");
        child<QPushButton>(d, "1")->click();
    });
    ProgramBox::runAbout(1, nullptr);
    EXPECT_TRUE(shown);
    // No about box for another edition: nothing is run.
    ModalRunner::queueTestAction([](QDialog&) {});
    // A dialog that ran would have used up the queued action, so finding it still there proves
    // that none did. It is then cleared so that it cannot reach another test.
    ProgramBox::runAbout(3, nullptr);
    EXPECT_TRUE(ModalRunner::hasTestActions());
    ModalRunner::clearTestActions();
}

TEST(SupportInfoDialogTest, OkAnswersOneCancelAndEscAnswerTwo)
{
    struct Case {
        const char* name;
        std::function<void(QDialog&)> act;
        int expected;
    };
    // The answers equal the names of the buttons, 1 for OK and 2 for cancel; the two key presses
    // must lead to the same numbers.
    const std::vector<Case> cases = {
        {"OK", [](QDialog& d) { child<QPushButton>(d, "1")->click(); }, 1},
        {"cancel", [](QDialog& d) { child<QPushButton>(d, "2")->click(); }, 2},
        {"Esc", [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, 2},
        {"Enter takes OK", [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Return); }, 1},
    };
    for (const Case& c : cases) {
        ModalRunner::queueTestAction(c.act);
        EXPECT_EQ(SupportInfoDialog::run(nullptr), c.expected) << c.name;
    }
    // The texts are set when the dialog is built, so they can be read without running it.
    SupportInfoDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("確認"));
    QStringList texts;
    for (QLabel* l : dialog.findChildren<QLabel*>())
        texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("サポートHP情報がありません。")));
    EXPECT_TRUE(texts.contains(QStringLiteral("「あおば」ホームページを参照してください。")));
    EXPECT_EQ(child<QPushButton>(dialog, "2")->text(), QStringLiteral("ｷｬﾝｾﾙ"));
}

} // namespace
} // namespace owl
