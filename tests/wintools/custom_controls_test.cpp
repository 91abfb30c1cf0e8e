/*
 * Renders three kinds of control into images and reads pixels back, so the checks rest on what is
 * really drawn. The helpers first turn a widget into a picture, then reduce that picture to a text
 * position or a yes or no about its colour. The frame test needs no widget: it paints straight
 * onto a blank image and probes one pixel for each case. Tests that depend on focus or layout show
 * a real window first and give up if it is not exposed or activated in time.
 */
#include "wintools/colour_label.h"
#include "wintools/control_frame.h"
#include "wintools/text_button.h"
#include "wintools/tool_fonts.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace owl {
namespace {

// Magenta goes in first, so a pixel the widget leaves unpainted shows a colour that no test
// expects. The picture has the widget's current size, so callers that probe fixed positions must
// resize the widget before this call.
QImage render(QWidget& w)
{
    QImage image(w.size(), QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    w.render(&image);
    return image;
}

// The box around every pixel that differs from the background (the text, antialiased).
QRect inkBox(const QImage& image, const QColor& background)
{
    // A default QRect is null, and uniting it with another rectangle gives that other one. The
    // first differing pixel therefore starts the box, and an image of pure background returns an
    // empty box.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != background)
                box |= QRect(x, y, 1, 1);
    return box;
}

// Looks for a range and not for pure red, because antialiasing blends the text with the ground. A
// half-and-half mix of (255, 0, 0) and (192, 220, 192) is about (223, 110, 96) and still counts,
// while the ground itself fails on both red and green.
bool hasReddish(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 120 && c.blue() < 120)
                return true;
        }
    return false;
}

TEST(ColourLabelTest, PaintsItsColoursAndPlacesTheTextByStyle)
{
    struct Case {
        const char* name;
        unsigned style;
        int expectLeft; // -1: text starts left, 0: centred, 1: ends right
    };
    const std::vector<Case> cases = {
        {"left", ColourLabel::kSingleLine, -1},
        {"centre", ColourLabel::kSingleLine | ColourLabel::kCentre, 0},
        {"right", ColourLabel::kSingleLine | ColourLabel::kRight, 1},
    };
    for (const Case& c : cases) {
        ColourLabel label(QStringLiteral("検査"), c.style);
        label.setFont(ToolFonts::font(0));
        label.resize(300, 30);
        label.setTextColour(QColor(255, 0, 0));
        label.setBackgroundColour(QColor(192, 220, 192));
        const QImage image = render(label);
        // The probes are opposite corners of the 300 x 30 label, so the background has to reach
        // both ends of it.
        EXPECT_EQ(image.pixelColor(0, 0), QColor(192, 220, 192)) << c.name;
        EXPECT_EQ(image.pixelColor(299, 29), QColor(192, 220, 192)) << c.name;
        const QRect text = inkBox(image, QColor(192, 220, 192));
        // Without ink the positions below would mean nothing. ASSERT leaves the whole test, so the
        // remaining cases are not run either.
        ASSERT_FALSE(text.isEmpty()) << c.name;
        EXPECT_TRUE(hasReddish(image)) << c.name;
        const int centre = text.center().x();
        // The limits come from the 300-pixel width: ink starts within 20 pixels of the left edge,
        // ends within 20 of the right edge, or has its middle within 4 of 150. The slack allows
        // for the blank space at the sides of the glyphs.
        if (c.expectLeft < 0)
            EXPECT_LT(text.left(), 20) << c.name;
        else if (c.expectLeft > 0)
            EXPECT_GT(text.right(), 280) << c.name;
        else
            EXPECT_NEAR(centre, 150, 4) << c.name;
        // One line, centred vertically.
        EXPECT_NEAR(text.center().y(), 15, 4) << c.name;
    }
}

TEST(ColourLabelTest, InvalidColoursFallBackToThePalette)
{
    ColourLabel label;
    // A valid colour is set first, so the test shows that an invalid one undoes it and not merely
    // that the palette colour was there from the start.
    label.setBackgroundColour(QColor(1, 2, 3));
    label.setBackgroundColour(QColor());
    EXPECT_EQ(label.backgroundColour(), label.palette().color(QPalette::Window));
}

TEST(ColourLabelTest, WrappedTextGrowsInHeight)
{
    ColourLabel label(QStringLiteral("＊のらんは,かならずにゅうりょくしてください。"), ColourLabel::kMargin);
    // The style lacks kSingleLine, so the text may wrap; at 80 pixels it needs more lines than at
    // 800.
    label.setFont(ToolFonts::font(0));
    EXPECT_GT(label.heightForWidth(80), label.heightForWidth(800));
}

TEST(ColourLabelTest, WrappedTextInALayoutGetsTheHeightItsLinesNeed)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // Keeps the window at least as large as the layout's minimum size, so it has to grow when the
    // longer text needs more room.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    auto* label = new ColourLabel(QStringLiteral("短い"), ColourLabel::kMargin, &window);
    label->setFont(ToolFonts::font(0));
    layout->addWidget(label);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Must be read before the text changes, as it is the reference for the growth check.
    const int oneLine = label->height();
    label->setText(QStringLiteral("履歴を保存できません: フォルダがありません (/a/very/long/folder/name/that/"
                                  "does/not/exist/PATIENT.INF) もう一行分の説明がここに続きます"));
    // Lets the event loop deliver posted layout requests and resizes; activate() then redoes a
    // layout that is still pending, so the sizes read below are settled.
    QTest::qWait(20);
    window.layout()->activate();
    EXPECT_GT(label->height(), 2 * oneLine);
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    // Bounds the width too, so the long message has to be taken up by extra lines and not by one
    // very wide label.
    EXPECT_LE(label->width(), ToolFonts::averageCharWidth(0) * (ColourLabel::kWrapChars + 4));
}

