// The sound files the build makes in the program folder's COND/WAV/ (when espeak-ng and sox exist).
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

namespace {

// Stays invalid unless a PCM format chunk comes before a data chunk that holds at least one byte.
// The samples are kept as raw bytes, not decoded, which is enough to compare files.
struct Wave {
    bool valid = false;
    int channels = 0;
    int rate = 0;
    int bits = 0;
    double seconds = 0;
    std::vector<std::uint8_t> samples;
};

// Builds a little-endian number by starting at its highest byte: 44 AC 00 00 (hex) gives 0xAC44,
// which is 44100. There is no bounds check, so the caller must know that at + bytes lies inside b.
std::uint32_t le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    }
    return v;
}

Wave readWave(const std::string& path)
{
    Wave w;
    const std::vector<std::uint8_t> b = owltest::readBytes(path);
    // 44 is the smallest usual WAV header: 12 bytes of RIFF, 24 of format chunk and 8 of data
    // chunk header. The size test must come first, as the comparisons read up to byte 12.
    if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
        return w;
    }
    std::size_t at = 12;
    bool format = false;
    while (at + 8 <= b.size()) {
        const std::uint32_t size = le(b, at + 4, 4);
        if (std::memcmp(b.data() + at, "fmt ", 4) == 0 && size >= 16 && at + 24 <= b.size()) {
            format = le(b, at + 8, 2) == 1; // PCM
            w.channels = static_cast<int>(le(b, at + 10, 2));
            w.rate = static_cast<int>(le(b, at + 12, 4));
            w.bits = static_cast<int>(le(b, at + 22, 2));
        } else if (std::memcmp(b.data() + at, "data", 4) == 0 && format) {
            // A chunk may claim more bytes than the file holds, so the length is cut to what is
            // left.
            const std::size_t n = std::min<std::size_t>(size, b.size() - at - 8);
            w.samples.assign(b.begin() + static_cast<std::ptrdiff_t>(at + 8), b.begin() + static_cast<std::ptrdiff_t>(at + 8 + n));
            // Bytes divided by bytes per second: 44100 bytes of 16-bit mono at 22050 Hz last 1
            // second.
            w.seconds = static_cast<double>(n) / (w.rate * w.channels * (w.bits / 8));
            w.valid = n > 0;
            return w;
        }
        // RIFF pads odd chunks to an even length: a chunk of 5 bytes moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size % 2);
    }
    return w;
}

const std::string kWav = std::string(OWLWATCH_PROGRAM_DIR) + "/COND/WAV/";

TEST(SoundFiles, SpokenMessagesAreSeconds)
{
    if (!std::filesystem::exists("/usr/bin/espeak-ng")) {
        GTEST_SKIP() << "espeak-ng is not installed: the build leaves the spoken messages out";
    }
    for (const char* name : {"STARTMSG1.WAV", "STARTMSG2.WAV", "CHANGEMSG.WAV"}) {
        const Wave w = readWave(kWav + name);
        ASSERT_TRUE(w.valid) << name;
        EXPECT_EQ(w.channels, 1) << name;
        EXPECT_EQ(w.bits, 16) << name;
        EXPECT_GT(w.seconds, 3.0) << name;
        EXPECT_LT(w.seconds, 20.0) << name;
    }
}

TEST(SoundFiles, TenDistinctShortCuesAndTheBeep)
{
    if (!std::filesystem::exists("/usr/bin/sox")) {
        GTEST_SKIP() << "sox is not installed: the build leaves the cues and the beep out";
    }
    std::set<std::vector<std::uint8_t>> distinct;
    for (int i = 1; i <= 10; ++i) {
        const Wave w = readWave(kWav + std::to_string(i) + ".WAV");
        ASSERT_TRUE(w.valid) << i;
        EXPECT_GT(w.seconds, 0.1) << i;
        EXPECT_LT(w.seconds, 1.0) << i;
        distinct.insert(w.samples);
    }
    EXPECT_EQ(distinct.size(), 10u);
    const Wave beep = readWave(kWav + "BEEP.WAV");
    ASSERT_TRUE(beep.valid);
    EXPECT_LT(beep.seconds, 0.5);
}

} // namespace
