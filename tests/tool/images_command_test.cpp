/*
 * Runs the images subcommand in-process against a temporary folder of small bitmaps and checks its
 * report, exit codes and dumped PNG files. The fixture rebuilds the folder before each test with
 * one file cut short, one absent and one under a lower-case name, so that one run meets good,
 * broken and missing files together. The tests name only SET00.BMP and expect the command to find
 * the rest of the set beside it.
 */
#include "subcommand.h"

#include "images/bmp_encoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

struct ToolResult {
    int code;
    std::string out;
    std::string err;
};

ToolResult images(const std::vector<std::string>& args)
{
    std::vector<std::string> all = {"images"};
    all.insert(all.end(), args.begin(), args.end());
    std::ostringstream out;
    std::ostringstream err;
    const int code = owltool::runTool(all, out, err);
    return {code, out.str(), err.str()};
}

class ImagesCommand : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "owlwatch-tool-images-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        owl::Image picture{3, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080}};
        // The two digits are the slot's quotient and remainder by 4: slot 7 is SET13, slot 13 is
        // SET31, and slot 4, otherwise SET10, is written in lower case.
        for (int slot = 0; slot < 16; ++slot) {
            const std::string name = "SET" + std::to_string(slot / 4) + std::to_string(slot % 4) + ".BMP";
            std::vector<std::uint8_t> bytes = owl::encodeBmp(picture, {}).bytes;
            if (slot == 13) {
                // Twenty bytes hold the 14-byte file header but not the whole info header after
                // it, hence "truncated" in the report.
                bytes.resize(20); // broken
            }
            if (slot != 7) { // missing
                std::ofstream(m_dir / (slot == 4 ? "set10.bmp" : name), std::ios::binary)
                    .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            }
        }
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path m_dir;
};

TEST_F(ImagesCommand, ReportsEachFileAndDumpsDecodedOnes)
{
    const ToolResult run = images({(m_dir / "SET00.BMP").string(), "--dump", (m_dir / "png").string()});
    EXPECT_EQ(run.code, owltool::kExitInvalid) << run.out << run.err; // one file is broken
    EXPECT_NE(run.out.find("SET00.BMP: 3 x 2, 24 bits per pixel (info header, 24-bit, bottom-up)  (blank cell)\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("set10.bmp: 3 x 2"), std::string::npos) << run.out; // found in another case
    EXPECT_NE(run.out.find("SET13.BMP: missing\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("SET31.BMP: not decoded: truncated"), std::string::npos) << run.out;
    // Sixteen slots less the absent SET13 and the shortened SET31 leave 14.
    EXPECT_NE(run.out.find("14 of 16 images decoded, 1 missing, 1 broken; blank cell and both figures present"),
              std::string::npos)
        << run.out;
    EXPECT_TRUE(fs::is_regular_file(m_dir / "png" / "SET00.png"));
    EXPECT_TRUE(fs::is_regular_file(m_dir / "png" / "set10.png"));
    EXPECT_FALSE(fs::exists(m_dir / "png" / "SET31.png"));
}

TEST_F(ImagesCommand, MissingTargetFailsAndUsageErrorsExitWithTwo)
{
    // SET20 was readable until now and SET31 was already broken, so 13 readable files remain.
    fs::remove(m_dir / "SET20.BMP");
    fs::remove(m_dir / "SET31.BMP");
    const ToolResult run = images({(m_dir / "SET00.BMP").string()});
    EXPECT_EQ(run.code, owltool::kExitInvalid);
    EXPECT_NE(run.out.find("figure the test draws is missing"), std::string::npos) << run.out;

    // In turn: no path, two paths, and --dump without its folder.
    EXPECT_EQ(images({}).code, owltool::kExitUsage);
    EXPECT_EQ(images({"a", "b"}).code, owltool::kExitUsage);
    EXPECT_EQ(images({"a", "--dump"}).code, owltool::kExitUsage);
}

} // namespace
