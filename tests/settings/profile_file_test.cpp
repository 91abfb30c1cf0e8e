/*
 * Checks how ProfileFile parses, edits, loads and saves INI-style text. Many tests hand bytes to
 * fromText and need no disk; those on loading and saving use real files in a TempDir. Reads return
 * UTF-8, or the caller's default when there is no usable value, and malformedKeys collects what
 * was read badly. Writes touch a single line, so comparing bytes() with the original proves that
 * the rest stayed put. Content that is not text reads as empty, and the file cannot be saved over
 * until setAsideUnreadable has kept its bytes in a backup.
 */
#include "settings/profile_file.h"

#include "settings/cp932.h"
#include "settings/temp_dir.h"
#include "settings/unicode_text.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>

namespace owl {
namespace {

using owltest::readFile;
using owltest::TempDir;
using owltest::writeFile;

// Feeds the bytes to setBytes in place of a load. The text may contain NUL bytes, since a
// std::string carries its own length.
ProfileFile fromText(const std::string& text)
{
    ProfileFile file;
    file.setBytes(text);
    return file;
}

TEST(ProfileFile, ReadsWithProfileSemantics)
{
    const ProfileFile f = fromText("; comment\r\n"
                                   "[Initial]\r\n"
                                   "  KanaMode =  1  \r\n"
                                   "kanamode=2\r\n"
                                   "Name = spaced value \r\n"
                                   "Empty=\r\n"
                                   "NoEquals\r\n"
                                   "[INITIAL]\r\n"
                                   "Other=3\r\n"
                                   "[ Owlsinfo ]\r\n"
                                   "TargetRate=40\r\n");
    EXPECT_EQ(f.readInt("INITIAL", "KanaMode", 9), 1) << "first match wins, names fold case";
    EXPECT_EQ(f.readString("initial", "NAME", ""), "spaced value");
    // An empty value still counts as present, while the line without an equals sign gives nullopt.
    // As a number it has no digits, so readInt returns the default 7, yet the key is not marked
    // malformed.
    EXPECT_EQ(f.value("INITIAL", "Empty"), std::optional<std::string>(""));
    EXPECT_EQ(f.readInt("INITIAL", "Empty", 7), 7);
    EXPECT_EQ(f.value("INITIAL", "NoEquals"), std::nullopt);
    // Other=3 stands under the second [INITIAL], so the default 5 comes back and keys() does not
    // list Other.
    EXPECT_EQ(f.readInt("INITIAL", "Other", 5), 5) << "only the first section of a name is read";
    EXPECT_EQ(f.readInt("OWLSINFO", "TargetRate", 0), 40);
    EXPECT_EQ(f.readInt("MISSING", "TargetRate", 25), 25);
    EXPECT_EQ(f.readString("INITIAL", "Missing", "def"), "def");
    EXPECT_TRUE(f.malformedKeys().empty());
    EXPECT_EQ(f.keys("INITIAL"), (std::vector<std::string>{"KanaMode", "Name", "Empty"}));
}

TEST(ProfileFile, IntegerParsingRules)
{
    // Text left over after the number makes a value malformed, but the leading number still
    // counts: 12abc gives 12, and 0x10 stops at the x and gives 0. Without digits, or outside 32
    // bits, the default 99 is returned. 2147483648 is one too large, while -2147483648 is the
    // lowest value accepted.
    struct Case {
        const char* value;
        std::int64_t expected;
        bool malformed;
    };
    const Case cases[] = {
        {"42", 42, false},        {"-7", -7, false},
        {"+8", 8, false},         {"12abc", 12, true},
        {"abc", 99, true},        {"-", 99, true},
        {"0x10", 0, true},        {" 5 ", 5, false},
        {"3.7", 3, true},         {"99999999999999999999", 99, true},
        {"2147483648", 99, true}, {"-2147483648", -2147483648LL, false},
    };
    for (const Case& c : cases) {
        const ProfileFile f = fromText(std::string("[S]\nK=") + c.value + "\n");
        EXPECT_EQ(f.readInt("S", "K", 99), c.expected) << c.value;
        EXPECT_EQ(f.malformedKeys().size(), c.malformed ? 1u : 0u) << c.value;
    }
    const ProfileFile f = fromText("[S]\nK=70000\n");
    // 70000 fits in 32 bits, so it is the range 0 to 65535 passed here that rejects it. The mark
    // is therefore made by the read itself, even on a const file, and malformedKeys has to be
    // asked afterwards.
    EXPECT_EQ(f.readInt("S", "K", 3, 0, 65535), 3) << "out of the asked range reads as the default";
    ASSERT_EQ(f.malformedKeys().size(), 1u);
    EXPECT_EQ(f.malformedKeys()[0], (ProfileFile::KeyRef{"S", "K"}));
}

TEST(ProfileFile, WritingKeepsEveryOtherLineByteForByte)
{
    // Mixed line endings, blank lines, odd spacing and an unfinished last line are what a rewrite
    // from parsed values would lose.
    const std::string original = "; settings\r\n"
                                 "[INITIAL]\r\n"
                                 "Unknown = keep me \r\n"
                                 "kanamode=0\r\n"
                                 "\r\n"
                                 "[OWLSINFO]\n"
                                 "TargetRate=25\n"
                                 "\n"
                                 "[OTHER]\r\n"
                                 "x=1"; // no line ending at the end
    ProfileFile f = fromText(original);
    f.writeInt("INITIAL", "KanaMode", 1);       // updated where it stands, spelling kept
    f.writeInt("INITIAL", "SetupBirth0", 1990); // new key after the last non-blank line of its section
    f.writeInt("OWLSINFO", "TargetRate", 50);
    f.writeInt("SYSTEM", "RefCount", 3); // new section at the end
    // TargetRate keeps its bare LF, and SetupBirth0 goes in before the blank line that closes its
    // section. The line x=1 first gets an ending, or the [SYSTEM] header would run on behind it.
    EXPECT_EQ(f.bytes(), "; settings\r\n"
                         "[INITIAL]\r\n"
                         "Unknown = keep me \r\n"
                         "kanamode=1\r\n"
                         "SetupBirth0=1990\r\n"
                         "\r\n"
                         "[OWLSINFO]\n"
                         "TargetRate=50\n"
                         "\n"
                         "[OTHER]\r\n"
                         "x=1\r\n"
                         "[SYSTEM]\r\n"
                         "RefCount=3\r\n");
}

TEST(ProfileFile, NewFileUsesCrLfAndValuesCannotInjectLines)
{
    ProfileFile f;
    // CR and LF turn into one space each: the pair after the a leaves two, the single LF before
    // KanaMode leaves one. Otherwise the value would open an [INITIAL] section of its own.
    f.writeString("BASE", "ID", "a\r\n[INITIAL]\nKanaMode=1");
    EXPECT_EQ(f.bytes(), "[BASE]\r\nID=a  [INITIAL] KanaMode=1\r\n");
    EXPECT_FALSE(f.hasSection("INITIAL"));
}

TEST(ProfileFile, JapaneseIsCp932OnDiskAndUtf8InMemory)
{
    TempDir dir;
    const std::string path = dir.file("PATIENT.INF");
    ProfileFile f(path);
    EXPECT_TRUE(f.writeString("BASE", "Hospital", "みみずく病院"));
    ASSERT_TRUE(f.save());
    // The raw bytes are compared because a round trip through ProfileFile would also pass if both
    // directions used UTF-8.
    EXPECT_EQ(readFile(path), "[BASE]\r\nHospital=" + utf8ToCp932("みみずく病院").text + "\r\n");

    ProfileFile g(path);
    ASSERT_TRUE(g.load());
    EXPECT_TRUE(g.existed());
    EXPECT_EQ(g.readString("BASE", "Hospital", ""), "みみずく病院");
    // Each of these characters takes two bytes in CP932, so two fit into 5 bytes and the half of a
    // third is dropped.
    EXPECT_EQ(g.readString("BASE", "Hospital", "", 5), "みみ") << "cut to 5 bytes on a character boundary";

    // A false result does not cancel the write: the emoji is stored as one question mark and the x
    // is kept.
    EXPECT_FALSE(g.writeString("BASE", "Name1", "😀x")) << "unencodable text is reported";
    EXPECT_EQ(g.readString("BASE", "Name1", ""), "?x");
}

TEST(ProfileFile, Utf8FileWithByteOrderMarkStaysUtf8)
{
    ProfileFile f = fromText("\xEF\xBB\xBF[BASE]\r\nHospital=みみずく病院\r\n");
    EXPECT_EQ(f.readString("BASE", "Hospital", ""), "みみずく病院");
    // These characters take three bytes each in UTF-8, so 4 bytes counted in the file's own
    // encoding would hold one of them, not two.
    EXPECT_EQ(f.readString("BASE", "Hospital", "", 4), "みみ") << "limits stay CP932 byte counts";
    f.writeString("BASE", "Name1", "新規");
    EXPECT_EQ(f.bytes(), "\xEF\xBB\xBF[BASE]\r\nHospital=みみずく病院\r\nName1=新規\r\n");
    EXPECT_TRUE(f.malformedKeys().empty());
}

TEST(ProfileFile, TextThatIsNotCp932IsMarkedMalformed)
{
    // The literal is split because a hex escape takes in all hex digits that follow, and B is one
    // of them.
    const ProfileFile f = fromText("[BASE]\r\nID=A\xA0"
                                   "B\r\n");
    EXPECT_EQ(f.readString("BASE", "ID", ""), "A\uFFFDB");
    EXPECT_EQ(f.malformedKeys(), (std::vector<ProfileFile::KeyRef>{{"BASE", "ID"}}));
}

TEST(ProfileFile, SectionNameWithTrailByteLikeBracket)
{
    // "‐" is 0x81 0x5D in CP932: its second byte is ']' and must not end the section name.
    const std::string name = utf8ToCp932("表‐").text;
    // The first character has 0x5C, the backslash, as its second byte. The search for the closing
    // bracket has to step over whole characters; a plain byte search would end the name too early
    // and the section would not be found.
    const ProfileFile f = fromText("[" + name + "]\r\nK=1\r\n");
    EXPECT_EQ(f.readInt("表‐", "K", 0), 1);
}

TEST(ProfileFile, MissingFileIsEmptyAndUnreadableFileIsReported)
{
    TempDir dir;
    ProfileFile missing(dir.file("none.ini"));
    // A missing file is a successful load of an empty profile. existed() is false here and for the
    // folder below, so the load result is what separates a failure from a first start.
    EXPECT_TRUE(missing.load());
    EXPECT_FALSE(missing.existed());
    EXPECT_EQ(missing.readInt("S", "K", 4), 4);

    ProfileFile folder(dir.path()); // a folder cannot be read as a file
    const WriteResult r = folder.load();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, EISDIR);
    EXPECT_FALSE(folder.existed());

