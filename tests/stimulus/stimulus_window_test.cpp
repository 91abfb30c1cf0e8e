/*
 * Drives a real StimulusWindow through the stages of a session: instruction screen, start press,
 * running presentations, half time and the end by key. The pictures are solid colours, so a single
 * pixel of the canvas's frame tells which picture a cell shows. Two kinds of time are in play:
 * session time moves when a test advances the manual clock, while the start's wait and the redraws
 * need real time in the Qt event loop. A run is reached by open, showInstructionScreen and press,
 * in that order.
 */
#include "stimulus/stimulus_window.h"

#include "session/manual_clock.h"
#include "session/manual_timer.h"
#include "session/scheduler.h"
#include "session/session_record.h"
#include "stimulus/sound_player.h"
#include "stimulus/status_strip.h"
#include "wintools/colour_label.h"
#include "wintools/system_beep.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace owl {
namespace {

// The three colours must differ, since the tests compare pixels for exact equality. A solid
// picture also keeps its colour at whatever size it is drawn.
const QColor kBlank(0, 0, 128);
const QColor kOther(0, 160, 0);
const QColor kTarget(200, 0, 0);

QImage solid(QColor colour)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The window gets the fixture's record and timer by pointer, so it must be destroyed before the
// fixture. Holding the result of open() in a local of the test body ensures that.
struct WindowFixture : ::testing::Test {
    StimulusSetup setup(int n, bool strip)
    {
        StimulusSetup s;
        s.Conditions.PositionNum = static_cast<std::uint16_t>(n);
        s.Conditions.ShowTaskInfoSw = strip ? 1 : 0;
        s.Conditions.AudioIndicateSw = 1;
        s.Conditions.TaskType = 0;
        s.Sources[StimulusCanvas::kBlankSlot] = solid(kBlank);
        s.Sources[StimulusCanvas::kOtherSlot] = solid(kOther);
        s.Sources[StimulusCanvas::kTargetSlot] = solid(kTarget);
        // The rectangles expected in the layout test are worked out from this 1000 by 800 screen.
        s.Screen = QRect(0, 0, 1000, 800);
        return s;
    }
    std::unique_ptr<StimulusWindow> open(const StimulusSetup& s)
    {
        auto window = std::make_unique<StimulusWindow>(s, &record, sound, clock, &timer);
        window->show();
        return window;
    }
    void SetUp() override
    {
        SystemBeep::setHandler([this] { ++beeps; });
    }
    // The handler captures the fixture, so it has to be replaced before the fixture goes; a later
    // beep would otherwise write to a dead counter.
    void TearDown() override { SystemBeep::setHandler({}); }

