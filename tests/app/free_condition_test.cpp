/*
 * Drives the free-condition editor as an examiner would and compares three views of the result:
 * the dialog's own labels, the conditions in force in the main window, and the settings file read
 * back from disk. Each test builds a small program folder, opens a MainWindow on it and hands
 * edit() a function that works the dialog from inside its modal loop. That function must be queued
 * before the dialog opens, because the call that opens it returns only once it has closed. Fields
 * are found by object name, which is the settings key; their help labels add "Help" to it.
 */
#include "app/main_window.h"
#include "app/status_line.h"
#include "dialogs/free_condition_dialog.h"
#include "settings/app_state.h"
#include "settings/presets.h"
#include "settings/settings_store.h"
#include "support/figure_files.h"
#include "wintools/modal_runner.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <map>

namespace owl {
namespace {

// Every key the editor offers, with a value other than the default and the last preset's.
const std::map<std::string, long long> kEdited = {{"TaskType", 1},
                                                  {"PositionNum", 4},
                                                  {"TargetRate", 40},
                                                  {"ReverseTarget", 1},
                                                  {"ReverseWaitTime", 15},
                                                  {"TargetAppear", 700},
                                                  {"TargetInterval", 1800},
                                                  {"TargetRandom", 60},
                                                  {"TotalTaskTime", 420},
                                                  {"AutoAppearTimeSw", 1},
                                                  {"AutoAppearStart", 3},
                                                  {"RandomAppearSw", 1},
                                                  {"AutoAppearEndTime", 150},
                                                  {"ShowTaskInfoSw", 0},
                                                  {"AudioIndicateSw", 0},
                                                  {"TargetSelectSw", 1},
                                                  {"CommissionTime", 120},
                                                  {"ReptFirstExitSw", 1},
                                                  {"ReptCalcSession", 4},
                                                  {"ResultAreaSw", 1},
                                                  {"AreaStartTime", 30},
                                                  {"AreaStopTime", 20}};

// Returns long long so that values beyond the range of int, such as the 3000000000 one test puts
// in CommissionTime, compare without wrapping.
long long valueOf(const TaskConditions& c, const std::string& key)
{
    const std::map<std::string, long long> values = {
        {"TaskType", c.TaskType},
        {"PositionNum", c.PositionNum},
        {"TargetRate", c.TargetRate},
        {"ReverseTarget", c.ReverseTarget},
        {"ReverseWaitTime", c.ReverseWaitTime},
        {"TargetAppear", c.TargetAppear},
        {"TargetInterval", c.TargetInterval},
        {"TargetRandom", c.TargetRandom},
        {"TotalTaskTime", c.TotalTaskTime},
        {"AutoAppearTimeSw", c.AutoAppearTimeSw},
        {"AutoAppearStart", c.AutoAppearStart},
        {"RandomAppearSw", c.RandomAppearSw},
        {"AutoAppearEndTime", c.AutoAppearEndTime},
        {"ShowTaskInfoSw", c.ShowTaskInfoSw},
        {"AudioIndicateSw", c.AudioIndicateSw},
        {"TargetSelectSw", c.TargetSelectSw},
        {"CommissionTime", c.CommissionTime},
        {"ReptFirstExitSw", c.ReptFirstExitSw},
        {"ReptCalcSession", c.ReptCalcSession},
        {"ResultAreaSw", c.ResultAreaSw},
        {"AreaStartTime", c.AreaStartTime},
        {"AreaStopTime", c.AreaStopTime},
    };
    // at() throws for a key that is not in the table above, so a key added to kEdited has to be
    // added here too; it cannot pass by comparing as zero.
    return values.at(key);
}

// Sets a field through its widget's setter, without key presses. A spin box clamps the value to
// its range, and a combo box is matched by item data, not by position: a value no item carries
// gives index -1, which clears the selection.
void setField(QDialog& d, const std::string& key, long long value)
{
    QWidget* w = d.findChild<QWidget*>(QString::fromStdString(key));
    // This ends setField only. The calling test goes on, with the failure recorded under the key's
    // name.
    ASSERT_NE(w, nullptr) << key;
    if (auto* spin = qobject_cast<QSpinBox*>(w))
        spin->setValue(static_cast<int>(value));
    else if (auto* check = qobject_cast<QCheckBox*>(w))
        check->setChecked(value != 0);
    else if (auto* combo = qobject_cast<QComboBox*>(w))
        combo->setCurrentIndex(combo->findData(value));
}

QString text(QDialog& d, const char* name)
{
    return d.findChild<QLabel*>(QString::fromLatin1(name))->text();
}

void clickSave(QDialog& d)
{
    QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("save")), Qt::LeftButton);
}

