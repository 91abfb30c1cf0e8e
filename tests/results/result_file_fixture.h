/*
 * Supplies the result file tests with one filled-in session record and with access to single
 * 32-bit words of an encoded file. The tests encode the record, then read words to check the
 * layout or overwrite one to damage it. The values are repeated as literals in those tests, so a
 * change here has to be made there as well.
 */
#pragma once

#include "session/session_record.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace owl::testing {

// A 600-s figure-task record with a few logged presentations, statistics in the position arrays and
// a subject whose identifying texts are easy to search for.
inline SessionRecord sampleRecord(int logged = 5)
{
    SessionRecord r;
    ConditionsSnapshot& c = r.Conditions;
    c.CondType = 12;
    c.TaskType = 0;
    c.PositionNum = 3;
    c.ReptFirstExitSw = 1;
    c.ResultAreaSw = 1;
    c.TargetAppear = 200;
    c.TargetInterval = 1300;
    c.TargetRandom = 50;
    c.TargetRate = 25;
    c.TotalTaskTime = 600;
    c.ReverseTarget = 1;
    c.TargetSelectSw = 1;
    c.AutoAppearStart = 6;
    c.AutoAppearEndTime = 100;
    c.CommissionTime = 100;
    c.AreaStartTime = 60;
    c.AreaStopTime = 30;
    c.ReptCalcSession = 5;
    c.MonitorSize = 17;
    r.Start = {2015, 7, 1, 9, 5, 42};
    // Two log slots per second of task time: 1200 for 600 s.
    r.LogCapacity = 2 * c.TotalTaskTime;
    SubjectInfo& s = r.SubjectBlock;
    s.SleepTime = 420;
    s.AgeYear = 34;
    s.AgeMonth = 7;
    s.ID = "ZQX-4711";
    s.Name1 = "山田太郎";
    s.Name2 = "やまだたろう";
    s.Sex = "M";
    s.AgeText = "34Y7M";
    s.Hospital = "東京クリニック";
    s.Comment[0] = "睡眠不足";
    for (int i = 0; i < 64; ++i) { // 64 two-byte characters: exactly the 128 bytes of the slot
        s.Comment[4] += "あ";
    }
    for (int k = 0; k < logged; ++k) {
        TrialEntry e;
        e.Kind = static_cast<std::uint16_t>(k % 2);
        e.Position = static_cast<std::uint16_t>(k % 9);
        e.Hour = 9;
        e.Minute = static_cast<std::uint16_t>(5 + k / 40);
        e.Second = static_cast<std::uint16_t>((42 + k * 3 / 2) % 60);
        e.Elapsed = k * 3 / 2;
        e.TrialNo = k + 1;
        // Entries 3, 8, 13 ... are errors, with kinds 2 and 1 in turn. The others are correct, and
        // of these just Kind 1 has a reaction time, for example 301 for entry 1.
        if (k % 5 == 3) {
            e.Outcome = 1;
            e.ErrorKind = static_cast<std::uint16_t>(1 + k % 2);
        } else {
            e.Outcome = 2;
            e.ReactionTime = e.Kind == 1 ? 300 + k : 0;
        }
        r.TrialLog.push_back(e);
    }
    SessionStatistics& st = r.Statistics;
    st.PosPresented[0] = 40;
    st.PosCorrect[0] = 38;
    st.PosRtCount[0] = 10;
    // The fourth decimal tells truncation from rounding once stored in thousandths: 412345, not
    // 412346.
    st.PosRtMean[0] = 412.3456f;
    st.PosRtSd[0] = 55.5f;
    st.PosPresented[8] = 7;
    return r;
}

// Reads least significant byte first on any machine. Going through unsigned char stops bytes above
// 0x7F from being sign-extended. Four bytes must exist at the offset.
inline std::uint32_t wordAt(std::string_view bytes, std::size_t offset)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The inverse of wordAt, in place and without changing the length: 1201 is stored as B1 04 00 00.
inline void setWordAt(std::string& bytes, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[offset + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

} // namespace owl::testing
