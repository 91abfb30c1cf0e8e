/*
 * Checks the binary result file from both sides: encodeResultFile must put each field at its fixed
 * offset, and parseResultFile must restore it or name the offset of the first fault. A file is a
 * 1024-byte header, a 2048-byte subject block and then 64-byte trial blocks from offset 3072. The
 * writer tests compare raw words with literal numbers, so an error shared by writer and reader
 * cannot hide in a round trip. The fault tests damage one word of a valid file at a time. The last
 * test goes through the disk, for faults that bytes in memory cannot show.
 */
#include "result_file_fixture.h"

#include "results/result_file_format.h"
#include "results/result_file_reader.h"
#include "results/result_file_writer.h"
#include "settings/cp932.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace owl {
namespace {

using testing::sampleRecord;
using testing::setWordAt;
using testing::wordAt;

TEST(ResultFileWriter, EveryHeaderOffsetHoldsItsField)
{
    const SessionRecord record = sampleRecord();
    const std::string bytes = encodeResultFile(record, true);
    // 3072 bytes before the log plus 1200 slots of 64 bytes, although just 5 of them are used.
    ASSERT_EQ(bytes.size(), 79872u);
    EXPECT_EQ(bytes.substr(0, 8), "QOWLSDAT");
    // The total time stands twice, at 144 and 172. The position arrays begin 100 bytes apart,
    // which is 25 words each, so position 8 lies 32 bytes into its array. Age years and months
    // share one word as its low and high halves, 34 and 7.
    const struct {
        std::size_t offset;
        std::uint32_t value;
    } cases[] = {
        {8, 1024},
        {12, 100},
        {16, 100},
        {20, 1200},
        {24, 5},
        {28, 0},
        {32, 3},
        {36, 0},
        {40, 2015},
        {44, 7},
        {48, 1},
        {52, 9},
        {56, 5},
        {60, 42},
        {128, 200},
        {132, 1300},
        {136, 50},
        {140, 25},
        {144, 600},
        {148, 1},
        {152, 1},
        {156, 0},
        {160, 0},
        {164, 6},
        {168, 100},
        {172, 600},
        {176, 12},
        {180, 1},
        {184, 100},
        {188, 60},
        {192, 30},
        {196, 5},
        {200, 17},
        {204, 0},
        {208, 1},
        {256, 40},
        {256 + 32, 7},
        {356, 38},
        {456, 10},
        {556, 412345}, // 412.3456 ms in thousandths, truncated
        {656, 55500},
        // subject block
        {1024 + 0, 2048},
        {1024 + 4, 200},
        {1024 + 8, 0},
        {1024 + 12, 420},
        {1024 + 28, 34u | (7u << 16)},
        {1024 + 128, 'M'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wordAt(bytes, c.offset), c.value) << "offset " << c.offset;
    }
    // Everything from the end of the named fields to the end of each block is 0.
    for (std::size_t i = 64; i < 128; ++i)
        EXPECT_EQ(bytes[i], '\0') << i;
    for (std::size_t i = 212; i < 256; ++i)
        EXPECT_EQ(bytes[i], '\0') << i;
    // The last position array starts at 656 and takes 100 bytes, hence 756.
    for (std::size_t i = 756; i < 1024; ++i)
        EXPECT_EQ(bytes[i], '\0') << i;
    for (std::size_t i = 1024 + 1536; i < 3072; ++i)
        EXPECT_EQ(bytes[i], '\0') << i;
}

TEST(ResultFileWriter, SubjectTextsInCp932AndIdentifiersLeftOut)
{
    const SessionRecord record = sampleRecord();
    const std::string bytes = encodeResultFile(record, true);
    const std::size_t base = 1024;
    const std::string hospital = utf8ToCp932("東京クリニック").text;
    // The added zero byte checks that the text ends there and nothing follows it directly.
    EXPECT_EQ(bytes.substr(base + 388, hospital.size() + 1), hospital + '\0');
    EXPECT_EQ(bytes.substr(base + 512, 8), utf8ToCp932("睡眠不足").text);
    // A comment of exactly 128 bytes fills its slot and runs straight into the next one.
    EXPECT_EQ(bytes.substr(base + 512 + 4 * 128, 128), utf8ToCp932(record.SubjectBlock.Comment[4]).text);
    // The last byte of the slot belongs to the text, so a reader cannot count on a closing zero
    // and has to stop at 128 bytes.
    EXPECT_NE(bytes[base + 512 + 5 * 128 - 1], '\0');
    for (std::size_t i = base + 16; i < base + 28; ++i)
        EXPECT_EQ(bytes[i], '\0') << "reserved word " << i;
    // ID and names would stand in this range; masking leaves it zero and moves no other field.
    for (std::size_t i = base + 32; i < base + 128; ++i)
        EXPECT_EQ(bytes[i], '\0') << "identifier " << i;

    // Searches the whole file in CP932 and in UTF-8, so an identifier copied to another place or
    // left unconverted would be found too.
    for (const std::string& secret :
         {record.SubjectBlock.ID, record.SubjectBlock.Name1, record.SubjectBlock.Name2}) {
        EXPECT_EQ(bytes.find(utf8ToCp932(secret).text), std::string::npos) << secret;
        EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
    }
    // The counterpart without masking shows that the searches above can find these texts when they
    // are present.
    const std::string unmasked = encodeResultFile(record, false);
    EXPECT_EQ(unmasked.substr(base + 32, 9), std::string("ZQX-4711") + '\0');
    EXPECT_NE(unmasked.find(utf8ToCp932("山田太郎").text), std::string::npos);
}

TEST(ResultFileWriter, TrialBlocksAndEmptySlots)
{
    SessionRecord record = sampleRecord(3);
    // The exposure time of an entry is written just when this switch is on, so it has to be set
    // before encoding.
    record.Conditions.RandomAppearSw = 1;
    record.TrialLog[1].AppearTime = 180;
    record.TrialLog[1].ReactionTime = 345;
    record.TrialLog[1].Outcome = 2;
    std::string bytes = encodeResultFile(record, true);
    // Entry 1 is used rather than entry 0, so that a wrong block length would show up as shifted
    // fields.
    const std::size_t second = 3072 + 64;
    const TrialEntry& e = record.TrialLog[1];
    EXPECT_EQ(wordAt(bytes, second + 0), 64u);
    EXPECT_EQ(wordAt(bytes, second + 4), e.Kind);
    EXPECT_EQ(wordAt(bytes, second + 8), e.Position);
    EXPECT_EQ(wordAt(bytes, second + 12), e.Hour);
    EXPECT_EQ(wordAt(bytes, second + 16), e.Minute);
    EXPECT_EQ(wordAt(bytes, second + 20), e.Second);
    EXPECT_EQ(wordAt(bytes, second + 24), 2u);
    EXPECT_EQ(wordAt(bytes, second + 32), static_cast<std::uint32_t>(e.Elapsed));
    EXPECT_EQ(wordAt(bytes, second + 36), 2u);
    EXPECT_EQ(wordAt(bytes, second + 40), 345u);
    EXPECT_EQ(wordAt(bytes, second + 52), 180u);
    // These words of the block carry nothing for this entry and must stay 0.
    for (std::size_t i : {44u, 48u, 56u, 60u})
        EXPECT_EQ(wordAt(bytes, second + i), 0u) << i;

    // Past LogCount every block holds only its size.
    for (std::size_t k = 3; k < 1200; ++k) {
        const std::size_t at = 3072 + 64 * k;
        ASSERT_EQ(wordAt(bytes, at), 64u) << k;
        // After the size word the next byte that is not zero must be the size of the following
        // block, 64 bytes on. Slot 1199 is the last, so nothing may follow it.
        ASSERT_EQ(bytes.find_first_not_of('\0', at + 4), k == 1199 ? std::string::npos : at + 64) << k;
    }

    // Without random exposure the exposure field stays 0 whatever the entry holds.
    record.Conditions.RandomAppearSw = 0;
    bytes = encodeResultFile(record, true);
    EXPECT_EQ(wordAt(bytes, second + 52), 0u);
}

// Seven entries meet a capacity of 6. The writer raises the stored capacity to 7 instead of
// dropping one; a count above the capacity would make the reader refuse the file.
TEST(ResultFileWriter, MoreEntriesThanCapacityAreAllKept)
{
    SessionRecord record = sampleRecord(7); // a 3-s run that logged more than its 6 slots
    record.Conditions.TotalTaskTime = 3;
    record.LogCapacity = 6;
    const std::string bytes = encodeResultFile(record, true);
    EXPECT_EQ(bytes.size(), 3072u + 7 * 64);
    EXPECT_EQ(wordAt(bytes, 20), 7u);
    EXPECT_EQ(wordAt(bytes, 24), 7u);
    EXPECT_TRUE(parseResultFile(bytes).ok);
}

// Compares the record after writing and reading, once masked and once not. Forty entries bring in
// both error kinds and all nine positions of the grid.
TEST(ResultFileReader, RoundTripKeepsEverythingTheFileHolds)
{
    const SessionRecord record = sampleRecord(40);
    for (const bool masked : {true, false}) {
        const ResultFileReadResult read = parseResultFile(encodeResultFile(record, masked));
        ASSERT_TRUE(read.ok) << read.message();
        const SessionRecord& back = read.content.record;
        EXPECT_EQ(back.Conditions, record.Conditions);
        EXPECT_EQ(back.Start, record.Start);
        EXPECT_EQ(back.LogCapacity, 1200);
        EXPECT_EQ(back.TrialLog, record.TrialLog);
        EXPECT_EQ(back.Statistics.PosPresented, record.Statistics.PosPresented);
        // The file holds whole thousandths, so 412.3456 comes back as 412.345. That is why the
        // mean is compared with its stored value and not with the original.
        EXPECT_EQ(read.content.PosRtMeanMilli[0], 412345);
        EXPECT_FLOAT_EQ(back.Statistics.PosRtMean[0], 412.345f);
        // Masking may clear these three texts and nothing else in the subject block.
        SubjectInfo expected = record.SubjectBlock;
        if (masked) {
            expected.ID.clear();
            expected.Name1.clear();
            expected.Name2.clear();
        }
        EXPECT_EQ(back.SubjectBlock, expected);
        EXPECT_EQ(read.content.masked, masked);
    }
}

// One damage to a valid file: the word at offset is overwritten with value. The fault is normally
// reported at that same word, but the magic is checked as a whole, so damage at 4 is reported at
// 0.
struct Corruption {
    const char* name;
    std::size_t offset;
    std::uint32_t value;
    std::size_t faultAt; // offset the reader must name
};

TEST(ResultFileReader, RejectsEachFaultAtItsOffset)
{
    const std::string good = encodeResultFile(sampleRecord(5), true);
    const std::size_t t0 = 3072;
    // The faults rely on the sample: entry 3 is its error, a 3 by 3 grid ends at position 8, and
    // entry 4 set to 0 s falls behind the 4 s of entry 3. A time of 601 s would need 1202 slots
    // where there are 1200. The switch value 0x10000 has a low half of 0, so it passes unless the
    // full word is checked.
    const Corruption cases[] = {
        {"magic", 4, 0x21212121, 0},
        {"header size", 8, 1000, 8},
        {"constant", 16, 101, 16},
        {"capacity beyond the file", 20, 1201, 20},
        {"negative capacity", 20, 0xFFFFFFFF, 20},
        {"count beyond capacity", 24, 1201, 24},
        {"grid of 0", 32, 0, 32},
        {"grid of 6", 32, 6, 32},
        {"month 13", 44, 13, 44},
        {"hour 24", 52, 24, 52},
        {"reserved header area", 100, 1, 100},
        {"rate over 100", 140, 101, 140},
        {"total time twice differs", 172, 599, 172},
        {"total time beyond the log", 144, 601, 144},
        {"16-bit switch widened wrongly", 180, 0x10000, 180},
        {"negative position count", 300, 0xFFFFFFFF, 300},
        {"subject block size", 1024, 2047, 1024},
        {"subject constant", 1028, 0, 1028},
        {"subject tail", 1024 + 2000, 5, 1024 + 2000},
        {"trial size", t0 + 64, 63, t0 + 64},
        {"kind 2", t0 + 4, 2, t0 + 4},
        {"position outside the grid", t0 + 8, 9, t0 + 8},
        {"outcome 3", t0 + 24, 3, t0 + 24},
        {"correct with an error kind", t0 + 28, 1, t0 + 28},
        {"error without a kind", t0 + 3 * 64 + 28, 0, t0 + 3 * 64 + 28},
        {"trial number", t0 + 2 * 64 + 36, 7, t0 + 2 * 64 + 36},
        {"time running backwards", t0 + 4 * 64 + 32, 0, t0 + 4 * 64 + 32},
        {"reaction time on an error", t0 + 3 * 64 + 40, 250, t0 + 3 * 64 + 40},
        {"exposure without random exposure", t0 + 52, 150, t0 + 52},
        {"reserved trial field", t0 + 60, 1, t0 + 60},
        {"data after LogCount", t0 + 5 * 64 + 40, 300, t0 + 5 * 64 + 40},
        {"last empty block", t0 + 1199 * 64 + 4, 1, t0 + 1199 * 64 + 4},
    };
    for (const Corruption& c : cases) {
        // A fresh copy for each case, so damages do not add up and the first fault found is the
        // one just made.
        std::string bytes = good;
        setWordAt(bytes, c.offset, c.value);
        const ResultFileReadResult read = parseResultFile(bytes);
        EXPECT_FALSE(read.ok) << c.name;
        EXPECT_EQ(read.errorOffset, c.faultAt) << c.name << ": " << read.message();
        EXPECT_FALSE(read.error.empty()) << c.name;
    }
}

// Text that cannot be decoded refuses the file instead of being replaced by substitute characters.
// The offset reported is the start of the hospital text.
TEST(ResultFileReader, InvalidCp932TextIsRejected)
{
    std::string bytes = encodeResultFile(sampleRecord(), true);
    bytes[1024 + 388] = static_cast<char>(0x81); // a lead byte followed by a zero
    bytes[1024 + 389] = '\0';
    const ResultFileReadResult read = parseResultFile(bytes);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.errorOffset, 1024u + 388);
}