    const std::string hugePath = dir.file("huge.ini");
    writeFile(hugePath, "[S]\nK=1\n");
    // The file begins with a valid K=1, so the 0 read below shows that an oversized file is
    // refused whole and not read up to a limit.
    std::filesystem::resize_file(hugePath, 17 * 1024 * 1024); // sparse: no real disk use
    ProfileFile huge(hugePath);
    EXPECT_EQ(huge.load().error, EFBIG);
    EXPECT_EQ(huge.readInt("S", "K", 0), 0);
}

TEST(ProfileFile, BinaryGarbageReadsAsEmptyAndIsKeptAsItIs)
{
    std::string garbage;
    // 131 is odd, so 256 steps in a row pass through all 256 byte values, NUL included; 4096 steps
    // do so 16 times.
    for (int i = 0; i < 4096; ++i)
        garbage += static_cast<char>((i * 131 + 7) % 256);
    // The tail holds a well-formed K=5, which a parser that skipped the noise would return instead
    // of the default 0.
    garbage += "\n[S]\nK=5\n[S\n=\n==\n[]\nK\n\x81]\n";
    ProfileFile f = fromText(garbage);
    EXPECT_TRUE(f.unreadable());
    EXPECT_EQ(f.readInt("S", "K", 0), 0) << "nothing is read from a file that is not text";
    EXPECT_EQ(f.bytes(), garbage) << "reading changes nothing";
    EXPECT_FALSE(f.save().ok) << "and it is never overwritten";
    f.writeInt("S", "K", 6);
    EXPECT_EQ(fromText(f.bytes()).readInt("S", "K", 0), 6) << "what is written makes a fresh profile";
}

std::string utf16(const std::string& utf8, bool bigEndian)
{
    // The byte order mark in front is needed: UTF-16 without it is treated as unreadable, as a
    // case below shows.
    return (bigEndian ? std::string("\xFE\xFF") : std::string("\xFF\xFE")) + utf8ToUtf16(utf8, bigEndian);
}

TEST(ProfileFile, TextThatIsNotInTheFileEncodingIsToldApart)
{
    // Two outcomes are kept apart. An unreadable file is rejected whole and has no bad lines;
    // otherwise badLines names the damaged lines, counted from 1. One control character marks its
    // line, while twenty in a row reject the file.
    const struct {
        const char* name;
        // A plain literal ends at its first NUL, so cases that need the bytes after it pass a
        // length. The odd-length case passes none and keeps 3 bytes, the mark and the bracket.
        std::string bytes;
        bool unreadable;
        std::vector<std::size_t> badLines;
    } cases[] = {
        {"CP932", "[S]\r\nK=\x93\xfa\x96\x7b\r\n", false, {}},
        {"a NUL byte", std::string("[S]\r\nK=1\0\r\n", 10), true, {}},
        {"a stray control character", "[S]\r\nK=\x01\r\n", false, {2}},
        {"control characters all over", "[S]\r\n" + std::string(20, '\x02') + "\r\n", true, {}},
        {"UTF-16 without its mark", std::string("[\0S\0]\0\r\0\n\0", 10), true, {}},
        {"UTF-16 of an odd length", "\xFF\xFE[\0S\0]", true, {}},
        {"UTF-16 with a lone surrogate", std::string("\xFF\xFE[\0\x00\xD8]\0", 8), true, {}},
        {"invalid CP932 on line 2", "[S]\r\nK=\x81\r\nL=2\r\nM=\xFF\xFF\r\n", false, {2, 4}},
        {"invalid UTF-8 after a UTF-8 mark", "\xEF\xBB\xBF[S]\r\nK=\xC3\r\n", false, {2}},
        {"a tab and the end-of-file mark", "[S]\r\nK=a\tb\r\n\x1A", false, {}},
    };
    for (const auto& c : cases) {
        const ProfileFile f = fromText(c.bytes);
        EXPECT_EQ(f.unreadable(), c.unreadable) << c.name;
        EXPECT_EQ(f.badLines(), c.badLines) << c.name;
        EXPECT_EQ(f.bytes(), c.bytes) << c.name << ": reading changes nothing";
    }
}

TEST(ProfileFile, Utf16FilesAreReadAndWrittenBackInTheirOwnByteOrder)
{
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        // The emoji needs a surrogate pair in UTF-16 and has no CP932 form, so it would be lost if
        // the text passed through CP932 on the way.
        const std::string original = utf16("; メモ\r\n[BASE]\r\nID=山田\r\nHospital=病院😀\r\n", bigEndian);
        ProfileFile f = fromText(original);
        EXPECT_FALSE(f.unreadable());
        EXPECT_EQ(f.encoding(), bigEndian ? ProfileFile::Encoding::Utf16BE : ProfileFile::Encoding::Utf16LE);
        EXPECT_EQ(f.readString("BASE", "ID", ""), "山田");
        EXPECT_EQ(f.readString("BASE", "Hospital", ""), "病院😀");
        EXPECT_EQ(f.bytes(), original) << "unchanged, byte for byte";
        f.writeString("BASE", "ID", "佐藤");
        f.writeInt("BASE", "SleepTime", 480);
        EXPECT_EQ(f.bytes(),
                  utf16("; メモ\r\n[BASE]\r\nID=佐藤\r\nHospital=病院😀\r\nSleepTime=480\r\n", bigEndian))
            << "the whole file stays UTF-16: no CP932 appended";
    }
}