// Every test gets a fresh program folder, which QTemporaryDir removes with the fixture, so a save
// in one test cannot reach the next.
struct FreeConditionFixture : ::testing::Test {
    void SetUp() override
    {
        // The folder has to exist before the first write(), since QFile creates a file but not the
        // directories above it.
        QDir().mkpath(dir.filePath(QStringLiteral("COND")));
        // The last preset in force was 2, so the editor starts from its values.
        write("COND/OWLSTEST.INI",
              "[INITIAL]\r\nMeasType=2\r\n[OWLSINFO]\r\nCondType=2\r\nTargetAppear=900\r\n");
        write("COND/PATIENT.INF", "[BASE]\r\nID=T-1\r\n");
        test::writeRunFigures(dir.path());
    }
    // The action queue is one static object for the whole process. An action left behind by a
    // dialog that never opened would otherwise be run on the first dialog of the next test.
    void TearDown() override { ModalRunner::clearTestActions(); }
    // The path is relative to the temporary folder. The file is opened without the Text flag, so
    // the \r\n line ends reach the disk as written.
    void write(const char* relative, const QByteArray& bytes)
    {
        QFile file(dir.filePath(QString::fromLatin1(relative)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    std::string settingsPath() const
    {
        return dir.filePath(QStringLiteral("COND/OWLSTEST.INI")).toStdString();
    }
    // Gives the whole file byte for byte, so comparing two results shows a change in any key or
    // line, not just in the conditions.
    std::string settingsText() const
    {
        QFile file(QString::fromStdString(settingsPath()));
        file.open(QIODevice::ReadOnly);
        return file.readAll().toStdString();
    }
    // Loads into a new AppState, so what it returns comes from the file and owes nothing to the
    // window's copy in memory.
    TaskConditions loadedFromDisk() const
    {
        AppState state;
        state.setProgramFolder(dir.path().toStdString() + "/");
        state.SettingsPath = settingsPath();
        state.SubjectPath = dir.filePath(QStringLiteral("COND/PATIENT.INF")).toStdString();
        loadSettings(state);
        return state.Conditions;
    }
    // The caller owns the window. Letting the pointer go ends that session, which the first test
    // uses to stand for leaving the program.
    std::unique_ptr<MainWindow> open()
    {
        auto window =
            std::make_unique<MainWindow>(ProgramFolder(dir.path().toStdString()), StartupKeys{1, 0, 2});
        window->show();
        return window;
    }
    // Runs the editor from the file menu with `act` driving it.
    void edit(MainWindow& window, std::function<void(QDialog&)> act)
    {
        // The queue comes first because trigger() blocks in the dialog's event loop until the
        // dialog closes. For the same reason `act` may capture the test's locals by reference. If
        // `act` returns early, as a failed ASSERT makes it do, ModalRunner closes the dialog with
        // 0 and the test carries on.
        ModalRunner::queueTestAction(std::move(act));
        window.findChild<QAction*>(QStringLiteral("freeCondition"))->trigger();
        // The runner takes the action off the queue when a dialog starts, so one still queued here
        // means that no dialog ran.
        EXPECT_FALSE(ModalRunner::hasTestActions()) << "the editor did not open";
    }

    QTemporaryDir dir;
};

// Follows every key from field to conditions in force to file, then through the exit and into a
// second session's editor.
TEST_F(FreeConditionFixture, EveryKeyGoesThroughTheSettingsFileAndOutlivesTheExit)
{
    {
        auto window = open();
        edit(*window, [](QDialog& d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("自由条件の設定"));
            // The fixture's file holds TargetAppear=900 beside CondType=2, so seeing 500 shows
            // that the preset's own value is used and not the stray one in the file.
            EXPECT_EQ(d.findChild<QSpinBox*>(QStringLiteral("TargetAppear"))->value(), 500)
                << "starts from preset 2's values";
            EXPECT_NE(text(d, "intro").indexOf(QString::fromStdString(presetName(2))), -1);
            // The map yields its keys in alphabetical order, from AreaStartTime to TotalTaskTime,
            // so the fields are not filled in the order of the table.
            for (const auto& [key, value] : kEdited) {
                setField(d, key, value);
                // Every field says what it is for.
                EXPECT_FALSE(d.findChild<QLabel*>(QString::fromStdString(key) + "Help")->text().isEmpty())
                    << key;
            }
            // One press is enough because no value needs putting right: the shortest wait is 1800
            // ms less 30 %, 1260 ms, and with the 700 ms exposure the onsets stay 1960 ms apart.
            clickSave(d);
            EXPECT_FALSE(d.isVisible()) << text(d, "notice").toStdString();
        });
        const TaskConditions& inForce = window->state().Conditions;
        // Saving turns condition 2 into condition 0, the free one, both in memory and on disk.
        EXPECT_EQ(inForce.CondType, 0);
        const TaskConditions onDisk = loadedFromDisk(); // saved at once, before the exit
        EXPECT_EQ(onDisk.CondType, 0);
        for (const auto& [key, value] : kEdited) {
            EXPECT_EQ(valueOf(inForce, key), value) << key;
            EXPECT_EQ(valueOf(onDisk, key), value) << key;
        }
        EXPECT_NE(window->statusLine()->messageText().indexOf(QString::fromStdString(settingsPath())), -1);
    }
    // The settings written at the exit keep what the editor saved.
    const TaskConditions afterExit = loadedFromDisk();
    // The first window is gone by now, so this would catch an exit that wrote older conditions
    // over the saved ones.
    for (const auto& [key, value] : kEdited)
        EXPECT_EQ(valueOf(afterExit, key), value) << key;
    auto again = open();
    edit(*again, [](QDialog& d) {
        for (const auto& [key, value] : kEdited) {
            QWidget* w = d.findChild<QWidget*>(QString::fromStdString(key));
            // Combo boxes match neither branch here; their values were compared above through the
            // loaded conditions.
            if (auto* spin = qobject_cast<QSpinBox*>(w)) {
                EXPECT_EQ(spin->value(), value) << key;
            } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
                EXPECT_EQ(check->isChecked(), value != 0) << key;
            }
        }
        d.reject();
    });
}

// Keys typed into a number field, one by one, as the examiner types them.
QSpinBox* typeInto(QDialog& d, const std::string& key, const QString& keys)
{
    auto* spin = d.findChild<QSpinBox*>(QString::fromStdString(key));
    // The keys go to the line edit inside the spin box, so they pass its validation one at a time.
    // With everything selected, the first accepted key replaces the old value.
    auto* edit = spin->findChild<QLineEdit*>();
    edit->selectAll();
    for (const QChar c : keys)
        QTest::keyClick(edit, c.toLatin1());
    // The typed text has not been finished yet. A caller that wants the field left, as by moving
    // the focus, calls interpretText() on the result.
    return spin;
}

QString helpOf(QDialog& d, const std::string& key)
{
    return text(d, (key + "Help").c_str());
}

TEST_F(FreeConditionFixture, AFieldRefusesWhatARunCannotUseAndSaysWhyBesideIt)
{
    struct Case {
        const char* name;
        std::string key;
        QString keys;
        bool leave; // the field is left (the typing is taken as it stands)
        int value;  // what the field then holds
        const char* says;
    };
    // An over-long number keeps the digits that still fitted: 99999 stands, and the sixth 9 is
    // refused because 999999 is above 600000. In the same way 500 stops at 50, since the limit is
    // 199. A 0 is let through while typing, with the value still 500, and becomes 1 only when the
    // field is left. The last case types a backspace over the selected text.
    const std::vector<Case> cases = {
        {"exposure 0", "TargetAppear", QStringLiteral("0"), true, 1, "0 は使えないため 1 ms にしました"},
        {"exposure 0, still typing", "TargetAppear", QStringLiteral("0"), false, 500, "1 ms 以上です"},
        {"exposure 99999999", "TargetAppear", QStringLiteral("99999999"), true, 99999,
         "999999 は入りません。600000 ms までです"},
        {"a minus sign", "TargetInterval", QStringLiteral("-"), false, 1000,
         "マイナスの値は入りません（1〜600000 ms）"},
        {"a letter", "TotalTaskTime", QStringLiteral("12a"), false, 12,
         "「a」は入りません。数字だけです（1〜3600 秒）"},
        {"a grid of 7", "PositionNum", QStringLiteral("7"), false, 2, "7 は入りません。5 までです"},
        {"a jitter of 500", "TargetRandom", QStringLiteral("500"), false, 50,
         "500 は入りません。199 % までです"},
        {"emptied", "TargetRate", QString(QLatin1Char('\b')), true, 50, "空欄のため元の 50 % に戻しました"},
    };
    auto window = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edit(*window, [&](QDialog& d) {
            // Known starting values: 50 is what the emptied rate field must return to, and 25
            // differs from the 50 that the refused jitter of 500 leaves behind.
            setField(d, "TargetRate", 50);
            setField(d, "TargetRandom", 25);
            QSpinBox* spin = typeInto(d, c.key, c.keys);
            if (c.leave)
                spin->interpretText();
            EXPECT_EQ(spin->value(), c.value);
            const QString help = helpOf(d, c.key);
            EXPECT_TRUE(help.contains(QString::fromUtf8(c.says))) << help.toStdString();
            EXPECT_FALSE(help.contains(QString::fromStdString(c.key))) << "no settings-file key";
            // A good value typed next brings the help back.
            typeInto(d, c.key, QStringLiteral("2"));
            // 2 is within the range of every field in the table, so one key serves all the cases.
            EXPECT_FALSE(helpOf(d, c.key).contains(QString::fromUtf8(c.says)))
                << helpOf(d, c.key).toStdString();
            d.reject();
        });
    }

