#include "terminal_stream.h"

#include <gtest/gtest.h>

#include <sstream>

namespace owltool {
namespace {

TEST(TerminalSafeBuffer, EscapesAsItGoesAndKeepsACharacterCutBetweenWrites)
{
    std::ostringstream sink;
    {
        TerminalSafeBuffer buffer(sink);
        std::ostream out(&buffer);
        out << "file: \x1b]0;owned\x07" << '\n' << "\xe7\xb5";
        out.flush();
        out << "\x90\xe6\x9e\x9c\n";
        out << "\xe7"; // cut short by the end of the output: shown as the byte it is
    }
    EXPECT_EQ(sink.str(), "file: \\x1b]0;owned\\x07\n結果\n\\xe7");
}

} // namespace
} // namespace owltool
