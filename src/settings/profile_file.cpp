/*
 * Holds a settings file as a list of lines and answers reads and writes against that list. load()
 * takes bytes from readFileSafely, and setBytes() picks the encoding, splits the text and has
 * classify() mark each line as section, key or other. Lookups go through find(), which compares
 * folded names, so names are folded with the same encoding flag on both sides. Lines stay in the
 * file's own byte form (CP932, or UTF-8 after a byte-order mark), and encode() and decode()
 * convert at the edges. bytes() joins the lines again for save(), which refuses while the content
 * counts as unreadable.
 */
#include "settings/profile_file.h"

#include "settings/cp932.h"
#include "settings/file_read.h"
#include "settings/unicode_text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace owl {
namespace {

// The line feed is missing here because setBytes() splits at it, so a line's text never holds one
// from the file.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Returns a view into the caller's buffer, which must outlive it. Trimming from the back cannot
// cut a two-byte character in half: CP932 trail bytes start at 0x40, above every blank tested
// here.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Settings files are a few kilobytes; anything far larger is not one and is not read into memory.
constexpr std::size_t kMaxFileSize = 16 * 1024 * 1024;

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

// Control characters other than the line ends, tabs, form feeds and the end-of-file mark some
// Windows editors leave. A byte below 0x20 is never part of a CP932 or UTF-8 character.
bool isControl(unsigned char c)
{
    return (c < 0x20 && c != '\t' && c != '\r' && c != '\n' && c != '\v' && c != '\f' && c != 0x1A) ||
           c == 0x7F;
}

// A NUL byte, or control characters in more than a stray few places, mean the file is not text.
bool isText(std::string_view bytes)
{
    // The allowance is 8 or one byte in a hundred, whichever is larger: a 500-byte file may hold 8
    // control characters, a 5000-byte file 50.
    std::size_t controls = 0;
    for (const char ch : bytes) {
        if (ch == '\0')
            return false;
        controls += isControl(static_cast<unsigned char>(ch)) ? 1 : 0;
    }
    return controls <= std::max<std::size_t>(8, bytes.size() / 100);
}

// Stricter than isText(): a single control character is enough, which is how one line gets listed
// as bad in a file that is still accepted as text.
bool hasControl(std::string_view bytes)
{
    return std::any_of(bytes.begin(), bytes.end(),
                       [](char c) { return isControl(static_cast<unsigned char>(c)); });
}

// Lower-cases the ASCII letters of CP932 bytes; the second byte of a two-byte character is left
// alone, since it may look like an ASCII letter. In UTF-8 no ASCII byte is part of another character.
std::string foldName(std::string_view bytes, bool utf8)
{
    std::string out(bytes);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        // For example, 0x83 0x41 is one katakana character whose second byte equals 'A'; folding
        // that byte to 0x61 would turn it into another character and make different names compare
        // equal.
        if (!utf8 && isCp932LeadByte(c)) {
            ++i;
            continue;
        }
        if (c >= 'A' && c <= 'Z')
            out[i] = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Position of the first c in CP932 bytes that is a character of its own, not a trail byte.
std::size_t findCp932(std::string_view cp932, char c, bool utf8)
{
    for (std::size_t i = 0; i < cp932.size(); ++i) {
        // The bytes 0x83 0x5D form one character whose second byte equals ']'. Without the skip, a
        // section name holding it would end in the middle of that character.
        if (!utf8 && isCp932LeadByte(static_cast<unsigned char>(cp932[i]))) {
            ++i;
            continue;
        }
        if (cp932[i] == c)
            return i;
    }
    return std::string_view::npos;
}

// Line breaks inside a value would start new lines, and so new keys or sections, in the file; other
// control characters (a tab pasted into a name) have no place in a value either.
std::string singleLine(std::string_view value)
{
    std::string out(value);
    // Each character is replaced one for one, so "a\r\nb" becomes "a  b" with two spaces. The cast
    // matters where char is signed: bytes from 0x80 up would be negative and pass for control
    // characters.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return out;
}

} // namespace

ProfileFile::ProfileFile(std::string path) : m_path(std::move(path)) {}

// Derives kind, name and valueStart from line.text alone, so it has to run again after each change
// to the text. It reads m_utf8, which must be set beforehand.
void ProfileFile::classify(Line& line) const
{
    const bool utf8 = m_utf8;
    line.kind = LineKind::Other;
    line.name.clear();
    line.valueStart = 0;
    const std::string_view text = trim(line.text);
    if (text.empty() || text.front() == ';' || text.front() == '#')
        return;
    if (text.front() == '[') {
        std::string_view inner = text.substr(1);
        // Text after the closing bracket is ignored, and a missing bracket is tolerated: "[ABC"
        // still opens section "abc".
        const auto close = findCp932(inner, ']', utf8);
        if (close != std::string_view::npos)
            inner = inner.substr(0, close);
        line.kind = LineKind::Section;
        line.name = foldName(trim(inner), utf8);
        return;
    }
    const auto eq = line.text.find('='); // '=' is never the second byte of a CP932 character
    if (eq == std::string::npos)
        return;
    const std::string_view key = trim(std::string_view(line.text).substr(0, eq));
    // A line such as "=5" stays Other, so no key ever has an empty name. hasSection() and keys()
    // rely on this when they call find() with an empty key.
    if (key.empty())
        return;
    line.kind = LineKind::Key;
    line.name = foldName(key, utf8);
    // For "Name = abc" the '=' is at offset 5 and valueStart becomes 7. For "Name=" it equals the
    // text's length, which substr() still accepts and turns into an empty value.
    std::size_t start = eq + 1;
    while (start < line.text.size() && isBlank(line.text[start]))
        ++start;
    line.valueStart = start;
}

WriteResult ProfileFile::load()
{
    m_lines.clear();
    m_malformed.clear();
    m_modified = false;
    m_existed = false;
    m_loadReason.clear();
    m_unreadable = false;
    m_raw.clear();
    m_badLines.clear();
    m_encoding = Encoding::Cp932;
    m_utf8 = false;
    FileRead read = readFileSafely(m_path, kMaxFileSize);
    if (read.failure == ReadFailure::Missing)
        return {};
    if (!read) {
        m_loadReason = read.japaneseReason();
        return WriteResult::failure(read.error, "cannot read " + m_path + ": " + read.reason());
    }
    const std::string content = std::move(read.bytes);
    m_existed = true;
    setBytes(content);
    // setBytes() marks the profile as modified, so the flag is cleared after it: what was just
    // read equals what is on disk.
    m_modified = false;
    return {};
}

WriteResult ProfileFile::save(const AtomicFileHooks* hooks) const
{
    // Checked before the read-only case, so an unreadable file gives an error even when it is also
    // read-only.
    if (m_unreadable)
        return WriteResult::failure(EILSEQ, m_path + " is not a text file; it is not overwritten");
    if (readOnly())
        return {};
    return writeFileAtomically(m_path, bytes(), CommitMode::Replace, hooks);
}

bool ProfileFile::readOnly() const
{
    return isReadOnlyFile(m_path);
}

// Does nothing unless the profile is unreadable. Tries ".bak", then ".bak2" up to ".bak99", and
// keeps the unreadable state when no rename succeeds.
WriteResult ProfileFile::setAsideUnreadable(std::string* backupPath)
{
    if (!m_unreadable)
        return {};
    // Moving a link aside and writing a file in its place would replace the link all the same.
    struct stat self {};
    if (::lstat(m_path.c_str(), &self) == 0 && S_ISLNK(self.st_mode))
        return WriteResult::failure(ELOOP, "not replacing the symbolic link " + m_path);
    for (int n = 1; n < 100; ++n) {
        const std::string candidate = m_path + ".bak" + (n == 1 ? std::string() : std::to_string(n));
        struct stat st {};
        // rename() would replace an existing file, so a name is taken only when lstat() reports
        // that nothing is there. lstat() also sees a link to nothing, and any other error counts
        // as occupied.
        if (::lstat(candidate.c_str(), &st) == 0 || errno != ENOENT)
            continue;
        // Renamed, not copied: the bytes (or a link) move as they are and nothing is read through it.
        if (::rename(m_path.c_str(), candidate.c_str()) != 0) {
            // Saved first, because building the message may change errno.
            const int error = errno;
            return WriteResult::failure(error, "cannot rename " + m_path + ": " + std::strerror(error));
        }
        if (backupPath)
            *backupPath = candidate;
        m_unreadable = false;
        m_raw.clear();
        m_modified = true;
        return {};
    }
    return WriteResult::failure(EEXIST, "no free name for a copy of " + m_path);
}

std::string ProfileFile::bytes() const
{
    // An unreadable file gives back its original bytes untouched, until a write has added lines to
    // the empty list.
    if (m_unreadable && m_lines.empty())
        return m_raw;
    std::string text;
    for (const Line& line : m_lines) {
        text += line.text;
        text += line.ending;
    }
    switch (m_encoding) {
    case Encoding::Cp932:
        return text;
    case Encoding::Utf8:
        return std::string(kUtf8Bom) + text;
    case Encoding::Utf16LE:
        return std::string(kUtf16LeBom) + utf8ToUtf16(text, false);
    case Encoding::Utf16BE:
        return std::string(kUtf16BeBom) + utf8ToUtf16(text, true);
    }
    return text;
}

// Replaces all content. Lines and their endings are stored apart but cover the decoded text
// without gaps, so joining them in order gives the same text again.
void ProfileFile::setBytes(std::string_view bytes)
{
    m_lines.clear();
    m_badLines.clear();
    m_raw.clear();
    m_unreadable = false;
    m_formless = false;
    // A byte-order mark says how an editor saved the file; without one it is CP932.
    std::string decoded;
    std::string_view text = bytes;
    if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        m_encoding = Encoding::Utf8;
        text.remove_prefix(kUtf8Bom.size());
    } else if (bytes.substr(0, 2) == kUtf16LeBom || bytes.substr(0, 2) == kUtf16BeBom) {
        m_encoding = bytes.substr(0, 2) == kUtf16LeBom ? Encoding::Utf16LE : Encoding::Utf16BE;
        // Decoded to UTF-8 before the text check, since plain ASCII in UTF-16 has a zero byte in
        // every character and would fail isText(). The result is kept in a variable outside this
        // branch because text is only a view of it.
        const auto utf8 = utf16ToUtf8(bytes.substr(2), m_encoding == Encoding::Utf16BE);
        m_unreadable = !utf8;
        decoded = utf8.value_or(std::string());
        text = decoded;
    } else {
        m_encoding = Encoding::Cp932;
    }
    // Must come before the loop below, where classify() and the validity check depend on it.
    m_utf8 = m_encoding != Encoding::Cp932;
    m_modified = true;
    if (m_unreadable || !isText(text)) {
        m_unreadable = true;
        m_raw = std::string(bytes);
        return;
    }
    const std::string_view cp932 = text;
    std::size_t pos = 0;
    while (pos < cp932.size()) {
        const auto nl = cp932.find('\n', pos);
        Line line;
        if (nl == std::string_view::npos) {
            line.text = std::string(cp932.substr(pos));
            pos = cp932.size();
        } else {
            std::size_t end = nl;
            // The test against pos keeps an empty line from looking at a byte before its own
            // start. For "a=1\r\n" the line feed is at 4 and end becomes 3, giving the text "a=1"
            // and a two-byte ending.
            if (end > pos && cp932[end - 1] == '\r')
                --end;
            line.text = std::string(cp932.substr(pos, end - pos));
            line.ending = std::string(cp932.substr(end, nl + 1 - end));
            pos = nl + 1;
        }
        classify(line);
        const bool valid =
            (m_utf8 ? isValidUtf8(line.text) : cp932ToUtf8(line.text).ok) && !hasControl(line.text);
        m_lines.push_back(std::move(line));
        // The line is already in the list, so the list's size is its number counted from 1.
        if (!valid)
            m_badLines.push_back(m_lines.size());
    }
    const bool hasSection = std::any_of(m_lines.begin(), m_lines.end(),
                                        [](const Line& l) { return l.kind == LineKind::Section; });
    // An empty file, or one with just blank lines and ';' comments, has no content in this sense
    // and stays a usable empty profile. A '#' line does count as content.
    const bool hasContent = std::any_of(m_lines.begin(), m_lines.end(), [](const Line& l) {
        const auto first = l.text.find_first_not_of(" \t");
        return first != std::string::npos && l.text[first] != ';';
    });
    if (!hasSection && hasContent) {
        m_lines.clear();
        m_badLines.clear();
        m_unreadable = true;
        m_formless = true;
        m_raw = std::string(bytes);
    }
}

