/*
 * Checks the main window's geometry and button captions through static functions, so no window is
 * created and the expectations are literals or plain arithmetic. compute turns the client size,
 * bar height, button row height and panel width into one rectangle per part; firstOuter turns a
 * screen area into an outer frame. The tests share no state and can run in any order.
 */
#include "app/main_layout.h"
#include "app/main_window.h"

#include <gtest/gtest.h>

namespace owl {
namespace {

TEST(MainLayout, PlacesGraphsPanelButtonsAndBar)
{
    // Client 1006 x 700, bar 24 high, button row 3 x 33, panel 450 wide.
    const MainLayout l = MainLayout::compute(1006, 700, 24, 99, 450);
    const int A = 700 - 24 - 5; // 671
    const int G = (A - 99) / 2; // 286
    EXPECT_EQ(l.statusBar, QRect(0, 676, 1006, 24));
    EXPECT_EQ(l.panel, QRect(1006 - 450 - 2, 1, 450, A - 99 - 2));
    EXPECT_EQ(l.correctGraph, QRect(1, 1, 1006 - 450 - 5, G - 2));
    EXPECT_EQ(l.responseGraph, QRect(1, G + 2, 1006 - 450 - 5, G - 2));
    // The buttons split the client width less 2, here 1004, at 40 and 60 percent in integer
    // division. 40160 / 100 gives 401, so the practice button covers x 1 to 400 and the test
    // button begins at 402.
    const int Q = 40 * 1004 / 100; // 401
    const int R = 60 * 1004 / 100; // 602
    EXPECT_EQ(l.practiceButton, QRect(1, 700 - 99 - 24 - 2, Q - 1, 99));
    EXPECT_EQ(l.testButton, QRect(Q + 1, 700 - 99 - 24 - 2, R - 1, 99));
}

TEST(MainLayout, WithoutAPanelTheGraphsTakeTheWidth)
{
    // A panel width of -1 means no panel. The graph height works out as 600 - 20 - 5 - 90 = 485,
    // halved to 242, less 2 is 240.
    const MainLayout l = MainLayout::compute(800, 600, 20, 90, -1);
    EXPECT_TRUE(l.panel.isNull());
    EXPECT_EQ(l.correctGraph.width(), 798);
    // An odd A - B truncates toward zero.
    EXPECT_EQ(l.correctGraph.height(), (600 - 20 - 5 - 90) / 2 - 2);
}

TEST(MainWindowCaptions, FollowLanguageAndKana)
{
    struct Case {
        int language;
        bool kana;
        const char* practice;
        const char* test;
    };
    const Case cases[] = {
        {0, false, "Practice..", "Test.."},
        {0, true, "Practice..", "Test.."},
        {1, false, "練習..", "検査開始.."},
        {1, true, "れんしゅう", "はじめる！"},
    };
    for (const Case& c : cases) {
        QString practice, test;
        MainWindow::buttonCaptions(c.language, c.kana, &practice, &test);
        EXPECT_EQ(practice, QString::fromUtf8(c.practice)) << c.language << c.kana;
        EXPECT_EQ(test, QString::fromUtf8(c.test));
    }
    QString practice = QStringLiteral("kept"), test = QStringLiteral("kept");
    MainWindow::buttonCaptions(2, false, &practice, &test);
    EXPECT_EQ(practice, QStringLiteral("kept")) << "no captions of its own for another language";
}

// The first placement: the classic size at the top left of a screen it nearly fills (a 1280-pixel
// one), the same shape grown and centred on a large one, never past the area.
TEST(MainLayout, FirstPlacementGrowsOnALargeScreen)
{
    struct Case {
        const char* name;
        QRect area;
        QRect outer;
    };
    // The grown rows have 85 percent of the area's height and the width that keeps 1022 to 766,
    // both truncated: 1050 gives 892 and 1190, placed at y 30 + 79 = 109. For 900 the same share
    // is 765, below 766, so the classic size stays.
    const Case cases[] = {
        {"1280 x 720", QRect(0, 0, 1280, 720), QRect(0, 0, 1022, 766)},
        {"1280 x 800", QRect(0, 0, 1280, 800), QRect(0, 0, 1022, 766)},
        {"1280 x 1024", QRect(0, 0, 1280, 1024), QRect(0, 0, 1022, 766)},
        {"1600 x 900", QRect(0, 0, 1600, 900), QRect(0, 0, 1022, 766)},
        {"1920 x 1080", QRect(0, 0, 1920, 1080), QRect(348, 81, 1224, 918)},
        {"1920 x 1080 under a panel", QRect(0, 30, 1920, 1050), QRect(365, 109, 1190, 892)},
        {"2560 x 1440 beside another screen", QRect(1920, 0, 2560, 1440), QRect(2383, 108, 1633, 1224)},
        {"a wide short screen", QRect(0, 0, 3840, 1000), QRect(1353, 75, 1134, 850)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect outer = MainLayout::firstOuter(c.area);
        EXPECT_EQ(outer, c.outer);
        // The classic size is exempt from the containment check, as its 766 rows do not fit an
        // area 720 high.
        if (outer.size() != MainLayout::kClassicOuter) {
            EXPECT_TRUE(c.area.contains(outer));
            EXPECT_NEAR(outer.width() * 766.0 / outer.height(), 1022.0, 3.0) << "the classic shape";
        }
    }
}

} // namespace
} // namespace owl
