/*
 * Checks that a window's placement survives a trip through a settings file and that unusable
 * values change nothing. Some tests go through a real file to see that foreign lines stay, others
 * fill a ProfileFile in memory. The last one tests the fitting arithmetic alone on fixed
 * rectangles, without a window or screen.
 */
#include "wintools/window_placement.h"

#include "settings/profile_file.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace owl {
namespace {

// Binary mode keeps each CR LF as it is, so the line ends can be compared too. A file that cannot
// be opened gives an empty string.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(WindowPlacementTest, SavedPlacementComesBackAndOtherLinesStay)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("OWLSTEST.INI").toStdString();
    {
        // The inner scope closes the stream, so the text is on disk before the placement is saved
        // to the same path.
        std::ofstream out(path, std::ios::binary);
        out << "; kept\r\n[INITIAL]\r\nMeasType=1\r\n[OWLSINFO]\r\nCondType=3\r\n";
    }
    QWidget saved;
    saved.setGeometry(40, 30, 500, 400);
    ASSERT_TRUE(WindowPlacement::save(saved, path).ok);

    const std::string text = readAll(path);
    // The old lines must still follow one another without a break, so new keys may not come
    // between them.
    EXPECT_NE(text.find("; kept\r\n[INITIAL]\r\nMeasType=1\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[OWLSINFO]\r\nCondType=3"), std::string::npos) << text;

    QWidget restored;
    // Starts from a different geometry, so the check below passes only if the restore really moves
    // and resizes the window.
    restored.setGeometry(0, 0, 1022, 766);
    ASSERT_TRUE(WindowPlacement::restore(restored, path));
    EXPECT_EQ(restored.geometry(), QRect(40, 30, 500, 400));
    EXPECT_FALSE(restored.windowState() & Qt::WindowMaximized);
}

TEST(WindowPlacementTest, UnusableOrMissingValuesLeaveTheWindowAlone)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* name;
        std::string text;
    };
    // Positions are taken from the real screen, so the cases hold at any resolution. With its left
    // edge at screen.right() - 10, a window shows only 11 columns, which must be refused just like
    // one that lies wholly outside.
    const std::vector<Case> cases = {
        {"no keys", "[INITIAL]\nMeasType=0\n"},
        {"a key missing", "[INITIAL]\nWindowLeft=10\nWindowTop=10\nWindowWidth=500\n"},
        {"off every screen", "[INITIAL]\nWindowLeft=" + std::to_string(screen.right() + 500) +
                                 "\nWindowTop=10\nWindowWidth=500\nWindowHeight=400\n"},
        {"barely on the screen", "[INITIAL]\nWindowLeft=" + std::to_string(screen.right() - 10) +
                                     "\nWindowTop=10\nWindowWidth=500\nWindowHeight=400\n"},
        {"too small", "[INITIAL]\nWindowLeft=10\nWindowTop=10\nWindowWidth=20\nWindowHeight=400\n"},
        {"not a number", "[INITIAL]\nWindowLeft=x\nWindowTop=10\nWindowWidth=500\nWindowHeight=400\n"},
        {"other section", "[SYSTEM]\nWindowLeft=10\nWindowTop=10\nWindowWidth=500\nWindowHeight=400\n"},
    };
    for (const Case& c : cases) {
        ProfileFile file;
        file.setBytes(c.text);
        QWidget window;
        window.setGeometry(0, 0, 700, 500);
        EXPECT_FALSE(WindowPlacement::restore(window, file)) << c.name;
        // Several cases hold some usable values, such as three good keys of four, so this also
        // rules out a placement that is applied in part.
        EXPECT_EQ(window.geometry(), QRect(0, 0, 700, 500)) << c.name;
    }
}

TEST(WindowPlacementTest, MaximisedStateAndOversizeAreRestoredSafely)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ProfileFile file;
    // Three times the screen size in both directions, so the stored size has to be cut.
    file.setBytes("[INITIAL]\nWindowLeft=0\nWindowTop=0\nWindowWidth=" + std::to_string(screen.width() * 3) +
                  "\nWindowHeight=" + std::to_string(screen.height() * 3) + "\nWindowMaximized=1\n");
    QWidget window;
    ASSERT_TRUE(WindowPlacement::restore(window, file));
    EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
    // normalGeometry() is the size the window returns to when it is no longer maximised, so the
    // limit is checked there.
    EXPECT_LE(window.normalGeometry().width(), screen.width());
    EXPECT_LE(window.normalGeometry().height(), screen.height());

    // A maximised window stores its normal placement and the flag.
    QWidget big;
    // The geometry is set before the state, so 400 x 300 is the normal size that has to be stored.
    big.setGeometry(50, 60, 400, 300);
    big.setWindowState(Qt::WindowMaximized);
    ProfileFile out;
    WindowPlacement::write(big, out);
    // The default -1 tells a key that was not written from a stored value.
    EXPECT_EQ(out.readInt("INITIAL", "WindowMaximized", -1), 1);
    EXPECT_EQ(out.readInt("INITIAL", "WindowWidth", -1), 400);
}

TEST(WindowPlacementTest, AFrameIsCutToTheAreaAndMovedIntoIt)
{
    const QRect area(0, 0, 1280, 720);
    struct Case {
        const char* name;
        QRect frame;
        QRect fitted;
    };
    // In the third case the height 791 is cut to 720 first; then the frame moves left to 1280 -
    // 1024 = 256 and up to 720 - 720 = 0. Moving before cutting would leave the top edge above the
    // area.
    const Case cases[] = {
        {"fits already", QRect(10, 10, 800, 600), QRect(10, 10, 800, 600)},
        {"saved on a larger screen", QRect(0, 0, 1920, 1080), QRect(0, 0, 1280, 720)},
        {"off the right and bottom", QRect(900, 500, 1024, 791), QRect(256, 0, 1024, 720)},
        {"above and left of the area", QRect(-50, -30, 400, 300), QRect(0, 0, 400, 300)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowPlacement::fitFrame(c.frame, area), c.fitted) << c.name;
    // With an empty area there is nothing to fit into, so the frame comes back unchanged.
    EXPECT_EQ(WindowPlacement::fitFrame(QRect(5, 5, 10, 10), QRect()), QRect(5, 5, 10, 10)) << "no area";
}

} // namespace
} // namespace owl