// Stops at the first section of that name even when the key is not in it; a later section with the
// same name is not searched. The result holds indexes into m_lines, so inserting a line makes it
// stale.
std::optional<ProfileFile::Location> ProfileFile::find(std::string_view section, std::string_view key) const
{
    const std::string foldedSection = foldName(encode(section).text, m_utf8);
    const std::string foldedKey = foldName(encode(key).text, m_utf8);
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind != LineKind::Section || m_lines[i].name != foldedSection)
            continue;
        Location where;
        where.sectionLine = i;
        std::size_t j = i + 1;
        for (; j < m_lines.size() && m_lines[j].kind != LineKind::Section; ++j)
            if (!where.keyLine && m_lines[j].kind == LineKind::Key && m_lines[j].name == foldedKey)
                where.keyLine = j;
        where.endLine = j;
        return where;
    }
    return std::nullopt;
}

// A key written as "Key=" gives an empty string, which callers can tell from a missing key.
std::optional<std::string> ProfileFile::value(std::string_view section, std::string_view key) const
{
    const auto where = find(section, key);
    if (!where || !where->keyLine)
        return std::nullopt;
    const Line& line = m_lines[*where->keyLine];
    return decode(section, key, trim(std::string_view(line.text).substr(line.valueStart)));
}

std::string ProfileFile::readString(std::string_view section, std::string_view key, std::string_view def,
                                    std::size_t maxBytes) const
{
    const auto where = find(section, key);
    if (!where || !where->keyLine)
        return std::string(def);
    const Line& line = m_lines[*where->keyLine];
    // A tab inside a hand-edited value reads as the space it would be written as.
    return cutToCp932Bytes(
        singleLine(decode(section, key, trim(std::string_view(line.text).substr(line.valueStart)))),
        maxBytes);
}

