/*
 * Builds result file names from free text and a start time, makes names from elsewhere safe, and
 * reads the facts back out of such names. On the way out both texts are sanitised, cut to the
 * bytes that are left, joined with stamp and extension, and sanitised again as a whole. On the way
 * back the extension is checked first, then the fixed-width stamp, then an optional number behind
 * it. Writer and parser share the layout but no constant for the stamp, so a change to its format
 * must be made in both.
 */
#include "results/result_file_name.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace owl {

namespace {

// Counted in bytes, not characters: a kana or kanji usually takes three of them in UTF-8.
constexpr std::size_t kNameMax = 255;
constexpr std::string_view kExtension = ".OWL";

// Length of the valid UTF-8 sequence starting at text[i], or 0 when the bytes there are not one.
std::size_t utf8SequenceLength(std::string_view text, std::size_t i)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    unsigned minimum = 0;
    // Leads 0x80 to 0xC1 and 0xF5 upwards end in the last branch: they are continuation bytes,
    // overlong two-byte forms or values past 0x10FFFF.
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size()) {
        return 0;
    }
    // The shift leaves only the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four.
    unsigned code = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (next & 0x3F);
    }
    // minimum refuses overlong forms: E0 80 AF decodes to 0x2F, a slash, but three bytes may not
    // hold less than 0x800. Surrogates are refused as well.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

// Expects ASCII; the caller asks only about one-byte sequences.
bool forbiddenAscii(unsigned char c)
{
    return c < 0x20 || c == 0x7F || std::strchr("/\\<>:\"|?*", c) != nullptr;
}

// The longest prefix of a valid UTF-8 text of at most maxBytes bytes.
std::string_view cutUtf8(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes) {
        return text;
    }
    // text is longer than maxBytes here, so text[end] exists. With two three-byte characters and
    // maxBytes 4, end steps back from 4 to 3, where the second character starts, and only the
    // first is kept.
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

// Windows refuses these device names as a file's stem, whatever follows the first dot.
bool isWindowsDeviceName(std::string_view name)
{
    // Without a dot, find gives npos and the whole name is the stem. Trailing spaces and case are
    // dropped, so "con .txt" is judged as CON.
    std::string stem(name.substr(0, name.find('.')));
    while (!stem.empty() && (stem.back() == ' ')) {
        stem.pop_back();
    }
    std::transform(stem.begin(), stem.end(), stem.begin(),
                   [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); });
    static const std::array<std::string_view, 6> kNames = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    if (std::find(kNames.begin(), kNames.end(), stem) != kNames.end()) {
        return true;
    }
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '0' &&
           stem[3] <= '9';
}

} // namespace