TEST(ProfileFile, AnUnreadableFileIsSetAsideBeforeAFreshOneIsSaved)
{
    owltest::TempDir dir;
    const std::string path = dir.file("OWLSTEST.INI");
    // The length is given because the first byte is NUL and would otherwise end the string at
    // once.
    const std::string garbage("\x00\x01\x02binary", 9);
    owltest::writeFile(path, garbage);
    owltest::writeFile(path + ".bak", "an older copy");
    ProfileFile f(path);
    ASSERT_TRUE(f.load().ok);
    ASSERT_TRUE(f.unreadable());
    f.writeInt("SYSTEM", "RefCount", 1);
    // New content does not lift the refusal: until setAsideUnreadable has run, save fails and the
    // file keeps its bytes.
    EXPECT_FALSE(f.save().ok);
    EXPECT_EQ(owltest::readFile(path), garbage);
    std::string backup;
    ASSERT_TRUE(f.setAsideUnreadable(&backup).ok);
    EXPECT_EQ(backup, path + ".bak2") << "an earlier copy is not replaced";
    EXPECT_EQ(owltest::readFile(backup), garbage);
    ASSERT_TRUE(f.save().ok);
    EXPECT_EQ(owltest::readFile(path), "[SYSTEM]\r\nRefCount=1\r\n");
}

TEST(ProfileFile, ControlCharactersNeverReachTheFile)
{
    ProfileFile f = fromText("[BASE]\r\nName1=a\tb\r\n");
    // The tab reads as a space but stays in the file, because the Name1 line is not written here.
    EXPECT_EQ(f.readString("BASE", "Name1", ""), "a b") << "a tab read from a file";
    f.writeString("BASE", "ID", "x\ty\x01z\x7f\r\nHospital=evil");
    // DEL, CR and LF become a space each, hence the three before Hospital, which stays part of the
    // ID value.
    EXPECT_EQ(f.bytes(), "[BASE]\r\nName1=a\tb\r\nID=x y z   Hospital=evil\r\n");
}

} // namespace
} // namespace owl
