#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace owl {

// Text is UTF-8 in memory and CP932 (Windows Shift JIS) on disk. Conversions go through iconv.
struct Cp932Result {
    bool ok = true;           // false: some characters could not be converted
    std::string text;         // the converted text; each unconvertible character became a substitute
    std::size_t badCount = 0; // number of characters that could not be converted
};

// UTF-8 -> CP932. A character CP932 cannot hold (or an invalid UTF-8 byte) becomes '?', and ok is false.
Cp932Result utf8ToCp932(std::string_view utf8);

// CP932 -> UTF-8. An invalid byte sequence becomes U+FFFD, and ok is false.
Cp932Result cp932ToUtf8(std::string_view cp932);

// True when every character of the UTF-8 text has a CP932 form.
bool isCp932Encodable(std::string_view utf8);

// Byte length of the text's CP932 form (unconvertible characters count as one byte, like '?').
std::size_t cp932Length(std::string_view utf8);

// The longest leading part of the UTF-8 text whose CP932 form has at most maxBytes bytes.
// Never cuts a character (a two-byte CP932 character or a multi-byte UTF-8 sequence) in half.
std::string cutToCp932Bytes(std::string_view utf8, std::size_t maxBytes);

// The longest leading part of CP932 bytes of at most maxBytes bytes that ends on a character boundary.
std::string_view cutCp932Bytes(std::string_view cp932, std::size_t maxBytes);

// True for a CP932 lead byte (the first byte of a two-byte character).
constexpr bool isCp932LeadByte(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

} // namespace owl