    QTemporaryDir sounds;
    // Must stay below `sounds`: members are initialised in the order of declaration, and this one
    // reads the folder's path.
    SoundPlayer sound{sounds.path()};
    ManualClock clock;
    ManualTimer timer;
    SessionRecord record;
    int beeps = 0;
};

TEST_F(WindowFixture, TheStatusStripDecidesTheGridArea)
{
    auto off = open(setup(3, false));
    // A QRect made from two points includes both corners, so the area is 997 by 797 pixels:
    // columns 0 and 1 stay free on the left, but only column 999 on the right.
    EXPECT_EQ(off->canvas().geometry().area(), QRect(QPoint(2, 2), QPoint(998, 798)));
    EXPECT_FALSE(off->strip().label(StatusStrip::Message)->isVisible());

    auto on = open(setup(3, true));
    const int h = StatusStrip::lineHeight();
    // With the strip on, the area gives up one line height at the top and one at the bottom; its
    // columns stay the same.
    EXPECT_EQ(on->canvas().geometry().area(), QRect(QPoint(2, h + 2), QPoint(998, 800 - h - 2)));
    for (auto field : {StatusStrip::Title, StatusStrip::Score, StatusStrip::Outcome, StatusStrip::Message,
                       StatusStrip::Reaction})
        EXPECT_TRUE(on->strip().label(field)->isVisible()) << field;
    // The fields sit side by side in the top line and reach the screen's right edge less a pixel.
    const QRect outcome = on->strip().label(StatusStrip::Outcome)->geometry();
    EXPECT_EQ(outcome.right(), 1000 - 2);
    EXPECT_EQ(on->strip().label(StatusStrip::Message)->geometry(), QRect(1, 800 - h - 1, 998, h));
    // 50 columns stay out of reach on either side and 80 rows above and below: 949 = 1000 - 50 - 1
    // and 719 = 800 - 80 - 1.
    EXPECT_EQ(on->cursorConfinement(), QRect(QPoint(50, 80), QPoint(949, 719)));
}

TEST_F(WindowFixture, StartsAreRefusedUntilTheInstructionScreenIsUp)
{
    auto window = open(setup(4, true));
    window->press(0);
    EXPECT_FALSE(window->scheduler().state().Starting) << "no start before the instructions";
    window->showInstructionScreen();
    ASSERT_TRUE(window->instructionShown());
    // N = 4: the figure at position 10, the texts in the row above it.
    const QImage& frame = window->canvas().frame();
    const CellGeometry& g = window->canvas().geometry();
    // Counting from zero, 10 = 2 * 4 + 2 is row 2, column 2 of the four by four grid.
    EXPECT_EQ(frame.pixelColor(g.cell(10).center()), kTarget);
    EXPECT_EQ(frame.pixelColor(g.cell(0).center()), kBlank);
    EXPECT_TRUE(sound.lastPlayed().endsWith(QStringLiteral(".wav")))
        << "a missing STARTMSG1.WAV plays the default";
    window->press(0);
    EXPECT_TRUE(window->scheduler().state().Starting);
    EXPECT_EQ(window->strip().text(StatusStrip::Message), QStringLiteral("終了は、ESCキーを押して下さい."));
}

TEST_F(WindowFixture, AResizeWhileWaitingAsksForTheInstructionScreenAgain)
{
    // An empty file is enough, because the test looks only at the name of the last sound played.
    QFile message(sounds.filePath(QStringLiteral("STARTMSG1.WAV")));
    ASSERT_TRUE(message.open(QIODevice::WriteOnly));
    message.close();
    const auto instructionsPlayed = [&] {
        return sound.lastPlayed().endsWith(QStringLiteral("STARTMSG1.WAV"));
    };
    auto window = open(setup(3, true));
    window->resize(900, 700);
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->instructionShown()) << "the first screen waits for the main window's timer";
    window->showInstructionScreen();
    ASSERT_TRUE(instructionsPlayed());
    // Overwrites the last name played. Without this marker, a second playing of the same message
    // could not be told from the first.
    sound.play(QStringLiteral("OTHER.WAV"));
    ASSERT_FALSE(instructionsPlayed());
    // The size must really change here, as Qt sends no resize event for a size the widget already
    // has.
    window->resize(1000, 800);
    QCoreApplication::processEvents();
    EXPECT_TRUE(instructionsPlayed()) << "shown again after the resize";

    window->press(0); // the start: from now on a resize leaves the screen alone
    sound.play(QStringLiteral("OTHER.WAV"));
    window->resize(900, 700);
    QCoreApplication::processEvents();
    EXPECT_FALSE(instructionsPlayed());
}

TEST_F(WindowFixture, EscWhileWaitingEndsTheRunAtOnce)
{
    auto window = open(setup(3, true));
    // The spy records only what is emitted after it is attached, so it comes before the key.
    QSignalSpy ended(window.get(), &StimulusWindow::ended);
    window->showInstructionScreen();
    window->endByKey();
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(ended.at(0).at(0).value<EndReason>(), EndReason::EndKey);
    EXPECT_EQ(window->scheduler().state().Phase, SessionPhase::None);
    window->endByKey();
    EXPECT_EQ(ended.count(), 1) << "a run ends once";
}

