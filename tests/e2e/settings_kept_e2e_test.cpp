// What the examiner sets is on disk as soon as it is set: a kill (SIGKILL, nothing runs after it)
// loses none of it.
#include "x_session.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <signal.h>

namespace owle2e {
namespace {

TEST(SettingsKept, TheTestSiteAndTheKanaSettingSurviveAKill)
{
    XSession x;
    ASSERT_TRUE(x.ok());
    ProgramFolderCopy folder(std::string{});
    ProgramProcess program(folder, x);
    ASSERT_TRUE(program.running());
    ASSERT_TRUE(mainWindowShown(x)) << program.output().toStdString();
    const WindowMatch site = WindowMatch::titled(QStringLiteral("検査基本情報入力"));
    ASSERT_TRUE(waitForKeyboard(x, site));
    // The site's name ends in 7; the computer's name; past the monitor size to the kana box, which
    // Space ticks; the set button.
    ASSERT_TRUE(sendKeysTo(
        x, site,
        {XK_End, XK_7, XK_Tab, XK_p, XK_c, XK_0, XK_1, XK_Tab, XK_Tab, XK_space, XK_Tab, XK_Return}));
    const auto kept = [&] {
        auto settings = parseIni(folder.read(QStringLiteral("COND/OWLSTEST.INI")));
        auto subject = parseIni(folder.read(QStringLiteral("COND/PATIENT.INF")));
        return settings["INITIAL/MaskTopName"] == "pc01" && settings["INITIAL/KanaMode"] == "1" &&
               subject["BASE/Hospital"].ends_with("7");
    };
    const bool written = waitFor(kept, kStepTimeoutMs);
    ::kill(static_cast<pid_t>(program.process().processId()), SIGKILL);
    EXPECT_NE(program.waitForExit(5000), 0);
    EXPECT_TRUE(written) << "settings:\n"
                         << folder.read(QStringLiteral("COND/OWLSTEST.INI")) << "\nsubject:\n"
                         << folder.read(QStringLiteral("COND/PATIENT.INF"));
    EXPECT_TRUE(kept());
}

} // namespace
} // namespace owle2e
