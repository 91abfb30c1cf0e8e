/*
 * Checks that a timing summary keeps its session and presentation feedback through a round trip of
 * timingSummaryJson and parseTimingSummary, and that onsetTimesName names the source of the onset
 * times from the presentation mode and the feedback. Both fields are optional: left unset, they
 * are not written, and they read back as unset.
 */
#include "results/run_timing_summary.h"

#include <gtest/gtest.h>

namespace owl {
namespace {

// A Wayland run says its session and what the compositor's feedback said of the onsets; an older
// summary without them still reads.
TEST(TimingSummarySession, AWaylandRunKeepsItsSessionAndFeedbackFlags)
{
    RunTimingSummary s;
    s.Presentation = kFrameLocked;
    s.RefreshPeriodMs = 19.28;
    s.Integrity.Presentations = 120;
    s.Integrity.Irregular = 1;
    s.Session = "wayland";
    // Vsync and HwClock are off and HwCompletion is on, so a mix-up of neighbouring flags would
    // show after reading back.
    s.Feedback =
        RunTimingSummary::PresentationFeedback{false, false, true, false, "CLOCK_MONOTONIC_RAW", 1, 0.0123};
    const std::string json = timingSummaryJson(s);
    // HwClock is false, so the onsets count as an estimate even though feedback was given.
    EXPECT_NE(json.find("\"OnsetTimes\": \"compositor's estimate\""), std::string::npos) << json;
    std::string error;
    const auto read = parseTimingSummary(json, &error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->Session, "wayland");
    ASSERT_TRUE(read->Feedback);
    EXPECT_FALSE(read->Feedback->Vsync);
    EXPECT_FALSE(read->Feedback->HwClock);
    EXPECT_TRUE(read->Feedback->HwCompletion);
    EXPECT_EQ(read->Feedback->Clock, "CLOCK_MONOTONIC_RAW");
    EXPECT_EQ(read->Feedback->Discarded, 1u);
    EXPECT_NEAR(read->Feedback->ClockDriftMs, 0.0123, 1e-9);

    struct Case {
        const char* presentation;
        bool feedback, hwClock;
        const char* onsetTimes;
    };
    // Without feedback, the presentation mode alone decides between the last two names; with it,
    // HwClock decides between the first two.
    for (const Case& c : {Case{kFrameLocked, true, true, "display hardware"},
                          Case{kFrameLocked, true, false, "compositor's estimate"},
                          Case{kFrameLocked, false, false, "display server"},
                          Case{kUnsynchronised, false, false, "program's own stamps"}}) {
        RunTimingSummary r;
        r.Presentation = c.presentation;
        if (c.feedback)
            r.Feedback =
                RunTimingSummary::PresentationFeedback{true, c.hwClock, true, false, "CLOCK_MONOTONIC", 0, 0};
        EXPECT_EQ(onsetTimesName(r), c.onsetTimes);
    }

    // No session, no feedback: the file stays as it was.
    RunTimingSummary old;
    old.Presentation = kUnsynchronised;
    const std::string plain = timingSummaryJson(old);
    // Searches for the bare words, so a key written with an empty value would fail too.
    EXPECT_EQ(plain.find("Session"), std::string::npos);
    EXPECT_EQ(plain.find("Feedback"), std::string::npos);
    const auto back = parseTimingSummary(plain, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_TRUE(back->Session.empty());
    EXPECT_FALSE(back->Feedback);
}

} // namespace
} // namespace owl