std::int64_t ProfileFile::readInt(std::string_view section, std::string_view key, std::int64_t def,
                                  std::int64_t min, std::int64_t max) const
{
    const auto where = find(section, key);
    if (!where || !where->keyLine)
        return def;
    const Line& line = m_lines[*where->keyLine];
    const std::string_view raw = trim(std::string_view(line.text).substr(line.valueStart));
    if (raw.empty())
        return def; // "Key=" is taken as a key without a value
    std::size_t pos = 0;
    bool negative = false;
    if (raw[pos] == '+' || raw[pos] == '-')
        negative = raw[pos++] == '-';
    const std::size_t digitsStart = pos;
    // Saturate far beyond any field's range; such a number is then out of range below.
    constexpr std::int64_t kCap = std::int64_t{1} << 40;
    std::int64_t magnitude = 0;
    while (pos < raw.size() && raw[pos] >= '0' && raw[pos] <= '9') {
        // Capping at each step keeps the product near 1.1e13 at most, far inside 64 bits, however
        // many digits the file holds.
        magnitude = std::min(kCap, magnitude * 10 + (raw[pos] - '0'));
        ++pos;
    }
    // A lone sign or a value such as "abc" ends here. For "12abc" the loop stops at position 2
    // with 12, which is returned but noted as malformed.
    if (pos == digitsStart) {
        noteMalformed(section, key);
        return def;
    }
    const std::int64_t number = negative ? -magnitude : magnitude;
    if (number < min || number > max) {
        noteMalformed(section, key);
        return def;
    }
    if (pos != raw.size())
        noteMalformed(section, key); // trailing text: the leading number stands
    return number;
}

