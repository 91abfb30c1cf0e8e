/*
 * Loads sets of sixteen figures in which some or all files are broken, oversized or far larger
 * when decoded than on disk, and checks that each bad slot is refused with a reason while the good
 * ones still load. Each loading test fills a temporary folder with one file per slot, replaces a
 * slot where needed, calls load with the path of the 00 file and then reads the slots. The limits
 * under test are time, a pixel budget shared by the set, and address space, which is measured in a
 * child process.
 */
#include "images/bmp_encoder.h"
#include "images/image_set.h"
#include "support/hostile_files.h"
#include "temp_dir.h"
#include "test_patterns.h"

#include <gtest/gtest.h>

#include <random>

#include <sys/resource.h>
#include <sys/wait.h>

namespace {

using owl::ImageSet;

// A small RLE8 file that declares a side × side picture: its pixel data is only the end-of-bitmap mark.
std::vector<std::uint8_t> rleBomb(int side)
{
    // File header, info header and 256 palette entries of four bytes, 1078 bytes in all. Zero fill
    // leaves every palette entry black.
    std::vector<std::uint8_t> b(14 + 40 + 1024, 0);
    // BMP fields are little-endian: put32(18, 8192) stores 00 20 00 00.
    const auto put32 = [&b](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    // The offset of the pixel data, taken before the two data bytes are appended, so it is 1078
    // and points at the first of them.
    put32(10, static_cast<std::uint32_t>(b.size()));
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(side));
    put32(22, static_cast<std::uint32_t>(side));
    b[26] = 1;    // planes
    b[28] = 8;    // bits per pixel
    put32(30, 1); // RLE8
    b.push_back(0);
    b.push_back(1); // end of bitmap
    // The file size must wait until the data is in place: 1080.
    put32(2, static_cast<std::uint32_t>(b.size()));
    return b;
}

// Puts the same bytes in all sixteen slots. The first digit is slot / 4 and the second slot % 4,
// so slot 7 is X13.BMP.
void writeSet(const owltest::TempDir& dir, const std::vector<std::uint8_t>& bytes)
{
    for (int slot = 0; slot < ImageSet::kSlots; ++slot)
        owltest::writeBytes(ImageSet::slotName(dir.file("X"), slot / 4, slot % 4), bytes);
}

TEST(ImageSetHostile, BrokenFiguresAreRefusedAtOnceWithAJapaneseReason)
{
    const std::vector<std::uint8_t> good = owl::encodeBmp(owltest::trueColourPattern(8, 8), {}).bytes;
    std::vector<std::uint8_t> noise(4000);
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(13);
    for (auto& byte : noise)
        byte = static_cast<std::uint8_t>(random());
    // With a valid signature, the random bytes reach the checks behind it.
    noise[0] = 'B';
    noise[1] = 'M';

    using Make = std::function<bool(const std::string&)>;
    // Wraps fixed bytes as a Make. The inner lambda holds its own copy, so it outlives the
    // argument. A Make that returns false could not set up its case, and the loop skips it.
    const auto bytes = [](std::vector<std::uint8_t> b) -> Make {
        return [b](const std::string& p) {
            owltest::writeBytes(p, b);
            return true;
        };
    };
    std::vector<std::pair<std::string, Make>> cases = {
        {"truncated", bytes(std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2))},
        {"empty", bytes({})},
        {"random bytes", bytes(noise)},
    };
    for (const owltest::HostileFile& h : owltest::hostileFiles(owl::kBmpMaxFileBytes + 1, "BM"))
        cases.emplace_back(h.name, h.make);

    for (const auto& [name, make] : cases) {
        for (int slot : {ImageSet::kBlank, ImageSet::kOther, ImageSet::kTarget}) {
            SCOPED_TRACE(name + " at slot " + std::to_string(slot));
            owltest::TempDir dir;
            writeSet(dir, good);
            const std::string path = ImageSet::slotName(dir.file("X"), slot / 4, slot % 4);
            // The good file is removed first, so make finds the path free and the other fifteen
            // slots stay good.
            std::filesystem::remove(path);
            if (!make(path))
                continue;
            ImageSet set;
            owltest::expectPrompt(name.c_str(), [&] { set.load(dir.file("X00.BMP")); });
            EXPECT_FALSE(set.slot(slot).bmp.ok());
            // A file that exists but can't be decoded still counts as found, which sets it apart
            // from a missing one.
            EXPECT_TRUE(set.slot(slot).found);
            EXPECT_EQ(set.loadedCount(), ImageSet::kSlots - 1);
            const std::string why = ImageSet::japaneseReason(set.slot(slot));
            ASSERT_FALSE(why.empty());
            // Japanese kana and kanji start with byte 0xE3 or higher in UTF-8, while ASCII letters
            // stay below 0x80.
            EXPECT_GE(static_cast<unsigned char>(why[0]), 0xE3u)
                << "Japanese, not the decoder's English: " << why;
        }
    }
}

