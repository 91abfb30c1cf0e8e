#pragma once

#include <string>
#include <string_view>

namespace owl {

// Text made safe to print on a terminal: every control character (C0, DEL and the C1 range of
// UTF-8) and every byte that is not valid UTF-8 becomes a visible escape ("\n", "\t", "\x1b",
// "\xff"), so a file name cannot move the cursor, recolour the screen or hide what follows.
// multiLine keeps '\n' and '\t' themselves, for text of many lines and columns.
std::string terminalSafe(std::string_view text, bool multiLine = false);

// Of the bytes at the end of text, how many begin a UTF-8 sequence that is not complete yet (0 when
// none): a stream that escapes as it goes holds them back until the rest arrives.
std::size_t incompleteUtf8Tail(std::string_view text);

} // namespace owl