std::vector<std::string> ProfileFile::keys(std::string_view section) const
{
    std::vector<std::string> out;
    // The empty key matches no line, so this call just finds the section's bounds.
    const auto where = find(section, "");
    if (!where)
        return out;
    std::vector<std::string> seen;
    for (std::size_t i = where->sectionLine + 1; i < where->endLine; ++i) {
        const Line& line = m_lines[i];
        if (line.kind != LineKind::Key)
            continue;
        bool duplicate = false;
        // Compares folded names, so "Name" and "NAME" count as one key, listed in the spelling
        // that comes first.
        for (const auto& s : seen)
            duplicate = duplicate || s == line.name;
        if (duplicate)
            continue;
        seen.push_back(line.name);
        const auto eq = line.text.find('=');
        // Passing an empty key keeps decode() from recording a key name that is not valid CP932 as
        // a malformed value.
        out.push_back(decode({}, {}, trim(std::string_view(line.text).substr(0, eq))));
    }
    return out;
}

bool ProfileFile::hasSection(std::string_view section) const
{
    return find(section, "").has_value();
}

// New lines take the first ending found in the file, so a file with "\n" endings keeps that style;
// without one, the Windows ending is used.
std::string ProfileFile::defaultEnding() const
{
    for (const Line& line : m_lines)
        if (!line.ending.empty())
            return line.ending;
    return "\r\n";
}