TEST(ImageSetHostile, TheWholeSetStaysWithinItsBudgetAndTheDrawnImagesComeFirst)
{
    owltest::TempDir dir;
    // Sixteen 100 × 100 images against a budget of 35 000 pixels: the blank, other and target
    // figures fit, whatever their slot order, and nothing beyond the budget is decoded.
    writeSet(dir, owl::encodeBmp(owltest::trueColourPattern(100, 100), {}).bytes);
    ImageSet set;
    // Each image has 10 000 pixels: three use 30 000, and a fourth would need 40 000.
    set.load(dir.file("X00.BMP"), 35000);
    EXPECT_EQ(set.loadedCount(), 3);
    for (int slot : {ImageSet::kBlank, ImageSet::kOther, ImageSet::kTarget})
        EXPECT_TRUE(set.slot(slot).bmp.ok()) << slot;
    EXPECT_TRUE(set.slot(1).bmp.overBudget);
    EXPECT_NE(ImageSet::japaneseReason(set.slot(1)).find("大きすぎます"), std::string::npos);
}

TEST(ImageSetHostile, AnRleBombSetLoadsWithinAFewHundredMegabytesOfAddressSpace)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit in the address-space limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit in the address-space limit";
#endif
#endif
    // Sixteen files of about 1 KB, each declaring 8192 × 8192: 4 GiB if they were all decoded.
    owltest::TempDir dir;
    writeSet(dir, rleBomb(8192));
    // The limit can't be lifted again by an ordinary process, so it is set in a child and the test
    // runner keeps its own.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // 768 MiB as both soft and hard limit. One 8192 × 8192 picture at four bytes per pixel
        // takes 256 MiB.
        const rlimit limit{std::size_t{768} << 20, std::size_t{768} << 20};
        ::setrlimit(RLIMIT_AS, &limit);
        ImageSet set;
        set.load(dir.file("X00.BMP"));
        const bool refused =
            !set.slot(ImageSet::kBlank).bmp.ok() && set.slot(ImageSet::kBlank).bmp.overBudget;
        // _Exit ends the child here without running destructors, so its copy of dir is not
        // destroyed and no later test runs twice.
        std::_Exit(refused ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // WEXITSTATUS means something only after a normal exit; a child killed by a signal fails the
    // first half.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

    // A bomb beside good figures: the good ones are decoded, the bomb is refused as too large.
    owltest::TempDir mixed;
    writeSet(mixed, owl::encodeBmp(owltest::trueColourPattern(50, 50), {}).bytes);
    // Group 3, number 3 is slot 15, the one checked below.
    owltest::writeBytes(ImageSet::slotName(mixed.file("X"), 3, 3), rleBomb(8192));
    ImageSet set;
    set.load(mixed.file("X00.BMP"));
    EXPECT_EQ(set.loadedCount(), ImageSet::kSlots - 1);
    EXPECT_TRUE(set.slot(15).bmp.overBudget);
}

TEST(ImageSetHostile, EachTaskNeedsItsOwnFigures)
{
    // Comparing vectors checks the order of the slots as well as their choice.
    EXPECT_EQ(ImageSet::slotsUsedBy(0),
              (std::vector<int>{ImageSet::kBlank, ImageSet::kOther, ImageSet::kTarget}));
    EXPECT_EQ(ImageSet::slotsUsedBy(1), (std::vector<int>{ImageSet::kBlank, ImageSet::kTarget}));
    EXPECT_EQ(ImageSet::slotsUsedBy(7), (std::vector<int>{ImageSet::kBlank}));
}

} // namespace
