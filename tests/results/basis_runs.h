#pragma once

// Runs of every length the panel must read honestly (short, ended early, long), shared by the tests
// of the screen's texts and of the CSV export, so that both are held to the same runs.

#include "results/statistics.h"
#include "session/session_record.h"

#include <vector>

namespace owl::test {

inline SessionRecord finishedRecord()
{
    SessionRecord r;
    r.Conditions.CondType = 12;
    r.Conditions.PositionNum = 5;
    r.Conditions.TargetAppear = 200;
    r.Conditions.TargetInterval = 1300;
    r.Conditions.TargetRate = 50;
    r.Conditions.TotalTaskTime = 600;
    r.Conditions.ReptFirstExitSw = 1;
    r.Conditions.AreaStartTime = 60;
    r.Conditions.AreaStopTime = 30;
    r.Start = {2026, 3, 7, 9, 5, 42};
    r.SubjectBlock.AgeYear = 8;
    r.SubjectBlock.AgeMonth = 11;
    return r;
}

// A run of one presentation every 2 s up to `lastOnset`: every even one a target, hit at 350-499 ms
// except every fourth, which is missed; every third non-target pressed. Statistics as at the end.
inline SessionRecord simulatedRun(int totalTaskTime, int lastOnset, int firstExit = 0)
{
    SessionRecord r = finishedRecord();
    r.Conditions.TotalTaskTime = totalTaskTime;
    r.Conditions.ReptFirstExitSw = static_cast<std::uint16_t>(firstExit);
    r.Conditions.CommissionTime = 100;
    for (int t = 0, i = 0; t <= lastOnset; t += 2, ++i) {
        TrialEntry e;
        e.Elapsed = t;
        e.TrialNo = i + 1;
        e.Kind = i % 2 == 0 ? 1 : 0;
        if (e.Kind == 1 && i % 8 != 0) {
            e.Outcome = 2;
            e.ReactionTime = 350 + (i * 37) % 150;
        } else if (e.Kind == 1) {
            e.Outcome = 1;
            e.ErrorKind = 1;
        } else if (i % 3 == 0) {
            e.Outcome = 1;
            e.ErrorKind = 2;
        } else {
            e.Outcome = 2;
        }
        r.TrialLog.push_back(e);
    }
    computeStatistics(r);
    summariseMinutes(r);
    return r;
}

struct BasisCase {
    const char* name;
    int total, lastOnset, firstExit;
    const char* range;
    bool minuteFigures; // correct-rate variability, error rates, RT variability and CV
    const char* note;
    const char* earlyEnd;
    const char* minutes; // which minutes the minute summary took, and why one was left out
};

// Short, early-ended and long runs, with what the screen shows for each.
inline const std::vector<BasisCase>& basisCases()
{
    static const std::vector<BasisCase> cases = {
        {"140-s run without its first minute", 140, 138, 1, "  60s～ 140s", false,
         "....: 2分以上の集計が必要", "", "1分平均: 2分目のみ（3分目は 21 秒のみのため除外）"},
        {"150-s run without its first minute", 150, 148, 1, "  60s～ 150s", true, "", "",
         "1分平均: 2～3分目"},
        {"one minute in all", 60, 58, 0, "   0s～  60s", false, "....: 2分以上の集計が必要", "",
         "1分平均: 1分目のみ"},
        {"ended at 188 s of 300", 300, 188, 0, "   0s～ 188s", true, "", "中断: 最後の提示 188 秒",
         "1分平均: 1～3分目（4分目は 9 秒のみのため除外）"},
        {"ended at 100 s of 600, first minute out", 600, 100, 1, "  60s～ 100s", false,
         "....: 2分以上の集計が必要", "中断: 最後の提示 100 秒", "1分平均: 2分目のみ"},
        {"ten minutes", 600, 598, 1, "  60s～ 600s", true, "", "", "1分平均: 2～10分目"},
    };
    return cases;
}

} // namespace owl::test
