/*
 * Turns the bytes of a result file into a ResultFileContent, or into the first fault with its
 * offset. parseResultFile checks the magic and the fixed size, then runs readHeader, readSubject
 * and readTrials over one shared FieldReader. That order matters: the trial checks use the
 * capacity, log count, PositionNum and RandomAppearSw that the header pass has stored. Nothing is
 * thrown for a bad field; the reader latches the fault, and the content filled so far is discarded
 * before the result is returned. readResultFile puts the size-limited file read in front and
 * reports its failure through the same result type.
 */
#include "results/result_file_reader.h"

#include "settings/file_read.h"

#include "results/result_file_format.h"
#include "settings/cp932.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace owl {

namespace {

namespace rf = result_file;

// Reads fields at absolute offsets and keeps the first fault. Every read is bounds-checked, so a
// short or hostile buffer can only produce an error.
class FieldReader {
public:
    // The reader keeps a view, not a copy, so the buffer must outlive it.
    explicit FieldReader(std::string_view bytes) : m_bytes(bytes) {}

    // The error text doubles as the failure flag, so a fault must be given a non-empty text to
    // count.
    bool failed() const { return !m_error.empty(); }
    const std::string& error() const { return m_error; }
    std::size_t errorOffset() const { return m_errorOffset; }

    bool fail(std::size_t offset, std::string fault)
    {
        // Later faults are dropped because they are often consequences of the first one, and the
        // offset must point at the cause. The result is false in either case.
        if (!failed()) {
            m_errorOffset = offset;
            m_error = std::move(fault);
        }
        return false;
    }

    // A fault that means the file stops before its end: most often a copy or a save cut short.
    void failCut(std::size_t offset, std::string fault)
    {
        // The flag has to be set before fail(), which makes failed() true. A cut found after some
        // other fault leaves the flag alone, so it describes the same fault as the stored text.
        if (!failed())
            m_cut = true;
        fail(offset, std::move(fault));
    }
    bool cut() const { return m_cut; }