    // A value the field put right as the examiner left it for 保存 is seen before it is saved.
    const std::string before = settingsText();
    // The first press only reports the correction and leaves the file alone; the second press,
    // with the correction on view, saves it.
    edit(*window, [&](QDialog& d) {
        typeInto(d, "TargetAppear", QStringLiteral("0"))->interpretText();
        clickSave(d);
        ASSERT_TRUE(d.isVisible());
        EXPECT_TRUE(
            text(d, "notice").contains(QStringLiteral("「提示時間」: 0 は使えないため 1 ms にしました")))
            << text(d, "notice").toStdString();
        EXPECT_EQ(settingsText(), before);
        clickSave(d);
        EXPECT_FALSE(d.isVisible()) << text(d, "notice").toStdString();
    });
    EXPECT_EQ(loadedFromDisk().TargetAppear, 1);
}

// A wide jitter would let one onset follow another within 500 ms: the editor lengthens the interval,
// says so as it is typed with the way to keep it, shows the lengthened value in the summary, and
// saves it only after the field shows it.
TEST_F(FreeConditionFixture, AnIntervalLengthenedForTheJitterIsSaidAndShownBeforeTheSave)
{
    auto window = open();
    const std::string before = settingsText();
    edit(*window, [&](QDialog& d) {
        setField(d, "TargetAppear", 200);
        setField(d, "TargetInterval", 1000);
        // Half of the jitter percentage comes off the shortest wait. At 199 % that leaves 0.5 % of
        // the interval, so the missing 300 ms beside a 200 ms exposure needs 60000 ms. At 140 % it
        // leaves 30 %, and 1000 ms already gives the 300 ms.
        setField(d, "TargetRandom", 199);
        const QString notice = text(d, "notice");
        EXPECT_TRUE(notice.contains(QStringLiteral("保存するときに次のように直します")));
        EXPECT_TRUE(notice.contains(QStringLiteral("「待ち時間」を 1000 ms から 60000 ms にします")))
            << notice.toStdString();
        EXPECT_TRUE(notice.contains(
            QStringLiteral("「待ち時間のばらつき」を 140 % 以下にすると、待ち時間は 1000 ms のままです")))
            << notice.toStdString();
        EXPECT_FALSE(notice.contains(QStringLiteral("TargetInterval")));
        EXPECT_EQ(text(d, "summary"), QStringLiteral(" 2×2分割  提示時間=0.20s  待ち時間=60.00s 割合=50 "));
        clickSave(d);
        ASSERT_TRUE(d.isVisible()) << "the first press only puts the value right";
        EXPECT_EQ(d.findChild<QSpinBox*>(QStringLiteral("TargetInterval"))->value(), 60000);
        EXPECT_TRUE(
            text(d, "notice").contains(QStringLiteral("「待ち時間」を 1000 ms から 60000 ms にしました")))
            << text(d, "notice").toStdString();
        EXPECT_EQ(settingsText(), before);
        clickSave(d);
        EXPECT_FALSE(d.isVisible()) << text(d, "notice").toStdString();
    });
    EXPECT_EQ(loadedFromDisk().TargetInterval, 60000);

    // Taking the hint keeps the interval.
    edit(*window, [&](QDialog& d) {
        // The exposure stays at the 200 ms just saved, so 200 + 300 meets the 500 ms limit exactly
        // and no correction may be announced.
        setField(d, "TargetInterval", 1000);
        setField(d, "TargetRandom", 140);
        EXPECT_FALSE(text(d, "notice").contains(QStringLiteral("直します")))
            << text(d, "notice").toStdString();
        d.reject();
    });
}