// Puts one '_' for each bad byte, so the result has as many bytes as the input. Behind an invalid
// byte it moves on by one only, so a valid character that follows survives.
std::string sanitizeFileNamePart(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8SequenceLength(text, i);
        if (length == 0) {
            out += '_';
            ++i;
            continue;
        }
        // The dot test looks at text rather than out: in out the first dot of a run is already
        // '_', so the last one would see no neighbour and stay.
        const auto c = static_cast<unsigned char>(text[i]);
        if (length == 1 && forbiddenAscii(c)) {
            out += '_';
        } else if (c == '.' &&
                   ((i + 1 < text.size() && text[i + 1] == '.') || (i > 0 && text[i - 1] == '.'))) {
            out += '_'; // every dot of a run of dots
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

std::string resultFileName(std::string_view maskTopName, std::string_view id, const StartStamp& start)
{
    char stamp[48];
    // The widths are minimums, so the stamp's length is measured below rather than taken as 14.
    std::snprintf(stamp, sizeof stamp, "-%4i-%02i%02i%02i%02i", start.StartYear, start.StartMonth,
                  start.StartDay, start.StartHour, start.StartMinute);
    // Room is kept for a "-NNNN" number that a taken name may need.
    const std::size_t room = kNameMax - std::strlen(stamp) - kExtension.size() - 5;
    // Sanitising comes before cutting because cutUtf8 relies on valid UTF-8. With a 14-byte stamp
    // room is 255 - 14 - 4 - 5 = 232, and the ID gets what MaskTopName leaves: 200 bytes of it
    // leave 32.
    std::string top = sanitizeFileNamePart(maskTopName);
    std::string safeId = sanitizeFileNamePart(id);
    std::string_view topPart = cutUtf8(top, room);
    std::string_view idPart = cutUtf8(safeId, room - topPart.size());
    // Made safe once more as a whole: joining two texts can form a run of dots again ("a." + ".b").
    return safeResultFileName(std::string(topPart) + std::string(idPart) + stamp + std::string(kExtension));
}

std::string safeResultFileName(std::string_view name)
{
    std::string safe = sanitizeFileNamePart(name);
    // One '_' in front answers all these cases: it fills an empty name, covers a leading '.' or
    // '-', and turns the stem NUL into _NUL. A second pass then changes nothing.
    if (safe.empty() || safe.front() == '.' || safe.front() == '-' || isWindowsDeviceName(safe)) {
        safe.insert(safe.begin(), '_');
    }
    return safe;
}

namespace {

bool allDigits(std::string_view text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Expects digits only and does not check for overflow; the callers pass at most five digits.
int digitsValue(std::string_view text)
{
    int value = 0;
    for (const char c : text) {
        value = value * 10 + (c - '0');
    }
    return value;
}

// "-YYYY-MMDDhhmm" at the end of stem.
std::optional<ResultFileNameParts> parseStamped(std::string_view stem)
{
    // A dash, four year digits, a dash and eight digits make 14. A stem of just that length has no
    // subject and is refused.
    constexpr std::size_t kStamp = 14;
    if (stem.size() <= kStamp) {
        return std::nullopt;
    }
    const std::string_view stamp = stem.substr(stem.size() - kStamp);
    if (stamp[0] != '-' || stamp[5] != '-' || !allDigits(stamp.substr(1, 4)) || !allDigits(stamp.substr(6))) {
        return std::nullopt;
    }
    ResultFileNameParts parts;
    parts.subject = std::string(stem.substr(0, stem.size() - kStamp));
    parts.start.StartYear = static_cast<std::uint16_t>(digitsValue(stamp.substr(1, 4)));
    parts.start.StartMonth = static_cast<std::uint16_t>(digitsValue(stamp.substr(6, 2)));
    parts.start.StartDay = static_cast<std::uint16_t>(digitsValue(stamp.substr(8, 2)));
    parts.start.StartHour = static_cast<std::uint16_t>(digitsValue(stamp.substr(10, 2)));
    parts.start.StartMinute = static_cast<std::uint16_t>(digitsValue(stamp.substr(12, 2)));
    // Digits alone do not make a time: month 13 or hour 24 means that the name only looks stamped.
    const StartStamp& s = parts.start;
    if (s.StartMonth < 1 || s.StartMonth > 12 || s.StartDay < 1 || s.StartDay > 31 || s.StartHour > 23 ||
        s.StartMinute > 59) {
        return std::nullopt;
    }
    return parts;
}

} // namespace

std::optional<ResultFileNameParts> parseResultFileName(std::string_view name)
{
    if (name.size() <= kExtension.size()) {
        return std::nullopt;
    }
    std::string extension(name.substr(name.size() - kExtension.size()));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); });
    if (extension != kExtension) {
        return std::nullopt;
    }
    const std::string_view stem = name.substr(0, name.size() - kExtension.size());
    // The plain form is tried first, and number then keeps its default of 1.
    if (auto parts = parseStamped(stem)) {
        return parts;
    }
    // A dash and at most five digits make 6 bytes, which keeps digitsValue within int. Numbers 0
    // and 1 are refused below because numberedResultFileName never writes them.
    const std::size_t dash = stem.rfind('-');
    if (dash == std::string_view::npos || !allDigits(stem.substr(dash + 1)) || stem.size() - dash > 6) {
        return std::nullopt;
    }
    auto parts = parseStamped(stem.substr(0, dash));
    if (parts) {
        parts->number = digitsValue(stem.substr(dash + 1));
        if (parts->number < 2) {
            return std::nullopt;
        }
    }
    return parts;
}

std::string numberedResultFileName(const std::string& name, int n)
{
    if (n <= 1) {
        return name;
    }
    // The number goes before a final ".OWL"; a name without that ending gets it at the end, since
    // substr(dot) is then empty. "A.OWL" with 3 becomes "A-3.OWL".
    const std::size_t dot =
        name.size() >= kExtension.size() &&
                name.compare(name.size() - kExtension.size(), kExtension.size(), kExtension) == 0
            ? name.size() - kExtension.size()
            : name.size();
    return name.substr(0, dot) + "-" + std::to_string(n) + name.substr(dot);
}

} // namespace owl