    std::uint32_t u32(std::size_t offset)
    {
        // The end of the field is compared, not its start: a field at offset 124 in a buffer of
        // 126 bytes needs 128 and is a fault. The 0 returned then is a dummy, which is why the
        // checks built on this method look at failed() before they judge the value.
        if (offset + 4 > m_bytes.size()) {
            failCut(offset, "the file ends inside this field");
            return 0;
        }
        // Going through unsigned char keeps a byte such as 0x80 from being sign-extended. The
        // bytes are joined lowest first whatever the host's byte order: 40 01 00 00 gives 0x140,
        // which is 320.
        const auto* p = reinterpret_cast<const unsigned char*>(m_bytes.data() + offset);
        return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
               (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    }

    // The same 32 bits read as two's complement, so FF FF FF FF gives -1 and a lower bound of 0
    // can reject it.
    std::int32_t i32(std::size_t offset) { return static_cast<std::int32_t>(u32(offset)); }

    // The value must equal what the layout fixes.
    void expect(std::size_t offset, std::int64_t value, const char* what)
    {
        // The comparison is made in 64 bits, so neither side wraps.
        const std::int64_t got = i32(offset);
        if (!failed() && got != value) {
            fail(offset,
                 std::string(what) + " must be " + std::to_string(value) + ", found " + std::to_string(got));
        }
    }

    // A signed field that must lie in [low, high].
    std::int32_t ranged(std::size_t offset, std::int64_t low, std::int64_t high, const char* name)
    {
        // An out-of-range value is still returned, not clamped. Callers may store or narrow it at
        // once because a failed parse throws the content away, but they must test failed() before
        // using it as a size or an index.
        const std::int32_t value = i32(offset);
        if (!failed() && (value < low || value > high)) {
            fail(offset, std::string(name) + " " + std::to_string(value) + " is outside " +
                             std::to_string(low) + " to " + std::to_string(high));
        }
        return value;
    }

    // A field widened from 16 bits: its high half must be 0.
    std::uint16_t u16(std::size_t offset, const char* name, std::uint32_t high = 0xFFFF)
    {
        // All 32 bits are compared before the value is narrowed. 65537 would otherwise become 1
        // and pass as a valid switch. Callers with a small set of codes pass a tighter upper
        // bound.
        const std::uint32_t value = u32(offset);
        if (!failed() && value > high) {
            fail(offset, std::string(name) + " " + std::to_string(value) + " is outside 0 to " +
                             std::to_string(high));
        }
        return static_cast<std::uint16_t>(value);
    }

    void zeros(std::size_t offset, std::size_t size, const char* what)
    {
        if (offset + size > m_bytes.size()) {
            failCut(offset, "the file ends inside this field");
            return;
        }
        // The fault names the exact byte that is not 0, not the start of the area.
        for (std::size_t i = 0; i < size; ++i) {
            if (m_bytes[offset + i] != '\0') {
                fail(offset + i, std::string(what) + " must be 0");
                return;
            }
        }
    }

    // A zero-terminated CP932 text of at most width bytes (no terminator when it fills the field).
    std::string text(std::size_t offset, std::size_t width, const char* name)
    {
        if (offset + width > m_bytes.size()) {
            failCut(offset, "the file ends inside this field");
            return {};
        }
        // Without a terminator find() gives npos, and the minimum turns that into the full width.
        // With one, the text stops there, and what follows it inside the field is not looked at.
        std::string_view field = m_bytes.substr(offset, width);
        field = field.substr(0, std::min(field.find('\0'), field.size()));
        const Cp932Result decoded = cp932ToUtf8(field);
        if (!decoded.ok) {
            fail(offset, std::string(name) + " is not a valid CP932 text");
            return {};
        }
        return decoded.text;
    }

private:
    std::string_view m_bytes;
    std::size_t m_errorOffset = 0;
    std::string m_error;
    bool m_cut = false;
};

constexpr std::int64_t kInt32Max = 0x7FFFFFFF;

// Needs a fileSize of at least kFixedSize, since the subtraction below is unsigned and would wrap
// to a huge number; parseResultFile tests this before the call.
void readHeader(FieldReader& in, ResultFileContent& content, std::size_t fileSize)
{
    namespace h = rf::header;
    SessionRecord& r = content.record;
    ConditionsSnapshot& c = r.Conditions;
    in.expect(h::BlockSize, rf::kHeaderSize, "header block size");
    in.expect(h::Constant1, rf::kHeaderConstant, "header constant");
    in.expect(h::Constant2, rf::kHeaderConstant, "header constant");
    const std::int32_t capacity = in.ranged(h::LogCapacity, 0, kInt32Max, "LogCapacity");
    // A negative capacity must not reach the conversion to size_t below, so this fault ends the
    // header pass at once.
    if (in.failed()) {
        return;
    }
    // The size field is checked against the bytes there, never used to read beyond them.
    const std::size_t blocks = (fileSize - rf::kFixedSize) / rf::kTrialSize;
    // Both tests are needed. With blocks of 64 bytes, a file with 138 bytes after the fixed part
    // divides to 2 and would agree with a LogCapacity of 2; the remainder of 10 shows that it does
    // not fit.
    if ((fileSize - rf::kFixedSize) % rf::kTrialSize != 0 || blocks != static_cast<std::size_t>(capacity)) {
        const std::size_t needed = rf::fileSize(static_cast<std::size_t>(capacity));
        std::string fault = "LogCapacity " + std::to_string(capacity) + " needs a file of " +
                            std::to_string(needed) + " bytes, the file has " + std::to_string(fileSize);
        // A file that is too short counts as cut off, which leads to a different reason for the
        // examiner than one that is too long.
        if (fileSize < needed)
            in.failCut(h::LogCapacity, std::move(fault));
        else
            in.fail(h::LogCapacity, std::move(fault));
        return;
    }
    r.LogCapacity = capacity;
    // The count is bounded by the capacity, which has just been matched to the real file size, so
    // the resize cannot ask for more entries than the file has blocks. After a fault the count may
    // be negative, hence the 0.
    const std::int32_t count = in.ranged(h::LogCount, 0, capacity, "LogCount");
    r.TrialLog.resize(in.failed() ? 0 : static_cast<std::size_t>(count));

    c.TaskType = in.u16(h::TaskType, "TaskType");
    // The lower bound of 1 keeps the highest position index, PositionNum squared less 1, from
    // going negative in readTrials.
    c.PositionNum = static_cast<std::uint16_t>(in.ranged(h::PositionNum, 1, 5, "PositionNum"));
    in.zeros(h::Zero36, 4, "the field");
    r.Start.StartYear = static_cast<std::uint16_t>(in.ranged(h::StartYear, 1, 9999, "StartYear"));
    r.Start.StartMonth = static_cast<std::uint16_t>(in.ranged(h::StartMonth, 1, 12, "StartMonth"));
    r.Start.StartDay = static_cast<std::uint16_t>(in.ranged(h::StartDay, 1, 31, "StartDay"));
    r.Start.StartHour = static_cast<std::uint16_t>(in.ranged(h::StartHour, 0, 23, "StartHour"));
    r.Start.StartMinute = static_cast<std::uint16_t>(in.ranged(h::StartMinute, 0, 59, "StartMinute"));
    r.Start.StartSecond = static_cast<std::uint16_t>(in.ranged(h::StartSecond, 0, 60, "StartSecond"));
    in.zeros(h::Zero64, 64, "the reserved area");
    c.TargetAppear = in.ranged(h::TargetAppear, 0, kInt32Max, "TargetAppear");
    c.TargetInterval = in.ranged(h::TargetInterval, 0, kInt32Max, "TargetInterval");
    c.TargetRandom = in.ranged(h::TargetRandom, 0, kInt32Max, "TargetRandom");
    c.TargetRate = in.ranged(h::TargetRate, 0, 100, "TargetRate");
    // The log is made for two presentations a second and only ever grows.
    c.TotalTaskTime = in.ranged(h::TotalTaskTime, 0, capacity / 2, "TotalTaskTime");
    // These two are taken as full 32-bit values, so no value in them is a fault.
    c.ReverseTarget = in.u32(h::ReverseTarget);
    c.TargetSelectSw = in.u32(h::TargetSelectSw);
    in.zeros(h::Reserved156, 4, "the reserved field");
    c.AutoAppearTimeSw = in.u16(h::AutoAppearTimeSw, "AutoAppearTimeSw");
    c.AutoAppearStart = in.ranged(h::AutoAppearStart, 0, kInt32Max, "AutoAppearStart");
    c.AutoAppearEndTime = in.ranged(h::AutoAppearEndTime, 0, kInt32Max, "AutoAppearEndTime");
    // The length is stored twice, and a file whose two copies differ is refused.
    in.expect(h::TotalTaskTimeAgain, c.TotalTaskTime, "the second TotalTaskTime");
    c.CondType = in.u16(h::CondType, "CondType");
    c.ReptFirstExitSw = in.u16(h::ReptFirstExitSw, "ReptFirstExitSw");
    c.CommissionTime = in.ranged(h::CommissionTime, 0, kInt32Max, "CommissionTime");
    c.AreaStartTime = in.ranged(h::AreaStartTime, 0, kInt32Max, "AreaStartTime");
    c.AreaStopTime = in.ranged(h::AreaStopTime, 0, kInt32Max, "AreaStopTime");
    c.ReptCalcSession = in.ranged(h::ReptCalcSession, 0, kInt32Max, "ReptCalcSession");
    c.MonitorSize = in.ranged(h::MonitorSize, 0, kInt32Max, "MonitorSize");
    c.RandomAppearSw = in.u16(h::RandomAppearSw, "RandomAppearSw");
    c.ResultAreaSw = in.u16(h::ResultAreaSw, "ResultAreaSw");
    in.zeros(h::Zero212, 44, "the reserved area");

    SessionStatistics& st = r.Statistics;
    // The five tables run in parallel, four bytes a slot, so slot p lies 4 * p bytes into each of
    // them.
    for (std::size_t p = 0; p < static_cast<std::size_t>(kPositionSlots); ++p) {
        st.PosPresented[p] = in.ranged(h::PosPresented + 4 * p, 0, kInt32Max, "PosPresented");
        st.PosCorrect[p] = in.ranged(h::PosCorrect + 4 * p, 0, kInt32Max, "PosCorrect");
        st.PosRtCount[p] = in.ranged(h::PosRtCount + 4 * p, 0, kInt32Max, "PosRtCount");
        content.PosRtMeanMilli[p] = in.ranged(h::PosRtMean + 4 * p, 0, kInt32Max, "PosRtMean");
        content.PosRtSdMilli[p] = in.ranged(h::PosRtSd + 4 * p, 0, kInt32Max, "PosRtSd");
        // The exact integers stay in content, while the statistics get milliseconds: a stored
        // 412345 becomes about 412.345, as near as a float can hold it.
        st.PosRtMean[p] = static_cast<float>(content.PosRtMeanMilli[p] / 1000.0);
        st.PosRtSd[p] = static_cast<float>(content.PosRtSdMilli[p] / 1000.0);
    }
    in.zeros(h::Zero756, rf::kHeaderSize - h::Zero756, "the reserved area");
}

void readSubject(FieldReader& in, ResultFileContent& content)
{
    namespace s = rf::subject;
    const std::size_t base = rf::kHeaderSize;
    SubjectInfo& subject = content.record.SubjectBlock;
    in.expect(base + s::BlockSize, rf::kSubjectSize, "subject block size");
    in.expect(base + s::Constant, rf::kSubjectConstant, "subject block constant");
    in.zeros(base + s::Zero8, 4, "the field");
    subject.SleepTime = in.u16(base + s::SleepTime, "SleepTime");
    // Unlike the zero areas, these words are handed on to the caller, provided each fits in 16
    // bits.
    for (std::size_t i = 0; i < 3; ++i) {
        content.SubjectReserved[i] = in.u16(base + s::ReservedWords + 4 * i, "the reserved word");
    }
    // One field holds both parts of the age, years in the low half and months in the high half:
    // 0x00060009 is 9 years and 6 months, and the text made below is "9Y6M".
    const std::uint32_t age = in.u32(base + s::Age);
    subject.AgeYear = static_cast<std::uint16_t>(age & 0xFFFF);
    subject.AgeMonth = static_cast<std::uint16_t>(age >> 16);
    subject.ID = in.text(base + s::ID, s::IDWidth, "ID");
    subject.Name1 = in.text(base + s::Name1, s::NameWidth, "Name1");
    subject.Name2 = in.text(base + s::Name2, s::NameWidth, "Name2");
    subject.Sex = in.text(base + s::Sex, s::SexWidth, "Sex");
    subject.Hospital = in.text(base + s::Hospital, s::HospitalWidth, "Hospital");
    for (std::size_t i = 0; i < subject.Comment.size(); ++i) {
        subject.Comment[i] =
            in.text(base + s::Comments + i * s::CommentWidth, s::CommentWidth, "the comment");
    }
    in.zeros(base + s::Zero1536, rf::kSubjectSize - s::Zero1536, "the reserved area");
    // The age text is not stored; it is made from the age as the program makes it.
    subject.AgeText = std::to_string(subject.AgeYear) + "Y" + std::to_string(subject.AgeMonth) + "M";
    // The file has no flag for masking, so it is inferred. A file written unmasked for a subject
    // whose three texts are empty reads as masked too.
    content.masked = subject.ID.empty() && subject.Name1.empty() && subject.Name2.empty();
}

// Walks all the blocks up to LogCapacity, not just the logged ones, and relies on TrialLog having
// been sized to LogCount by the header pass.
void readTrials(FieldReader& in, ResultFileContent& content)
{
    namespace t = rf::trial;
    SessionRecord& r = content.record;
    const std::int64_t positions = std::int64_t{r.Conditions.PositionNum} * r.Conditions.PositionNum;
    const bool randomAppear = r.Conditions.RandomAppearSw != 0;
    // Starting at 0 makes the first Elapsed non-negative; each later one may equal the one before
    // it but not fall below it.
    std::int32_t previousElapsed = 0;
    for (std::size_t k = 0; k < static_cast<std::size_t>(r.LogCapacity) && !in.failed(); ++k) {
        const std::size_t at = rf::kFixedSize + rf::kTrialSize * k;
        in.expect(at + t::BlockSize, rf::kTrialSize, "trial block size");
        // An unused block still carries its size, checked above, and must be 0 past its first four
        // bytes, which is how putTrial in the writer leaves it.
        if (k >= r.TrialLog.size()) {
            in.zeros(at + 4, rf::kTrialSize - 4, "a trial block after LogCount");
            continue;
        }
        TrialEntry& e = r.TrialLog[k];
        e.Kind = in.u16(at + t::Kind, "Kind", 1);
        e.Position = static_cast<std::uint16_t>(in.ranged(at + t::Position, 0, positions - 1, "Position"));
        e.Hour = in.u16(at + t::Hour, "Hour", 23);
        e.Minute = in.u16(at + t::Minute, "Minute", 59);
        e.Second = in.u16(at + t::Second, "Second", 60);
        e.Outcome = in.u16(at + t::Outcome, "Outcome", 2);
        e.ErrorKind = in.u16(at + t::ErrorKind, "ErrorKind", 2);
        // ErrorKind is non-zero exactly when Outcome is 1. Outcome 1 with ErrorKind 0 fails here,
        // and so does Outcome 2 with ErrorKind 1.
        if (!in.failed() && (e.Outcome == 1) != (e.ErrorKind != 0)) {
            in.fail(at + t::ErrorKind, "ErrorKind " + std::to_string(e.ErrorKind) +
                                           " does not go with Outcome " + std::to_string(e.Outcome));
        }
        e.Elapsed = in.ranged(at + t::Elapsed, previousElapsed, kInt32Max, "Elapsed");
        previousElapsed = e.Elapsed;
        // Equal bounds make this an equality test: entry k must be numbered k + 1, so a missing,
        // repeated or reordered entry is a fault.
        e.TrialNo = in.ranged(at + t::TrialNo, static_cast<std::int64_t>(k) + 1,
                              static_cast<std::int64_t>(k) + 1, "TrialNo");
        // For an Outcome other than 2 the range shrinks to 0 alone. With Outcome 2 a time of 0 is
        // still accepted.
        e.ReactionTime = in.ranged(at + t::ReactionTime, 0, e.Outcome == 2 ? kInt32Max : 0, "ReactionTime");
        in.zeros(at + t::Reserved44, 8, "the reserved field");
        // With RandomAppearSw off the field must be 0, and the writer puts 0 there in that case.
        e.AppearTime = in.ranged(at + t::AppearTime, 0, randomAppear ? kInt32Max : 0, "AppearTime");
        in.zeros(at + t::Reserved56, 8, "the reserved field");
    }
}

} // namespace

std::string ResultFileReadResult::message() const
{
    if (ok) {
        return {};
    }
    // An I/O fault has no place in the file, so its text goes out without an offset.
    return ioError ? error : "offset " + std::to_string(errorOffset) + ": " + error;
}

ResultFileReadResult parseResultFile(std::string_view bytes)
{
    ResultFileReadResult result;
    FieldReader in(bytes);
    // The size test comes first so that memcmp cannot read past a buffer shorter than the magic.
    if (bytes.size() < sizeof rf::kMagic || std::memcmp(bytes.data(), rf::kMagic, sizeof rf::kMagic) != 0) {
        in.fail(0, "not a result file (no QOWLSDAT magic)");
    } else if (bytes.size() < rf::kFixedSize) {
        in.failCut(bytes.size(), "the file ends before its subject block does (" +
                                     std::to_string(bytes.size()) + " bytes)");
    } else {
        // From here the magic and the fixed part are known to be there, which readHeader's size
        // arithmetic depends on.
        readHeader(in, result.content, bytes.size());
        if (!in.failed()) {
            readSubject(in, result.content);
        }
        if (!in.failed()) {
            readTrials(in, result.content);
        }
    }
    if (in.failed()) {
        result.errorOffset = in.errorOffset();
        result.error = in.error();
        // A cut takes precedence. The second case is recognised by the opening words of the
        // English text set above, so a change to that wording must be made in both places. Any
        // other fault is reported as damaged content.
        if (in.cut())
            result.japaneseReason =
                "ファイルが途中で切れています（" + std::to_string(bytes.size()) + " バイトしかありません）";
        else if (in.errorOffset() == 0 && result.error.rfind("not a result file", 0) == 0)
            result.japaneseReason = "結果ファイルではありません（先頭に結果ファイルの印がありません）";
        else
            result.japaneseReason = "中身が結果ファイルの形式に合いません（壊れています）";
        // The passes may have filled part of the content, including unchecked values, so it is
        // reset and the caller gets defaults.
        result.content = ResultFileContent{};
        return result;
    }
    result.ok = true;
    return result;
}

ResultFileReadResult readResultFile(const std::string& path)
{
    const FileRead read = readFileSafely(path, kResultFileMaxSize);
    if (!read) {
        ResultFileReadResult result;
        // A file over the limit is not an I/O error, so message() gives it the form "offset 0: too
        // large ...".
        result.ioError = read.failure != ReadFailure::TooLarge;
        result.error = read.failure == ReadFailure::TooLarge
                           ? "too large to be a result file (limit " + std::to_string(kResultFileMaxSize) + " bytes)"
                           : "cannot read " + path + ": " + read.reason();
        result.japaneseReason =
            read.failure == ReadFailure::TooLarge
                ? "結果ファイルとしては大きすぎます（上限 " + std::to_string(kResultFileMaxSize) + " バイト）"
                : read.japaneseReason();
        return result;
    }
    return parseResultFile(read.bytes);
}

} // namespace owl
