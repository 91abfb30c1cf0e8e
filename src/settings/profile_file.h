#pragma once

#include "settings/atomic_file.h"
#include "settings/cp932.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace owl {

// A sectioned key file ("[SECTION]" lines followed by "key=value" lines) with the semantics of the
// Windows profile functions: section and key names are case-insensitive, the first match wins,
// blanks around names and values are trimmed, and a missing file, section or key gives the default.
// The file is CP932 on disk; names and values are UTF-8 here. Writing updates a key where it stands,
// appends a new key at the end of its section and a new section at the end of the file; every other
// line (comments, unknown keys, blank lines, line endings) is kept byte for byte. save() replaces the
// file atomically, so a failed save leaves the old file as it was.
//
// A file that starts with a byte-order mark (an editor saved it so) is read and written in that
// encoding: UTF-8, or UTF-16 little- or big-endian as Windows writes "Unicode" profile files.
//
// A file that is not text (a NUL byte, control characters all over it, UTF-16 that does not decode)
// reads as empty and is never overwritten: unreadable() says so and save() refuses until
// setAsideUnreadable() has moved it out of the way. Lines with bytes that are not valid in the file's
// encoding, or with a stray control character, are kept as they are and listed by badLines().
//
// Integers are decimal with an optional sign. A value without leading digits reads as the default;
// a value with trailing text ("12abc") reads as its leading number (12); a number outside the range
// asked for reads as the default. All three record the key in malformedKeys().
class ProfileFile {
public:
    struct KeyRef {
        std::string section;
        std::string key;
        bool operator==(const KeyRef&) const = default;
    };

    ProfileFile() = default;
    explicit ProfileFile(std::string path);

    // Reads the file at path(). A missing file is not an error: the profile is then empty.
    // Any other failure (unreadable file, a folder, a pipe or device, a link to another user's file, a
    // file over 16 MiB) is reported, never waited on, and leaves the profile empty.
    WriteResult load();
    // Why the last load failed, in Japanese for the examiner; empty when it did not.
    const std::string& loadFailureText() const { return m_loadReason; }
    // Writes the profile to path() atomically (temporary file, fsync, rename). A read-only file
    // (isReadOnlyFile) is kept as it is: nothing is written and the result is ok, since the examiner
    // is told at start that changes to it are not kept (see readOnly()).
    WriteResult save(const AtomicFileHooks* hooks = nullptr) const;
    // The file on disk is read-only: save() keeps it as it is.
    bool readOnly() const;

    const std::string& path() const { return m_path; }
    void setPath(std::string path) { m_path = std::move(path); }
    bool existed() const { return m_existed; } // the last load found a file
    bool modified() const { return m_modified; }

    enum class Encoding { Cp932, Utf8, Utf16LE, Utf16BE };

    // The whole profile as the bytes on disk, and from them (used by load and save; tests feed text).
    std::string bytes() const;
    void setBytes(std::string_view bytes);

    Encoding encoding() const { return m_encoding; }
    // The file is not text: nothing was read from it, and save() refuses.
    bool unreadable() const { return m_unreadable; }
    // Unreadable although text: no line of it is a section, so nothing in it can be a setting (a
    // file of a few stray bytes, say). It is set aside like any other unreadable file.
    bool formless() const { return m_formless; }
    // Lines (numbered from 1) with bytes that are not valid in the file's encoding or control characters.
    const std::vector<std::size_t>& badLines() const { return m_badLines; }
    // Renames an unreadable file to a free name beside it ("NAME.bak", "NAME.bak2", ...), so that the
    // next save writes a fresh file and the old bytes stay for whoever wants them. backupPath gets
    // the new name.
    WriteResult setAsideUnreadable(std::string* backupPath = nullptr);

    // Raw value (trimmed, UTF-8), or nothing when the section or key is missing.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    // Text value cut to maxBytes CP932 bytes on a character boundary; the default when missing. Control
    // characters (a tab inside the value) read as spaces, as writeString would store them.
    std::string readString(std::string_view section, std::string_view key, std::string_view def,
                           std::size_t maxBytes = 65535) const;
    // Integer value in [min, max]; the default when missing or malformed (see the class comment).
    std::int64_t readInt(std::string_view section, std::string_view key, std::int64_t def,
                         std::int64_t min = INT32_MIN, std::int64_t max = INT32_MAX) const;

    // The keys of a section, in file order (the first section of that name), without duplicates.
    std::vector<std::string> keys(std::string_view section) const;
    bool hasSection(std::string_view section) const;

    // Sets a value; control characters (line breaks, tabs) are written as spaces. Returns false, and
    // writes the text with '?' for each such character, when the text cannot be encoded in CP932.
    bool writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInt(std::string_view section, std::string_view key, std::int64_t value);

    // Keys whose integer value was malformed or out of range, or whose text was not CP932, when read.
    const std::vector<KeyRef>& malformedKeys() const { return m_malformed; }
    void clearMalformedKeys() { m_malformed.clear(); }

private:
    enum class LineKind { Other, Section, Key };
    struct Line {
        std::string text;   // CP932 bytes without the line ending
        std::string ending; // "\r\n", "\n" or "" (last line without an ending)
        LineKind kind = LineKind::Other;
        std::string name;           // section or key name, trimmed and folded to lower case
        std::size_t valueStart = 0; // Key: offset of the value in text, after '=' and blanks
    };
    void classify(Line& line) const;
    Cp932Result encode(std::string_view utf8) const;
    // Decodes a value; bytes that are not CP932 become U+FFFD and mark the key as malformed.
    std::string decode(std::string_view section, std::string_view key, std::string_view raw) const;
    struct Location {
        std::size_t sectionLine = 0; // index of the "[SECTION]" line
        std::size_t endLine = 0;     // index one past the section's last line
        std::optional<std::size_t> keyLine;
    };

    std::optional<Location> find(std::string_view section, std::string_view key) const;
    std::string defaultEnding() const;
    void noteMalformed(std::string_view section, std::string_view key) const;

    std::string m_path;
    std::vector<Line> m_lines;
    bool m_existed = false;
    bool m_modified = false;
    bool m_utf8 = false; // the lines hold UTF-8 (the file began with a byte-order mark)
    Encoding m_encoding = Encoding::Cp932;
    bool m_unreadable = false;
    bool m_formless = false;
    std::string m_raw; // the bytes of an unreadable file
    std::vector<std::size_t> m_badLines;
    std::string m_loadReason;
    mutable std::vector<KeyRef> m_malformed;
};

} // namespace owl