// The editor says, as the values are typed, what a run of them will not give.
TEST_F(FreeConditionFixture, ARunTooShortIsSaidWhileTyping)
{
    struct Case {
        const char* name;
        std::map<std::string, long long> typed;
        bool unsaved;         // too short to be kept
        bool noMinuteFigures; // too short for the minute summary
    };
    // The two flags are independent. 100 s has a usable second minute but is too short to be kept;
    // 140 s without its first minute is kept but has only one minute left to count.
    const std::vector<Case> cases = {
        {"80 s", {{"TotalTaskTime", 80}, {"ReptFirstExitSw", 0}}, true, true},
        {"100 s: a second minute of 41 s", {{"TotalTaskTime", 100}, {"ReptFirstExitSw", 0}}, true, false},
        // The last 20 s are too few for a minute; 150 s would leave 31 s, a minute of the summary.
        {"140 s without the first minute", {{"TotalTaskTime", 140}, {"ReptFirstExitSw", 1}}, false, true},
        {"150 s without the first minute", {{"TotalTaskTime", 150}, {"ReptFirstExitSw", 1}}, false, false},
        {"150 s from the start", {{"TotalTaskTime", 150}, {"ReptFirstExitSw", 0}}, false, false},
        {"ten minutes", {{"TotalTaskTime", 600}, {"ReptFirstExitSw", 1}}, false, false},
    };
    auto window = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edit(*window, [&](QDialog& d) {
            // These fields are fixed so that only the length and the dropping of the first minute
            // differ between cases.
            setField(d, "TargetAppear", 500);
            setField(d, "TargetInterval", 1000);
            setField(d, "ResultAreaSw", 0);
            for (const auto& [key, value] : c.typed)
                setField(d, key, value);
            const QString notice = text(d, "notice");
            // Comparing with the flag checks both ways: the warning must appear when it is due and
            // be absent when it is not.
            EXPECT_EQ(notice.contains(QStringLiteral("結果を保存できません")), c.unsaved)
                << notice.toStdString();
            EXPECT_EQ(notice.contains(QStringLiteral("2 分以上の集計が必要")), c.noMinuteFigures)
                << notice.toStdString();
            d.reject();
        });
    }
}

