/*
 * Checks the result panel against records built by the view fixture, reading texts and geometry
 * back through the panel's own accessors. Where a run is shown, the state is filled in first,
 * because the record takes its conditions and subject when it is made; the panel is then built on
 * the shared context. A later change is followed by refresh() before the fields are read again.
 * Expected texts are written out or come from resultPanelTexts.
 */
#include "views/result_panel.h"

#include "results/result_panel_texts.h"
#include "settings/presets.h"
#include "view_fixture.h"
#include "views/result_table.h"
#include "wintools/colour_label.h"

#include <QFontMetrics>

#include <optional>

#include <gtest/gtest.h>

namespace owl {
namespace {

// The fields that hold a number computed from a run: blank with no run, above zero after one with
// errors and spread.
const int kFigureIds[] = {ResultPanel::kCorrectRate, ResultPanel::kRtMean,    ResultPanel::kCorrectRateSd,
                          ResultPanel::kRtSd,        ResultPanel::kOeRate,    ResultPanel::kCeRate,
                          ResultPanel::kCv,          ResultPanel::kTotalError};

TEST(ResultPanel, StartsEmpty)
{
    test::ResultsFixture f;
    ResultPanel panel(&f.context);
    EXPECT_EQ(panel.fieldText(ResultPanel::kTitle), QStringLiteral("結果表示"));
    EXPECT_EQ(panel.fieldText(ResultPanel::kTableHeading), QStringLiteral("経過レポート"));
    EXPECT_FALSE(panel.field(ResultPanel::kRange)->isEnabled());
    for (int id : kFigureIds)
        EXPECT_TRUE(panel.fieldText(id).isEmpty()) << id;
    EXPECT_TRUE(panel.fieldText(ResultPanel::kCondition).isEmpty());
}

TEST(ResultPanel, ShowsTheRunAndKeepsTheTaskNameWhenReleased)
{
    test::ResultsFixture f;
    applyPreset(f.state.Conditions, 12);
    f.state.Subject.AgeYear = 34;
    f.state.Subject.AgeMonth = 2;
    f.simulatedRecord();
    ResultPanel panel(&f.context);

    // The minute summary runs on a copy, so that making the expected texts does not alter the
    // record the panel reads.
    SessionRecord copy = *f.record;
    summariseMinutes(copy);
    const PanelTexts t = resultPanelTexts(&copy, true);
    EXPECT_EQ(panel.fieldText(ResultPanel::kTitle),
              QStringLiteral("結果表示 [2026/12/18 10:30  年齢 34Y2M ]"));
    EXPECT_EQ(panel.fieldText(ResultPanel::kTaskName), QStringLiteral("成人標準２(10分 連続 5×5)"));
    EXPECT_EQ(panel.fieldText(ResultPanel::kCondition),
              QStringLiteral(" 5×5分割  提示時間=0.20s  待ち時間=1.30s 割合=50 "));
    // The range starts at 60s because the first minute is left out, which leaves 600 - 60 = 540 s,
    // the nine minutes named below.
    EXPECT_EQ(panel.fieldText(ResultPanel::kRange), QStringLiteral("  60s～ 600s"));
    EXPECT_TRUE(panel.field(ResultPanel::kRange)->isEnabled());
    EXPECT_EQ(panel.fieldText(ResultPanel::kCorrectRate).toStdString(), t.CorrectRate);
    EXPECT_EQ(panel.fieldText(ResultPanel::kCorrectRateSd).toStdString(), t.CorrectRateSd);
    // Without this, the SD comparison above could pass with a zero on both sides.
    EXPECT_NE(t.CorrectRateSd, "   0 ") << "the panel ran the minute summary over nine minutes";
    EXPECT_EQ(panel.fieldText(ResultPanel::kTotalError).toStdString(), t.TotalError);

    // Editing the subject afterwards does not reach the panel: it reads the record's snapshot.
    f.state.Subject.AgeYear = 99;
    // Without the refresh the old title would still stand, whatever the panel reads from.
    panel.refresh();
    EXPECT_EQ(panel.fieldText(ResultPanel::kTitle),
              QStringLiteral("結果表示 [2026/12/18 10:30  年齢 34Y2M ]"));

    // Only the flag is cleared; context.Record still points to the run. HasResult alone has to
    // blank the figures and disable the range, while the task name stays.
    f.state.HasResult = 0;
    panel.refresh();
    EXPECT_EQ(panel.fieldText(ResultPanel::kTitle), QStringLiteral("結果表示"));
    EXPECT_EQ(panel.fieldText(ResultPanel::kTaskName), QStringLiteral("成人標準２(10分 連続 5×5)"));
    EXPECT_TRUE(panel.fieldText(ResultPanel::kCorrectRate).isEmpty());
    EXPECT_FALSE(panel.field(ResultPanel::kRange)->isEnabled());
}

TEST(ResultPanel, TableSitsUnderItsHeading)
{
    test::ResultsFixture f;
    for (ResultPanel::Template t : {ResultPanel::Template::Normal, ResultPanel::Template::Small}) {
        ResultPanel panel(&f.context, t);
        panel.show();
        panel.resize(panel.width(), panel.height() + 40);
        const QRect heading = panel.field(ResultPanel::kTableHeading)->geometry();
        const QRect table = panel.table()->geometry();
        // Both frame edges together, the B of the formula below. With a frame width of 2, B is 4:
        // a heading whose bottom is at 100 puts the table at 100 - 4 + 6 = 102 in client
        // coordinates, so table.y() is 104.
        const int border = 2 * panel.frameWidth();
        // In client coordinates: y = heading bottom (from the outer top) - B + 6.
        EXPECT_EQ(table.y() - panel.frameWidth(), heading.y() + heading.height() - border + 6);
        EXPECT_EQ(table.x(), 3 + panel.frameWidth());
        EXPECT_EQ(table.width(), panel.width() - 9);
        // The table ends B + 6 above the client bottom. With a client height of 400, B = 4 and the
        // table at client y 102, its height is 400 - 4 - 6 - 102 = 288.
        EXPECT_EQ(table.height(),
                  panel.contentsRect().height() - border - 6 - (table.y() - panel.frameWidth()));
        EXPECT_GT(table.height(), 100);
    }
}

TEST(ResultPanel, SmallTemplateIsSmallerAndMovesThreeFields)
{
    test::ResultsFixture f;
    ResultPanel normal(&f.context, ResultPanel::Template::Normal);
    ResultPanel small(&f.context, ResultPanel::Template::Small);
    EXPECT_LT(small.width(), normal.width());
    // The label sits one pixel right and down of the template's corner. The small template starts
    // the range at 40 with width 51, the normal one at 38 with width 53, so both end at 91 dialog
    // units.
    EXPECT_EQ(small.field(ResultPanel::kRange)->geometry().topLeft(),
              small.dialogRect(40, 12, 51, 11).topLeft() + QPoint(1, 1));
    EXPECT_EQ(normal.field(ResultPanel::kRange)->geometry().topLeft(),
              normal.dialogRect(38, 12, 53, 11).topLeft() + QPoint(1, 1));
    EXPECT_EQ(ResultPanel::templateForScreenHeight(1023), ResultPanel::Template::Small);
    EXPECT_EQ(ResultPanel::templateForScreenHeight(1024), ResultPanel::Template::Normal);
}

TEST(ResultPanel, SimulatedRunShowsEveryFigure)
{
    test::ResultsFixture f;
    applyPreset(f.state.Conditions, 2);
    f.state.Subject.AgeYear = 9;
    f.state.Subject.AgeMonth = 4;
    // The fixture's responder has a hit rate of 0.85, a false alarm rate of 0.08 and an RT spread
    // of 90 ms, which is why no error or spread figure should come out as zero.
    f.simulatedRecord();
    for (auto [t, name] : {std::pair{ResultPanel::Template::Normal, "result_panel.png"},
                           {ResultPanel::Template::Small, "result_panel_small.png"}}) {
        ResultPanel panel(&f.context, t);
        test::saveShot(panel.grab().toImage(), QString::fromLatin1(name));
        // A subject who answers, errs and varies from minute to minute gives a number in every field.
        for (int id : kFigureIds) {
            const QString text = panel.fieldText(id).trimmed();
            bool ok = false;
            EXPECT_GT(text.toDouble(&ok), 0.0) << id << " " << text.toStdString();
            EXPECT_TRUE(ok) << id;
        }
    }
}

// Short, early-ended and long runs on the panel: "...." with its reason where a figure was not
// computed, the early end marked with the range ending there, and the note line whole.
TEST(ResultPanel, ShortAndEarlyEndedRunsSayWhatIsMissing)
{
    // One run and what the panel should say about it. With endAfterMs empty nobody ends the run
    // early; a value counts from the opening of the window.
    struct Case {
        const char* name;
        int total;
        int firstExit;
        std::optional<double> endAfterMs;
        bool minuteFigures;
        const char* note; // what the note line holds
    };
    // The time left in the tally decides minuteFigures, and two minutes is the least. 140 - 60 =
    // 80 s falls short, 130 s from the start is enough, 100 - 60 = 40 s falls short, and 600 - 60
    // = 540 s is plenty.
    const Case cases[] = {
        {"140 s without the first minute", 140, 1, std::nullopt, false, "....: 2分以上の集計が必要"},
        {"closed at 130 s of 180", 180, 0, 131'500.0, true, "中断: "},
        {"closed at 100 s of 600, first minute out", 600, 1, 101'500.0, false, "2分以上の集計が必要"},
        {"ten minutes", 600, 1, std::nullopt, true, "全提示に対する％"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ResultsFixture f;
        f.state.Conditions.TotalTaskTime = c.total;
        f.state.Conditions.ReptFirstExitSw = static_cast<std::uint16_t>(c.firstExit);
        f.state.Conditions.TargetAppear = 500;
        f.state.Conditions.TargetInterval = 1000;
        f.simulatedRecord(7, c.endAfterMs);
        const RunLength length = runLength(*f.record);
        // The checks below choose their wording by EndedEarly, so a run that did not end as
        // planned stops the test here.
        ASSERT_EQ(length.EndedEarly, c.endAfterMs.has_value());
        for (ResultPanel::Template t : {ResultPanel::Template::Normal, ResultPanel::Template::Small}) {
            ResultPanel panel(&f.context, t);
            const QString range = panel.fieldText(ResultPanel::kRange);
            EXPECT_TRUE(
                range.endsWith(QStringLiteral("%1s").arg(length.EndedEarly ? length.ActualSeconds : c.total)))
                << range.toStdString();
            const ColourLabel* note = panel.field(ResultPanel::kNote);
            EXPECT_TRUE(note->text().contains(QString::fromUtf8(c.note))) << note->text().toStdString();
            EXPECT_EQ(
                note->text().contains(QStringLiteral("中断: 最後の提示 %1 秒").arg(length.ActualSeconds)),
                length.EndedEarly);
            EXPECT_LE(QFontMetrics(note->font()).horizontalAdvance(note->text()), note->width())
                << "the note is read whole";
            const ColourLabel* minutes = panel.field(ResultPanel::kMinutesNote);
            EXPECT_EQ(minutes->text().toStdString(), resultPanelTexts(f.record.get(), true).MinutesNote);
            EXPECT_TRUE(minutes->text().startsWith(QStringLiteral("1分平均: ")))
                << minutes->text().toStdString();
            EXPECT_LE(QFontMetrics(minutes->font()).horizontalAdvance(minutes->text()),
                      minutes->textRect().width())
                << "the minutes line is read whole";
            for (int id : {ResultPanel::kCorrectRateSd, ResultPanel::kRtSd, ResultPanel::kOeRate,
                           ResultPanel::kCeRate, ResultPanel::kTotalError, ResultPanel::kCv}) {
                const QString text = panel.fieldText(id);
                // Dots and tooltip go together: a figure not computed reads "...." and has a
                // tooltip, a computed one has neither.
                EXPECT_EQ(text == QStringLiteral("...."), !c.minuteFigures)
                    << id << " " << text.toStdString();
                EXPECT_EQ(panel.field(id)->toolTip().isEmpty(), c.minuteFigures) << id;
            }
            EXPECT_NE(panel.fieldText(ResultPanel::kCorrectRate), QStringLiteral("...."));
            // c is a reference into cases, so &c - cases is its index, 0 to 3, and each case gets
            // its own image.
            if (t == ResultPanel::Template::Small)
                test::saveShot(panel.grab().toImage(),
                               QStringLiteral("result_panel_%1.png").arg(QString::number(&c - cases)));
        }
    }
}

// Every preset's name and its condition line are shown whole in both templates: a long name is set
// in a smaller size of the same face rather than cut.
TEST(ResultPanel, EveryTaskNameIsShownWhole)
{
    test::ResultsFixture f;
    f.handRecord(600);
    for (ResultPanel::Template t : {ResultPanel::Template::Normal, ResultPanel::Template::Small}) {
        ResultPanel panel(&f.context, t);
        for (int family : {0, 1})
            for (const auto& [name, id] : presetList(family)) {
                SCOPED_TRACE(name);
                // The type is set on the record and not on the state, since the panel reads the
                // record's snapshot.
                f.record->Conditions.CondType = static_cast<std::uint16_t>(id);
                panel.refresh();
                for (int field : {ResultPanel::kTaskName, ResultPanel::kCondition}) {
                    const ColourLabel* label = panel.field(field);
                    // The font is asked for after the refresh, because it may have been made
                    // smaller for this name.
                    EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()),
                              label->textRect().width())
                        << label->text().toStdString();
                }
                // A name cut short would also fit the width, so the full text is compared as well.
                EXPECT_EQ(panel.fieldText(ResultPanel::kTaskName).toStdString(), name);
            }
    }
}

} // namespace
} // namespace owl
