/*
 * Builds the bytes of a result file from a session record. encodeResultFile allocates the whole
 * file filled with zeros, and the put functions then overwrite fields at fixed offsets, so
 * whatever they leave alone reads as an empty or reserved field. putTrial serves both the whole
 * file and encodeTrialBlock, which keeps a single block identical to its place in the file.
 * Conditions and trial values are not range-checked on the way out; the strict limits are on the
 * reader's side. writeResultFile passes the finished bytes to writeFileAtomically.
 */
#include "results/result_file_writer.h"

#include "results/result_file_format.h"
#include "settings/cp932.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace owl {

namespace {

namespace rf = result_file;

// Stores the lowest byte first whatever the host's order, so 320 becomes 40 01 00 00. It
// overwrites and never grows the string, so offset + 4 must lie within it.
void putInt(std::string& bytes, std::size_t offset, std::uint32_t value)
{
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
    bytes[offset + 2] = static_cast<char>((value >> 16) & 0xFF);
    bytes[offset + 3] = static_cast<char>((value >> 24) & 0xFF);
}

// The conversion to unsigned keeps the two's complement bits: -1 is stored as FF FF FF FF.
void putSigned(std::string& bytes, std::size_t offset, std::int32_t value)
{
    putInt(bytes, offset, static_cast<std::uint32_t>(value));
}

// A CP932 text cut on a character boundary to what the field holds; a text that fills the field
// exactly has no terminator (the rest of the field is already 0).
void putText(std::string& bytes, std::size_t offset, std::size_t width, std::size_t limit,
             const std::string& utf8)
{
    const std::string cp932 = utf8ToCp932(utf8).text;
    // The smaller of the two bounds applies, so a limit above the width could not make the copy
    // run into the next field.
    const std::string_view cut = cutCp932Bytes(cp932, std::min(width, limit));
    std::memcpy(bytes.data() + offset, cut.data(), cut.size());
}

// Thousandths of a millisecond, truncated toward zero; kept inside the 32-bit field.
std::int32_t thousandths(float value)
{
    // The product is formed in double, so scaling adds no float rounding before the cut: 412.3456
    // gives 412345, not 412346.
    const double scaled = static_cast<double>(value) * 1000.0;
    // Written as a negated comparison so that NaN, which fails any ordering test, lands here as
    // well. The sign test then separates a value that is too small from NaN.
    if (!(scaled > -2147483648.0)) {
        return scaled < 0 ? INT32_MIN : 0; // NaN becomes 0
    }
    // The upper bound has to be tested before the cast, because converting a double that does not
    // fit the integer type is undefined behaviour.
    return scaled >= 2147483647.0 ? INT32_MAX : static_cast<std::int32_t>(scaled);
}

void putHeader(std::string& bytes, const SessionRecord& record, std::int32_t capacity)
{
    namespace h = rf::header;
    const ConditionsSnapshot& c = record.Conditions;
    const StartStamp& s = record.Start;
    std::memcpy(bytes.data() + h::Magic, rf::kMagic, sizeof rf::kMagic);
    putInt(bytes, h::BlockSize, rf::kHeaderSize);
    putSigned(bytes, h::Constant1, rf::kHeaderConstant);
    putSigned(bytes, h::Constant2, rf::kHeaderConstant);
    // This is the number of blocks really written, which can exceed the record's own LogCapacity.
    // The reader refuses a file whose size does not match it.
    putSigned(bytes, h::LogCapacity, capacity);
    putSigned(bytes, h::LogCount, record.logCount());
    putInt(bytes, h::TaskType, c.TaskType);
    putInt(bytes, h::PositionNum, c.PositionNum);
    putInt(bytes, h::StartYear, s.StartYear);
    putInt(bytes, h::StartMonth, s.StartMonth);
    putInt(bytes, h::StartDay, s.StartDay);
    putInt(bytes, h::StartHour, s.StartHour);
    putInt(bytes, h::StartMinute, s.StartMinute);
    putInt(bytes, h::StartSecond, s.StartSecond);
    putSigned(bytes, h::TargetAppear, c.TargetAppear);
    putSigned(bytes, h::TargetInterval, c.TargetInterval);
    putSigned(bytes, h::TargetRandom, c.TargetRandom);
    putSigned(bytes, h::TargetRate, c.TargetRate);
    putSigned(bytes, h::TotalTaskTime, c.TotalTaskTime);
    putInt(bytes, h::ReverseTarget, c.ReverseTarget);
    putInt(bytes, h::TargetSelectSw, c.TargetSelectSw);
    putInt(bytes, h::AutoAppearTimeSw, c.AutoAppearTimeSw);
    putSigned(bytes, h::AutoAppearStart, c.AutoAppearStart);
    putSigned(bytes, h::AutoAppearEndTime, c.AutoAppearEndTime);
    // The second copy must equal the first, or the reader refuses the file.
    putSigned(bytes, h::TotalTaskTimeAgain, c.TotalTaskTime);
    putInt(bytes, h::CondType, c.CondType);
    putInt(bytes, h::ReptFirstExitSw, c.ReptFirstExitSw);
    putSigned(bytes, h::CommissionTime, c.CommissionTime);
    putSigned(bytes, h::AreaStartTime, c.AreaStartTime);
    putSigned(bytes, h::AreaStopTime, c.AreaStopTime);
    putSigned(bytes, h::ReptCalcSession, c.ReptCalcSession);
    putSigned(bytes, h::MonitorSize, c.MonitorSize);
    putInt(bytes, h::RandomAppearSw, c.RandomAppearSw);
    putInt(bytes, h::ResultAreaSw, c.ResultAreaSw);

    const SessionStatistics& st = record.Statistics;
    // Slot p of each table lies 4 * p bytes from the table's start, the same layout that
    // readHeader walks.
    for (int p = 0; p < kPositionSlots; ++p) {
        const std::size_t at = 4 * static_cast<std::size_t>(p);
        putSigned(bytes, h::PosPresented + at, st.PosPresented[p]);
        putSigned(bytes, h::PosCorrect + at, st.PosCorrect[p]);
        putSigned(bytes, h::PosRtCount + at, st.PosRtCount[p]);
        putSigned(bytes, h::PosRtMean + at, thousandths(st.PosRtMean[p]));
        putSigned(bytes, h::PosRtSd + at, thousandths(st.PosRtSd[p]));
    }
}

void putSubject(std::string& bytes, const SubjectInfo& subject, bool masked)
{
    namespace s = rf::subject;
    const std::size_t base = rf::kHeaderSize;
    putInt(bytes, base + s::BlockSize, rf::kSubjectSize);
    putSigned(bytes, base + s::Constant, rf::kSubjectConstant);
    putInt(bytes, base + s::SleepTime, subject.SleepTime);
    // Years go in the low half and months in the high half: 9 years and 6 months give 9 + 6 *
    // 65536 = 393225.
    putInt(bytes, base + s::Age,
           static_cast<std::uint32_t>(subject.AgeYear) |
               (static_cast<std::uint32_t>(subject.AgeMonth) << 16));
    // Skipping the fields is what masks them: they keep the zeros of the fresh buffer, and the
    // reader infers masking from the three empty texts. Sex, hospital and comments are written in
    // either form.
    if (!masked) {
        putText(bytes, base + s::ID, s::IDWidth, s::IDLimit, subject.ID);
        putText(bytes, base + s::Name1, s::NameWidth, s::NameLimit, subject.Name1);
        putText(bytes, base + s::Name2, s::NameWidth, s::NameLimit, subject.Name2);
    }
    // The reserved words and texts of the subject block are never filled, so they stay 0 here.
    putText(bytes, base + s::Sex, s::SexWidth, s::SexLimit, subject.Sex);
    putText(bytes, base + s::Hospital, s::HospitalWidth, s::HospitalLimit, subject.Hospital);
    for (std::size_t i = 0; i < subject.Comment.size(); ++i) {
        putText(bytes, base + s::Comments + i * s::CommentWidth, s::CommentWidth, s::CommentLimit,
                subject.Comment[i]);
    }
}

// Expects the block's bytes to be 0 already. A null entry stands for an unused block, which gets
// its size and nothing else, as the reader demands for blocks after LogCount.
void putTrial(std::string& bytes, std::size_t offset, const TrialEntry* entry, bool randomAppear)
{
    namespace t = rf::trial;
    putInt(bytes, offset + t::BlockSize, rf::kTrialSize);
    if (entry == nullptr) {
        return;
    }
    putInt(bytes, offset + t::Kind, entry->Kind);
    putInt(bytes, offset + t::Position, entry->Position);
    putInt(bytes, offset + t::Hour, entry->Hour);
    putInt(bytes, offset + t::Minute, entry->Minute);
    putInt(bytes, offset + t::Second, entry->Second);
    putInt(bytes, offset + t::Outcome, entry->Outcome);
    putInt(bytes, offset + t::ErrorKind, entry->ErrorKind);
    putSigned(bytes, offset + t::Elapsed, entry->Elapsed);
    putSigned(bytes, offset + t::TrialNo, entry->TrialNo);
    putSigned(bytes, offset + t::ReactionTime, entry->ReactionTime);
    // A time left in the entry is dropped when random appearance is off, since the reader accepts
    // nothing but 0 there.
    putSigned(bytes, offset + t::AppearTime, randomAppear ? entry->AppearTime : 0);
}

} // namespace

