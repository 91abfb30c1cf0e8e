#pragma once

#include "results/statistics.h"
#include "session/run_simulation.h"
#include "session/scripted_responder.h"
#include "session/session_record.h"
#include "session/session_record_ops.h"
#include "settings/app_state.h"
#include "settings/presets.h"
#include "views/graph_view.h"
#include "views/view_context.h"

#include <QColor>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QString>

#include <memory>

namespace owl::test {

// The program's state and the record of one run, as the main window holds them.
struct ResultsFixture {
    AppState state;
    std::unique_ptr<SessionRecord> record;
    ViewContext context;

    ResultsFixture() { context.State = &state; }

    // A record whose statistics are set by hand: conditions from `state`, bins left to the test.
    SessionRecord& handRecord(int totalTaskTime)
    {
        state.Conditions.TotalTaskTime = totalTaskTime;
        record = createSessionRecord(state.Conditions, state.Subject, StartStamp{2026, 12, 18, 10, 30, 0});
        context.Record = record.get();
        state.HasResult = 1;
        return *record;
    }

    // Two reaction times logged in every minute of a hand record, so that each minute's SD counts as
    // computed (the bins' figures stay as the test sets them).
    void logTwoReactionTimesPerMinute()
    {
        for (int m = 0; m < kMinuteBins; ++m)
            for (int k = 1; k <= 2; ++k) {
                TrialEntry e;
                e.Elapsed = 60 * m + k;
                e.Outcome = 2;
                e.ReactionTime = 400;
                record->TrialLog.push_back(e);
            }
    }

    // A whole run simulated by the engine under the conditions in `state`, with its statistics.
    // `endKeyAfterMs`: the examiner ends the run this long after its window opened.
    SessionRecord& simulatedRecord(std::uint64_t seed = 7, std::optional<double> endKeyAfterMs = std::nullopt)
    {
        record = createSessionRecord(state.Conditions, state.Subject, StartStamp{2026, 12, 18, 10, 30, 0});
        SimulationOptions options;
        options.Setup.Conditions = state.Conditions;
        options.Setup.Seed = static_cast<std::uint32_t>(seed);
        options.EndKeyAfterMs = endKeyAfterMs;
        ResponderProfile profile;
        profile.Seed = seed;
        profile.HitRate = 0.85;
        profile.FalseAlarmRate = 0.08;
        profile.RtMeanMs = 420;
        profile.RtSdMs = 90;
        ScriptedResponder responder(profile);
        simulateRun(options, record.get(), responder);
        computeStatistics(*record);
        context.Record = record.get();
        state.HasResult = record->logCount() > 0 ? 1 : 0;
        return *record;
    }
};

// A fixed Latin font, so geometry does not depend on the Japanese face found.
inline QFont testFont()
{
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setPixelSize(12);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

inline QColor pixel(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

// Saved beside the test binary for a person to look at.
inline void saveShot(const QImage& image, const QString& name)
{
    const QString dir = QStringLiteral(OWLWATCH_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    image.save(dir + QLatin1Char('/') + name);
}

// A graph view set up as the main window sets up its two graphs, at a fixed size and font.
inline std::unique_ptr<GraphView> makeGraph(ViewContext* context, int family, int width = 480,
                                            int height = 300, int responseScale = 1000)
{
    auto view = std::make_unique<GraphView>();
    view->setGraphFont(testFont());
    view->attachState(context);
    view->setOption(GraphView::kOptionFamily, family);
    view->setOption(GraphView::kOptionAccepted, 0);
    if (family == 1)
        view->setOption(GraphView::kOptionResponseScale, responseScale);
    view->resize(width, height);
    view->refresh(GraphView::kRefreshLayout);
    return view;
}

} // namespace owl::test
