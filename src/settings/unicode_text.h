#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace owl {

// UTF-16 bytes (without a byte-order mark) -> UTF-8; nothing when the bytes are not UTF-16 (an odd
// count, a surrogate without its partner).
std::optional<std::string> utf16ToUtf8(std::string_view bytes, bool bigEndian);

// UTF-8 -> UTF-16 bytes without a byte-order mark; a byte that is not UTF-8 becomes U+FFFD.
std::string utf8ToUtf16(std::string_view utf8, bool bigEndian);

bool isValidUtf8(std::string_view text);

// The character of the UTF-8 text at i, moving i past it; nothing, moving i one byte on, when the
// bytes there are not UTF-8 (shortest form, no surrogates).
std::optional<char32_t> nextUtf8(std::string_view text, std::size_t& i);

} // namespace owl