std::string encodeResultFile(const SessionRecord& record, bool masked)
{
    // With LogCapacity 100 and 103 entries the file gets 103 blocks. The 0 keeps a negative
    // capacity with an empty log from becoming a huge size.
    const std::int32_t capacity = std::max({record.LogCapacity, record.logCount(), 0});
    std::string bytes(rf::fileSize(static_cast<std::size_t>(capacity)), '\0');
    putHeader(bytes, record, capacity);
    putSubject(bytes, record.SubjectBlock, masked);
    const bool randomAppear = record.Conditions.RandomAppearSw != 0;
    for (std::int32_t k = 0; k < capacity; ++k) {
        // The null pointer marks the blocks past the log; the test also keeps the index inside
        // TrialLog.
        const TrialEntry* entry =
            k < record.logCount() ? &record.TrialLog[static_cast<std::size_t>(k)] : nullptr;
        putTrial(bytes, rf::kFixedSize + rf::kTrialSize * static_cast<std::size_t>(k), entry, randomAppear);
    }
    return bytes;
}

void encodeTrialBlock(std::string& block, const TrialEntry& entry, bool randomAppear)
{
    // Sets the size putTrial writes into and clears what an earlier entry left in a reused buffer.
    block.assign(rf::kTrialSize, '\0');
    putTrial(block, 0, &entry, randomAppear);
}

WriteResult writeResultFile(const SessionRecord& record, const std::string& path, bool masked,
                            CommitMode mode, const AtomicFileHooks* hooks)
{
    // The file is encoded completely in memory before the write begins.
    return writeFileAtomically(path, encodeResultFile(record, masked), mode, hooks);
}

} // namespace owl