TEST_F(FreeConditionFixture, EscCancelsAndAFailedSaveKeepsTheDialogAndTheOldConditions)
{
    auto window = open();
    // A copy, not a reference, so it keeps the old values whatever the editor does to the window's
    // state.
    const TaskConditions before = window->state().Conditions;
    const std::string file = settingsText();
    edit(*window, [](QDialog& d) {
        setField(d, "PositionNum", 1);
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(window->state().Conditions, before);
    EXPECT_EQ(settingsText(), file);

    // No GONE folder exists, so the save has nowhere to write. The path is changed after the
    // window has loaded its settings, which leaves the conditions as they were.
    window->state().SettingsPath = dir.filePath(QStringLiteral("GONE/OWLSTEST.INI")).toStdString();
    edit(*window, [](QDialog& d) {
        setField(d, "PositionNum", 1);
        clickSave(d);
        EXPECT_TRUE(d.isVisible());
        EXPECT_NE(text(d, "notice").indexOf(QStringLiteral("保存できませんでした")), -1);
        EXPECT_NE(text(d, "notice").indexOf(QStringLiteral("GONE")), -1) << text(d, "notice").toStdString();
        EXPECT_EQ(d.findChild<QSpinBox*>(QStringLiteral("PositionNum"))->value(), 1)
            << "nothing typed is lost";
        d.reject();
    });
    // The conditions in force change only with a successful save; a failed one must not leave the
    // window running on values the file lacks.
    EXPECT_EQ(window->state().Conditions, before);
}

// Replacing a file by renaming another over it needs write permission on the folder alone, so the
// file's own mode has to be what stops this save.
TEST_F(FreeConditionFixture, AReadOnlySettingsFileIsSaidToBeReadOnlyAndKeptAsItIs)
{
    ::chmod(settingsPath().c_str(), 0444);
    auto window = open();
    const TaskConditions before = window->state().Conditions;
    const std::string file = settingsText();
    edit(*window, [](QDialog& d) {
        setField(d, "PositionNum", 1);
        clickSave(d);
        EXPECT_TRUE(d.isVisible());
        EXPECT_NE(text(d, "notice").indexOf(QStringLiteral("読み取り専用")), -1)
            << text(d, "notice").toStdString();
        d.reject();
    });
    EXPECT_EQ(window->state().Conditions, before);
    EXPECT_EQ(settingsText(), file);
}

TEST_F(FreeConditionFixture, ValuesTheFieldsCannotHoldAreSaidAndTheLinesFollowTheTyping)
{
    auto window = open();
    // Both values are put straight into the state, past the loading of the file, and lie outside
    // their fields: 3000000000 is above 2147483647, and 9 is outside 1 to 5. The editor must
    // report each as it opens.
    window->state().Conditions.CommissionTime = 3000000000u;
    window->state().Conditions.PositionNum = 9;
    edit(*window, [](QDialog& d) {
        const QString notice = text(d, "notice");
        EXPECT_TRUE(notice.contains(QStringLiteral(
            "設定ファイルの次の値はこの画面では使えないため直しました（まだ保存していません）")))
            << notice.toStdString();
        EXPECT_TRUE(notice.contains(
            QStringLiteral("「お手つきとする反応」の 3000000000 ms は結果ファイルに残せる値より大きいため "
                           "2147483647 ms にしました")))
            << notice.toStdString();
        EXPECT_TRUE(notice.contains(QStringLiteral("「分割数」の 9 は 1〜5 の外のため 5 にしました")))
            << notice.toStdString();
        EXPECT_FALSE(notice.contains(QStringLiteral("CommissionTime")));
        EXPECT_EQ(d.findChild<QSpinBox*>(QStringLiteral("PositionNum"))->value(), 5);
        const std::map<std::string, long long> typed = {
            {"TaskType", 0},    {"PositionNum", 4},     {"TargetAppear", 800}, {"TargetInterval", 1200},
            {"TargetRate", 30}, {"TotalTaskTime", 300}, {"ReverseTarget", 0}};
        for (const auto& [key, value] : typed)
            setField(d, key, value);
        EXPECT_EQ(text(d, "summary"), QStringLiteral(" 4×4分割  提示時間=0.80s  待ち時間=1.20s 割合=30 "));
        // 300 s divided by 800 + 1200 ms gives 150 stimuli, and 30 % of them is 45.
        EXPECT_EQ(text(d, "length"),
                  QStringLiteral("検査の長さ 5分00秒  提示 約 150 回（うち標的 約 45 回）"));
        setField(d, "ReverseTarget", 1);
        setField(d, "ReverseWaitTime", 20);
        // The 20 s pause lengthens the session to 5 min 20 s but adds no stimuli, so the counts
        // stay at 150 and 45.
        EXPECT_EQ(text(d, "length"),
                  QStringLiteral("検査の長さ 5分00秒（反転前の休止 20秒を含めると 5分20秒）  "
                                 "提示 約 150 回（うち標的 約 45 回）"));
        d.reject();
    });
}

TEST_F(FreeConditionFixture, TheEditorIsNotOfferedDuringARun)
{
    auto window = open();
    window->command(Command::StartPractice);
    ASSERT_NE(window->stimulusWindow(), nullptr);
    // Should a dialog open after all, this action closes it at once, so the check below fails
    // instead of the test hanging.
    ModalRunner::queueTestAction([](QDialog& d) { d.reject(); });
    // Called directly and not through the menu action, so the refusal has to come from the method
    // itself.
    window->editFreeCondition();
    EXPECT_TRUE(ModalRunner::hasTestActions()) << "no dialog while a run exists";
    ModalRunner::clearTestActions();
    EXPECT_NE(window->statusLine()->messageText().indexOf(QStringLiteral("検査中")), -1);
    window->command(Command::EndRun);
    // The stimulus window may go only after further events have been handled, so the test keeps
    // the event loop turning for up to two seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->stimulusWindow() == nullptr; }, 2000));
}

} // namespace
} // namespace owl