bool ProfileFile::writeString(std::string_view section, std::string_view key, std::string_view value)
{
    const Cp932Result encoded = encode(singleLine(value));
    const std::string& bytesValue = encoded.text;
    const auto where = find(section, key);
    if (where && where->keyLine) {
        Line& line = m_lines[*where->keyLine];
        const auto eq = line.text.find('=');
        // The key keeps its spelling from the file, but blanks around it and after '=' go: "Name =
        // 1" becomes "Name=1". Storing the same value again can thus still count as a change.
        std::string text = std::string(trim(std::string_view(line.text).substr(0, eq))) + "=" + bytesValue;
        if (text != line.text) {
            line.text = std::move(text);
            // The old valueStart no longer fits: in the example above it was 7, while the new text
            // is 6 long, and substr() would throw at the next read.
            classify(line);
            m_modified = true;
        }
        return encoded.ok;
    }
    const std::string ending = defaultEnding();
    Line newLine;
    newLine.text = encode(key).text + "=" + bytesValue;
    newLine.ending = ending;
    classify(newLine);
    if (where) {
        // After the section's last non-blank line, so that blank lines before the next section stay there.
        std::size_t after = where->sectionLine;
        // With the header at 0, keys at 1 and 2, a blank line at 3 and the next section at 4,
        // after ends as 2 and the new line goes in at 3. In a section without entries it stays on
        // the header.
        for (std::size_t i = where->sectionLine + 1; i < where->endLine; ++i)
            if (!trim(m_lines[i].text).empty())
                after = i;
        // A last line without an ending would otherwise run into the new one, as in "a=1b=2".
        if (m_lines[after].ending.empty())
            m_lines[after].ending = ending;
        m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(after + 1), std::move(newLine));
    } else {
        if (!m_lines.empty() && m_lines.back().ending.empty())
            m_lines.back().ending = ending;
        Line header;
        header.text = "[" + encode(section).text + "]";
        header.ending = ending;
        classify(header);
        m_lines.push_back(std::move(header));
        m_lines.push_back(std::move(newLine));
    }
    m_modified = true;
    return encoded.ok;
}

// Digits and a minus sign exist in every supported encoding, so the result of writeString()
// carries no news here.
void ProfileFile::writeInt(std::string_view section, std::string_view key, std::int64_t value)
{
    writeString(section, key, std::to_string(value));
}

Cp932Result ProfileFile::encode(std::string_view utf8) const
{
    if (!m_utf8)
        return utf8ToCp932(utf8);
    // UTF-8 holds every character.
    Cp932Result result;
    result.text = std::string(utf8);
    return result;
}

std::string ProfileFile::decode(std::string_view section, std::string_view key, std::string_view raw) const
{
    if (m_utf8)
        return std::string(raw);
    Cp932Result decoded = cp932ToUtf8(raw);
    if (!decoded.ok && !key.empty())
        noteMalformed(section, key);
    return std::move(decoded.text);
}

// Works from const readers because the list is mutable. Reading the same bad key repeatedly adds
// one entry, but names are compared exactly, so another spelling of the key gets its own.
void ProfileFile::noteMalformed(std::string_view section, std::string_view key) const
{
    KeyRef ref{std::string(section), std::string(key)};
    for (const auto& k : m_malformed)
        if (k == ref)
            return;
    m_malformed.push_back(std::move(ref));
}

} // namespace owl