TEST(ResultFileReader, TruncatedOrExtendedFilesAreRejectedSafely)
{
    const std::string good = encodeResultFile(sampleRecord(), true);
    // The lengths lie on or next to the borders: around the magic, inside the capacity word at 20,
    // after the header, around the end of the subject block, and one block or one byte short of
    // the full size.
    for (std::size_t length :
         {std::size_t{0}, std::size_t{7}, std::size_t{8}, std::size_t{23}, std::size_t{1024},
          std::size_t{3071}, std::size_t{3072}, std::size_t{3073}, good.size() - 64, good.size() - 1}) {
        const ResultFileReadResult read = parseResultFile(std::string_view(good).substr(0, length));
        EXPECT_FALSE(read.ok) << length;
        EXPECT_FALSE(read.error.empty()) << length;
    }
    // A further block of zeros no longer agrees with the stored capacity of 1200, so the length
    // has to match exactly and not merely suffice.
    EXPECT_FALSE(parseResultFile(good + std::string(64, '\0')).ok);
    EXPECT_TRUE(parseResultFile(good).ok);
}

TEST(ResultFileReader, ReadsFromDiskAndReportsIoFaults)
{
    const std::string missing = ::testing::TempDir() + "/no-such-result.OWL";
    const ResultFileReadResult read = readResultFile(missing);
    EXPECT_FALSE(read.ok);
    // The message has to name the file, since the caller may have asked for several.
    EXPECT_NE(read.error.find("no-such-result.OWL"), std::string::npos);
    EXPECT_FALSE(readResultFile(::testing::TempDir()).ok); // a folder

    // A huge file is refused from its size alone, before anything is read.
    const std::string huge = ::testing::TempDir() + "/huge-result-" + std::to_string(::getpid()) + ".OWL";
    {
        // The temporary stream is closed at the end of this statement, so the contents are on file
        // before the size is changed.
        std::ofstream(huge, std::ios::binary) << encodeResultFile(sampleRecord(), true);
    }
    // Growing the file keeps its valid beginning. One block above the limit is enough, and the
    // error text checked below shows that the size was the reason.
    std::filesystem::resize_file(huge, kResultFileMaxSize + 64);
    const ResultFileReadResult big = readResultFile(huge);
    // Removed before the checks, so a failing one does not leave the large file behind.
    std::filesystem::remove(huge);
    EXPECT_FALSE(big.ok);
    EXPECT_NE(big.error.find("too large"), std::string::npos) << big.error;
}

} // namespace
} // namespace owl