TEST(TextButtonTest, FaceUsesColourZeroAtRestAndColourOneWithFocus)
{
    QWidget window;
    window.resize(200, 120);
    auto* other = new TextButton(QStringLiteral("other"), &window);
    auto* button = new TextButton(QStringLiteral("検査開始.."), &window);
    other->setGeometry(0, 0, 200, 50);
    button->setGeometry(0, 60, 200, 50);
    button->setColour(0, QColor(160, 200, 240));
    button->setColour(1, QColor(255, 255, 0));
    button->setColour(7, QColor(1, 1, 1)); // ignored
    // The window is not shown yet, so focus cannot affect this first picture. The probe is in the
    // button's own coordinates: its position at y = 60 in the window plays no part.
    EXPECT_EQ(render(*button).pixelColor(100, 10), QColor(160, 200, 240));

    window.show();
    window.activateWindow();
    // A widget has the keyboard focus only while its window is active. Without this wait
    // setFocus() would just mark the button for later and hasFocus() could be false.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    button->setFocus();
    ASSERT_TRUE(button->hasFocus());
    EXPECT_EQ(button->currentFace(), QColor(255, 255, 0));
    EXPECT_EQ(render(*button).pixelColor(100, 10), QColor(255, 255, 0));
    // Passing the focus to the sibling shows that the resting colour returns, which a button that
    // was never focused could not prove.
    other->setFocus();
    EXPECT_EQ(render(*button).pixelColor(100, 10), QColor(160, 200, 240));
}

TEST(TextButtonTest, ClickReportsTheControlIdOnlyWhenEnabled)
{
    TextButton button(QStringLiteral("練習.."));
    button.setControlId(1106);
    button.resize(120, 40);
    // The spy records only what is emitted after its creation, so it has to exist before the first
    // click.
    QSignalSpy spy(&button, &TextButton::commandIssued);
    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 1106);
    button.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    // The spy counts from its creation, so a count still at 1 means that the click on the disabled
    // button added nothing.
    EXPECT_EQ(spy.count(), 1);
}

TEST(ControlFrameTest, KindsDrawAlongTheEdgeAndInsetLeavesTheEdgeAlone)
{
    // Four distinct colours let a probed pixel tell which palette role drew it. Light is (250,
    // 250, 250) and not pure white, so a light edge can be told from the untouched white ground.
    QPalette palette;
    palette.setColor(QPalette::Shadow, QColor(10, 10, 10));
    palette.setColor(QPalette::WindowText, QColor(0, 0, 200));
    palette.setColor(QPalette::Light, QColor(250, 250, 250));
    palette.setColor(QPalette::Dark, QColor(100, 100, 100));
    struct Case {
        const char* name;
        int flag;
        int kind;
        QPoint probe;
        QColor expected;
    };
    const QColor white(255, 255, 255);
    // The image is 40 x 30, so its last column is 39 and its last row 29. Most probes sit at x =
    // 20, away from the corners where two sides of the frame meet.
    const std::vector<Case> cases = {
        {"plain line at the edge", 0, ControlFrame::kPlain, {20, 0}, QColor(10, 10, 10)},
        {"plain line, bottom-right edge", 0, ControlFrame::kPlain, {39, 29}, QColor(10, 10, 10)},
        {"strong flag uses the text colour", 2, ControlFrame::kPlain, {0, 15}, QColor(0, 0, 200)},
        {"inset keeps the edge pixel", 0, ControlFrame::kPlain | ControlFrame::kInset, {20, 0}, white},
        {"inset draws one pixel in",
         0,
         ControlFrame::kPlain | ControlFrame::kInset,
         {20, 1},
         QColor(10, 10, 10)},
        {"single plain leaves the second pixel", 0, ControlFrame::kPlain, {20, 1}, white},
        {"double plain draws the second pixel",
         0,
         ControlFrame::kPlain | ControlFrame::kDouble,
         {20, 1},
         QColor(10, 10, 10)},
        {"sunken is dark at the top", 0, ControlFrame::kSunken, {20, 0}, QColor(100, 100, 100)},
        {"sunken is light at the bottom", 0, ControlFrame::kSunken, {20, 29}, QColor(250, 250, 250)},
        {"raised is light at the top", 0, ControlFrame::kRaised, {20, 0}, QColor(250, 250, 250)},
        {"centre untouched", 0, ControlFrame::kEtched | ControlFrame::kDouble, {20, 15}, white},
    };
    for (const Case& c : cases) {
        // A new image for each case keeps the lines of one kind from satisfying the probe of
        // another.
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(white);
        QPainter p(&image);
        ControlFrame::draw(p, image.rect(), palette, c.flag, c.kind);
        p.end();
        EXPECT_EQ(image.pixelColor(c.probe), c.expected) << c.name;
    }
    // Three pixels go on every side: 40 - 2 * 3 = 34 and 30 - 2 * 3 = 24, starting at (3, 3).
    EXPECT_EQ(ControlFrame::inside(QRect(0, 0, 40, 30), ControlFrame::kSunken | ControlFrame::kInset),
              QRect(3, 3, 34, 24));
}

} // namespace
} // namespace owl