TEST_F(WindowFixture, ARunPresentsTimesAndScoresThroughTheWindow)
{
    StimulusSetup s = setup(1, true);
    s.Conditions.TargetRate = 100;
    // Exposure and interval add up to 1000 ms, and the clock steps below pass each limit by a
    // little: 250.4 + 60 = 310.4 is past 300, and another 700 makes 1010.4.
    s.Conditions.TargetAppear = 300;
    s.Conditions.TargetInterval = 700;
    s.Conditions.TargetRandom = 0;
    s.Conditions.AudioIndicateSw = 0;
    auto window = open(s);
    window->showInstructionScreen();
    window->press(0);
    // This wait is real time. The manual clock stands still meanwhile, so the reaction below is
    // counted from an onset at the clock's unchanged reading.
    QTest::qWait(1100); // the start's one-second wait
    ASSERT_EQ(window->scheduler().state().Phase, SessionPhase::Running);
    const QPoint middle = window->canvas().geometry().cell(0).center();
    QTest::qWait(10);
    EXPECT_EQ(window->canvas().frame().pixelColor(middle), kTarget);

    clock.advanceMs(250.4);
    window->press(0); // no time stamp: the time of handling
    clock.advanceMs(60);
    timer.tick(); // the exposure has ended
    // Waiting this way keeps the event loop running until the picture has changed, with 1000 ms as
    // the limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->canvas().frame().pixelColor(middle) == kBlank; }, 1000));
    clock.advanceMs(700);
    timer.tick(); // the presentation has ended
    EXPECT_TRUE(QTest::qWaitFor([&] { return record.TrialLog.size() == std::size_t{1}; }, 1000));
    EXPECT_EQ(record.TrialLog[0].Outcome, 2);
    EXPECT_EQ(record.TrialLog[0].ReactionTime, 250);
    EXPECT_EQ(window->strip().text(StatusStrip::Score), QStringLiteral("1/1"));
    EXPECT_EQ(window->strip().text(StatusStrip::Reaction), QStringLiteral("250msec"));
    // The next presentation follows without another press.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return window->canvas().frame().pixelColor(middle) == kTarget; }, 1000));
}

TEST_F(WindowFixture, HalfTimeOfAReversedRunShowsTheChangeScreen)
{
    StimulusSetup s = setup(5, true);
    s.Conditions.ReverseTarget = 1;
    s.Conditions.ReverseWaitTime = 15;
    s.Conditions.TotalTaskTime = 10;
    // The beep expected at half time comes even with this switch off.
    s.Conditions.AudioIndicateSw = 0;
    auto window = open(s);
    window->showInstructionScreen();
    window->press(0);
    QTest::qWait(1100);
    ASSERT_EQ(window->scheduler().state().Phase, SessionPhase::Running);
    // Beeps are compared with this count, so that any made during the start do not matter.
    const int before = beeps;
    // Half of the 10 second task is 5 seconds. Advancing the clock alone is not enough;
    // supervise() then acts on the new time.
    clock.advanceMs(5000);
    window->supervise();
    QTest::qWait(10);
    // N = 5: the other figure at position 18, the change text above it, the countdown at the bottom.
    const CellGeometry& g = window->canvas().geometry();
    // 18 = 3 * 5 + 3 is row 3, column 3. Cell 12 = 2 * 5 + 2, used below, lies in the row above.
    EXPECT_EQ(window->canvas().frame().pixelColor(g.cell(18).center()), kOther);
    // The change text lies on a strip of its own across the row above; the cells keep their picture
    // outside it.
    int strip = 0;
    for (int y = g.cell(12).top(); y <= g.cell(12).bottom(); ++y)
        strip +=
            window->canvas().frame().pixelColor(g.cell(12).left() + 3, y) == StimulusCanvas::textBandColour();
    EXPECT_GT(strip, 0);
    // Three pixels below the cell's top edge is still blank, so the band covers only part of the
    // cell's height.
    EXPECT_EQ(window->canvas().frame().pixelColor(g.cell(12).topLeft() + QPoint(3, 3)), kBlank);
    EXPECT_EQ(beeps, before + 1) << "the change text ends with a beep";
    EXPECT_EQ(window->strip().text(StatusStrip::Message), QStringLiteral("15秒後に自動的に始まります."));
}

} // namespace
} // namespace owl
