// The keyboard after a dialog: every dialog of the main window, closed by a key, hands the keyboard
// back to the main window by itself, with a window manager and without one (where nothing else does).
#include "x_session.h"

#include <gtest/gtest.h>

#include <QFile>

#include <X11/keysym.h>

#include <sys/stat.h>

namespace owle2e {
namespace {

// No splash and no test-site dialog.
const std::string kSettings = "[INITIAL]\r\nLanguage=1\r\nMeasType=2\r\n[SYSTEM]\r\nRefCount=4\r\n"
                              "[OWLSINFO]\r\nCondType=0\r\nTaskType=0\r\nPositionNum=2\r\nTotalTaskTime=600\r\n";

// The parameter: the window manager the display runs, or none.
class KeyboardAfterDialogs : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        if (*GetParam())
            qputenv("OWLWATCH_E2E_WM", GetParam());
        else
            qunsetenv("OWLWATCH_E2E_WM");
    }
    void TearDown() override { qunsetenv("OWLWATCH_E2E_WM"); }
};

TEST_P(KeyboardAfterDialogs, EachDialogGivesTheKeyboardBackToTheMainWindow)
{
    struct Case {
        const char* name;
        unsigned long menu; // the menu's accelerator (Alt+key)
        unsigned long item;
        const char* title; // the dialog's title, or empty: the dialog on top
        unsigned long closeKey;
    };
    const Case cases[] = {
        {"subject dialog", XK_f, XK_s, "", XK_Escape},
        {"free-condition editor", XK_f, XK_e, "自由条件の設定", XK_Escape},
        {"result file chooser", XK_f, XK_o, "", XK_Escape},
    };
    XSession x;
    ASSERT_TRUE(x.ok());
    ProgramFolderCopy folder(kSettings);
    // The subject file is a pipe: the box that says so is the first dialog.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.path(QStringLiteral("COND/PATIENT.INF"))).constData(), 0600), 0);
    ProgramProcess program(folder, x);
    ASSERT_TRUE(mainWindowShown(x));
    // Away from every window: a key reaches the program only through the keyboard focus.
    x.movePointer(x.width() - 2, x.height() - 2);
    const WindowMatch notice = WindowMatch::titled(QStringLiteral("確認"));
    ASSERT_TRUE(sendKeysTo(x, notice, {XK_Return}));
    EXPECT_TRUE(waitForKeyboard(x, WindowMatch::mainWindow())) << "after the notice at the start";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(openMenu(x, c.menu));
        ASSERT_TRUE(chooseMenuItem(x, c.item));
        const WindowMatch dialog =
            *c.title ? WindowMatch::titled(QString::fromUtf8(c.title)) : WindowMatch::topDialog();
        ASSERT_TRUE(sendKeysTo(x, dialog, {c.closeKey}));
        EXPECT_TRUE(waitForKeyboard(x, WindowMatch::mainWindow()));
    }
    ASSERT_TRUE(openMenuItem(x, XK_x));
    // The subject file, a pipe, cannot be saved: the box that says so goes with Enter.
    EXPECT_TRUE(sendKeysTo(x, WindowMatch::titled(QStringLiteral("設定を保存できません")), {XK_Return}));
    EXPECT_EQ(program.waitForExit(kStepTimeoutMs), 0);
}

INSTANTIATE_TEST_SUITE_P(ProgramE2E, KeyboardAfterDialogs, ::testing::Values("", "openbox"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return *info.param ? std::string(info.param) : std::string("NoWindowManager");
                         });

} // namespace
} // namespace owle2e
