/*
 * Checks how a history list is read from the numbered keys of a profile section and how a new text
 * is put on top. updateHistoryList() takes the list as it was shown before, writes the section at
 * once and returns the write result together with the new list. The tests read the file again
 * through a second ProfileFile to see what really reached the disk.
 */
#include "subject/history_list.h"

#include "settings/cp932.h"
#include "settings/temp_dir.h"

#include <gtest/gtest.h>

namespace owl {
namespace {

using owltest::readFile;
using owltest::TempDir;
using owltest::writeFile;

using List = std::vector<std::string>;

// The texts are converted to CP932, the encoding the reader expects, and a BASE section stands in
// front to show that an update leaves it alone.
std::string historyFile(const List& texts)
{
    std::string out = "[BASE]\r\nID=1\r\n[COMMENT1]\r\n";
    for (std::size_t i = 0; i < texts.size(); ++i)
        out += std::to_string(i) + "=" + utf8ToCp932(texts[i]).text + "\r\n";
    return out;
}

TEST(HistoryList, ReadSkipsOrStopsAtEmptyKeys)
{
    ProfileFile f;
    // Key 2 is empty and keys 4 to 18 are absent: Skip passes over both kinds of gap, Stop ends at
    // key 2. Keys 19 and 20 mark the limit, as only 0 to 19 are read.
    f.setBytes("[HOSPITAL]\r\n0=a\r\n1=b\r\n2=\r\n3=d\r\n19=t\r\n20=u\r\n");
    EXPECT_EQ(readHistoryList(f, "HOSPITAL", 80, HistoryGap::Skip), (List{"a", "b", "d", "t"}));
    EXPECT_EQ(readHistoryList(f, "HOSPITAL", 80, HistoryGap::Stop), (List{"a", "b"}));
    EXPECT_TRUE(readHistoryList(f, "COMMENT1", 128).empty());

    ProfileFile longText;
    longText.setBytes("[X]\r\n0=" + std::string(200, 'z') + "\r\n");
    // The result is one byte shorter than the limit of 128.
    EXPECT_EQ(readHistoryList(longText, "X", 128)[0], std::string(127, 'z'));
}

TEST(HistoryList, NewTextGoesToTheTopWithoutDuplicates)
{
    struct Case {
        const char* name;
        List before;
        std::string text;
        List after;
    };
    const Case cases[] = {
        {"new text", {"b", "c"}, "a", {"a", "b", "c"}},
        {"existing text moves up", {"b", "a", "c"}, "a", {"a", "b", "c"}},
        {"already on top", {"a", "b"}, "a", {"a", "b"}},
        {"comparison is case-sensitive", {"A"}, "a", {"a", "A"}},
        {"Japanese", {"外来"}, "病棟", {"病棟", "外来"}},
        {"empty text is written but not listed", {"b", "c"}, "", {"b", "c"}},
        {"empty list", {}, "a", {"a"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.file("PATIENT.INF");
        writeFile(path, historyFile(c.before));
        // Not loaded by the test before the update, and still the other sections of the file must
        // survive.
        ProfileFile file(path);
        const HistoryUpdate u = updateHistoryList(file, "COMMENT1", c.before, c.text, 128);
        ASSERT_TRUE(u.write) << c.name;
        EXPECT_EQ(u.list, c.after) << c.name;
        ProfileFile reread(path);
        ASSERT_TRUE(reread.load());
        EXPECT_EQ(readHistoryList(reread, "COMMENT1", 128), c.after) << c.name << ": written at once";
        EXPECT_EQ(reread.readString("BASE", "ID", ""), "1") << c.name << ": other sections stay";
    }
}

TEST(HistoryList, KeysAfterTheLastWrittenKeepTheirTexts)
{
    TempDir dir;
    const std::string path = dir.file("PATIENT.INF");
    writeFile(path, "[COMMENT2]\r\n0=a\r\n1=\r\n2=c\r\n3=d\r\n");
    ProfileFile file(path);
    ASSERT_TRUE(file.load());
    const List shown = readHistoryList(file, "COMMENT2", 128);
    ASSERT_EQ(shown, (List{"a", "c", "d"}));
    // The list shown has closed the gap at key 1, so c, a, d go to keys 0 to 2. Key 3 is not
    // written and still holds its old d, which therefore appears twice.
    const HistoryUpdate u = updateHistoryList(file, "COMMENT2", shown, "c", 128);
    EXPECT_EQ(u.list, (List{"c", "a", "d", "d"}));
}

TEST(HistoryList, KeepsAtMostTwentyEntries)
{
    List before;
    for (int i = 0; i < 20; ++i)
        before.push_back("t" + std::to_string(i));
    TempDir dir;
    const std::string path = dir.file("PATIENT.INF");
    writeFile(path, historyFile(before));
    ProfileFile file(path);
    // The list is already full, so the new text pushes out t19 and nothing may be written under
    // key 20.
    const HistoryUpdate u = updateHistoryList(file, "COMMENT1", before, "new", 128);
    ASSERT_EQ(u.list.size(), 20u);
    EXPECT_EQ(u.list.front(), "new");
    EXPECT_EQ(u.list.back(), "t18");
    EXPECT_EQ(readFile(path).find("20="), std::string::npos);
}

TEST(HistoryList, FailedWriteIsReported)
{
    TempDir dir;
    // The folder is missing, so the write cannot succeed.
    ProfileFile file(dir.file("missing/PATIENT.INF"));
    const HistoryUpdate u = updateHistoryList(file, kHospitalSection, {}, "site", 80);
    EXPECT_FALSE(u.write.ok);
    EXPECT_EQ(commentSection(3), "COMMENT3");
}

} // namespace
} // namespace owl
