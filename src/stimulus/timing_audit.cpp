/*
 * Gathers the timing figures of a run in one row per serial and turns them into CSV text saved
 * beside the result file. Callers fill a row through the reference row() hands out, in whatever
 * order the figures arrive. csv() walks the ordered map, so the lines come out by ascending
 * serial, and closes with two "#" lines on how the figures were presented and how late the ticks
 * ran. write() saves that text whole or reports why it could not.
 */
#include "stimulus/timing_audit.h"

#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace owl {

TimingAudit::Row& TimingAudit::row(std::uint32_t serial)
{
    // The first use of a serial creates its row with the defaults. References handed out earlier
    // stay valid as rows are added, because a std::map does not move its elements.
    Row& r = m_rows[serial];
    r.serial = serial;
    return r;
}

const TimingAudit::Row* TimingAudit::find(std::uint32_t serial) const
{
    // Looks up without operator[], so asking for an unknown serial adds no empty line to the CSV.
    auto it = m_rows.find(serial);
    return it == m_rows.end() ? nullptr : &it->second;
}

namespace {

QString ms(double v)
{
    return QString::number(v, 'f', 3);
}

// Nearest-rank percentile. The samples are taken by value because they are sorted here and the
// caller's order must stay. With five samples, p = 0.5 gives 2.5, cut to index 2, the middle one;
// p = 0.99 gives 4.46, cut to index 4, the largest.
std::int64_t percentile(std::vector<std::int64_t> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(index, v.size() - 1)];
}

} // namespace

QString TimingAudit::csv() const
{
    // These 23 names must keep the order of the values below: 14 from the first format string, 9
    // from the second.
    QString out = QStringLiteral(
        "trial,kind,position,scheduled_onset_ms,draw_start_ms,onset_flushed_ms,set_exposure_ms,"
        "exposure_end_flushed_ms,interval_ms,key_stamps_ms,key_handled_ms,press_ms,logged_rt_ms,outcome,"
        "planned_onset_ms,target_frame,shown_frame,requested_frames,shown_frames,true_onset_ms,true_offset_"
        "ms,"
        "late_queue,expected_onset_ms\n");
    for (const auto& [serial, r] : m_rows) {
        // Several keys of one presentation share a field, joined by semicolons; the nth entries of
        // the three lists belong to the same key.
        QStringList stamps, handled, presses;
        for (const Key& k : r.keys) {
            stamps << ms(k.eventStampMs);
            handled << ms(k.handledMs);
            presses << ms(k.pressMs);
        }
        out += QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8,%9,%10,%11,%12,%13,%14,")
                   .arg(serial)
                   .arg(r.kind)
                   .arg(r.position)
                   .arg(ms(r.scheduledOnsetMs), ms(r.drawStartMs), ms(r.flushedMs))
                   .arg(r.setExposureMs)
                   .arg(ms(r.exposureEndMs))
                   .arg(r.intervalMs)
                   .arg(stamps.join(QLatin1Char(';')), handled.join(QLatin1Char(';')),
                        presses.join(QLatin1Char(';')))
                   .arg(r.loggedReactionMs)
                   .arg(r.outcome);
        out += QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8,%9\n")
                   .arg(ms(r.plannedOnsetMs))
                   .arg(r.targetFrame)
                   .arg(r.shownFrame)
                   .arg(r.requestedFrames)
                   .arg(r.shownFrames)
                   .arg(ms(r.trueOnsetMs), ms(r.trueOffsetMs))
                   .arg(r.lateQueue ? 1 : 0)
                   .arg(ms(r.expectedOnsetMs));
    }
    const Presentation& p = m_presentation;
    if (p.synchronised)
        out += QStringLiteral("# presentation=frame-locked refresh_period_ms=%1 late_queues=%2 realtime=%3\n")
                   .arg(QString::number(p.refreshPeriodMs, 'f', 4))
                   .arg(p.lateQueues)
                   .arg(p.realtime ? 1 : 0);
    else
        out += QStringLiteral("# presentation=unsynchronised reason=%1\n").arg(p.reason);
    const auto& l = m_ticks.latenessNs;
    out += QStringLiteral("# ticks=%1 skipped=%2 realtime=%3 lateness_samples=%4 lateness_median_us=%5 "
                          "lateness_p99_us=%6 lateness_max_us=%7\n")
               .arg(m_ticks.ticks)
               .arg(m_ticks.skipped)
               .arg(m_ticks.realtime ? 1 : 0)
               .arg(l.size())
               .arg(QString::number(static_cast<double>(percentile(l, 0.5)) / 1000.0, 'f', 1),
                    QString::number(static_cast<double>(percentile(l, 0.99)) / 1000.0, 'f', 1),
                    QString::number(
                        static_cast<double>(l.empty() ? 0 : *std::max_element(l.begin(), l.end())) / 1000.0,
                        'f', 1));
    return out;
}

bool TimingAudit::write(const QString& path, QString* error) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // Encoded first, so the count written is compared with bytes and not with characters. A short
    // write skips commit(), and QSaveFile then leaves an existing file as it was.
    const QByteArray bytes = csv().toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QString TimingAudit::pathFor(const QString& resultPath)
{
    // Only the last suffix is dropped: data/run.2.owl gives data/run.2.timing.csv.
    const QFileInfo info(resultPath);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".timing.csv");
}

} // namespace owl
