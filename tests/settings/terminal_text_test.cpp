/*
 * Checks how bytes that a terminal would act on are turned into visible escapes, and how many
 * bytes at the end of a text belong to an unfinished UTF-8 character.
 */
#include "settings/terminal_text.h"

#include <gtest/gtest.h>

namespace owl {
namespace {

TEST(TerminalText, ControlCharactersAndBrokenBytesAreShownNotObeyed)
{
    const struct {
        const char* name;
        // A std::string rather than a char pointer, because the DEL and NUL case gives its length
        // of 4: read as a plain literal it would end at the NUL.
        std::string text;
        bool multiLine;
        std::string shown;
    } cases[] = {
        {"plain and Japanese", "結果 R-1.OWL", false, "結果 R-1.OWL"},
        {"escape sequence", "a\x1b[2Jb", false, "a\\x1b[2Jb"},
        {"line break in a name", "a\nb\rc\td", false, "a\\nb\\rc\\td"},
        {"lines of a report", "a\n\tb\x07\n", true, "a\n\tb\\x07\n"},
        {"DEL and NUL", std::string("a\x7f\0b", 4), false, "a\\x7f\\x00b"},
        {"C1 control (CSI)",
         "a\xc2\x9b"
         "2J",
         false, "a\\xc2\\x9b2J"},
        {"not UTF-8 (CP932)", "\x8c\x8b\x89\xca", false, "\\x8c\\x8b\\x89\\xca"},
        {"no-break space stays",
         "a\xc2\xa0"
         "b",
         false,
         "a\xc2\xa0"
         "b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(terminalSafe(c.text, c.multiLine), c.shown) << c.name;
    }
}

TEST(TerminalText, AnIncompleteCharacterAtTheEndIsFound)
{
    // 0xe7 opens a three-byte character: alone it leaves 1 byte pending, with 0xb5 it leaves 2,
    // and with 0x90 it is whole.
    EXPECT_EQ(incompleteUtf8Tail("abc"), 0u);
    EXPECT_EQ(incompleteUtf8Tail("a\xe7"), 1u);
    EXPECT_EQ(incompleteUtf8Tail("a\xe7\xb5"), 2u);
    EXPECT_EQ(incompleteUtf8Tail("a\xe7\xb5\x90"), 0u); // 結, whole
    EXPECT_EQ(incompleteUtf8Tail("a\xff"), 0u);         // never a lead: escaped at once
}

} // namespace
} // namespace owl
