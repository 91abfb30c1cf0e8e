/*
 * Decides which folder the program works in and, when that is a per-user one, brings it up to date
 * from the installed copy. The choice comes first and at most makes an empty folder; its result
 * then goes to the filling step, which returns at once unless the result is marked per-user. One
 * result object passes through both steps and gathers copied files, failures and the notice. A
 * file that cannot be copied is recorded there and the walk goes on with the next one.
 */
#include "settings/user_program_folder.h"

#include "settings/atomic_file.h"
#include "settings/file_read.h"

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

namespace owl {

namespace fs = std::filesystem;

namespace {

std::string trimmedRoot(std::string root)
{
    // The size test keeps a lone "/" from shrinking to an empty string: "/opt/x//" becomes
    // "/opt/x", while "/" stays "/".
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root;
}

// Files of the installed folder (settings, sounds, the manual) are far below this.
constexpr std::size_t kInstalledFileMaxBytes = std::size_t{64} << 20;

bool readWhole(const fs::path& path, std::string& bytes)
{
    FileRead read = readFileSafely(path.string(), kInstalledFileMaxBytes);
    if (!read)
        return false;
    // Assigned only after a successful read, so on false the caller's string keeps what it held.
    bytes = std::move(read.bytes);
    return true;
}

// Resolves symlinks and dot segments so that two spellings of one folder compare equal.
// weakly_canonical also accepts a path whose last parts do not exist; on an error the path is
// compared as written.
std::string canonicalOrSelf(const fs::path& path)
{
    std::error_code ec;
    const fs::path c = fs::weakly_canonical(path, ec);
    return trimmedRoot(ec ? path.string() : c.string());
}

class FolderFiller {
public:
    FolderFiller(const fs::path& from, const fs::path& to, UserProgramFolder& result)
        : m_from(from), m_to(to), m_result(result)
    {
    }

    void makeFolder(const fs::path& relative)
    {
        std::error_code ec;
        fs::create_directories(m_to / relative, ec);
        if (ec)
            m_result.failed.push_back((m_to / relative).string() + ": " + ec.message());
    }

    // Copies every regular file below relative; refresh replaces files whose bytes differ.
    void copyTree(const fs::path& relative, bool refresh)
    {
        std::error_code ec;
        // An absent source folder is skipped without an entry in failed.
        if (!fs::is_directory(m_from / relative, ec))
            return;
        makeFolder(relative);
        // A failed open or step sets ec and ends the loop; the check after it records one failure
        // for the whole tree. Files copied before that point stay.
        for (fs::recursive_directory_iterator it(m_from / relative, ec), end; !ec && it != end;
             it.increment(ec)) {
            const fs::path rel = fs::relative(it->path(), m_from, ec);
            if (ec)
                break;
            if (it->is_directory(ec)) {
                makeFolder(rel);
            } else if (it->is_regular_file(ec)) {
                copyFile(rel, refresh);
            }
        }
        if (ec)
            m_result.failed.push_back((m_from / relative).string() + ": " + ec.message());
    }

    void copyFile(const fs::path& rel, bool refresh)
    {
        const fs::path target = m_to / rel;
        std::error_code ec;
        // symlink_status looks at the link itself, so a link whose target is gone still counts as
        // existing and is left alone when refresh is false.
        const bool exists = fs::exists(fs::symlink_status(target, ec));
        if (exists && !refresh)
            return;
        std::string bytes;
        if (!readWhole(m_from / rel, bytes)) {
            m_result.failed.push_back((m_from / rel).string() + ": 読み込めません");
            return;
        }
        // Equal bytes mean no write and no entry in copied. A target that cannot be read is
        // treated as different.
        if (exists) {
            std::string current;
            if (readWhole(target, current) && current == bytes)
                return;
        }
        // Each step below runs only if the one before it succeeded, so r ends up holding the first
        // error.
        AtomicFile out(target.string(), exists ? CommitMode::Replace : CommitMode::NoReplace);
        WriteResult r = out.open();
        if (r)
            r = out.write(bytes);
        if (r)
            r = out.commit();
        if (!r) {
            // Another copy of the program may have made the file in the meantime: that is fine.
            if (r.error != EEXIST)
                m_result.failed.push_back(target.string() + ": " + r.message);
            return;
        }
        m_result.copied.push_back(rel.string());
    }

private:
    fs::path m_from;
    fs::path m_to;
    UserProgramFolder& m_result;
};

} // namespace

// Both pointers are tested before their first character is read, and an empty string fails the '/'
// test on its terminator. With no XDG_DATA_HOME and HOME "/home/u/", the result is
// "/home/u/.local/share/owlwatch".
std::string perUserProgramFolder(const char* xdgDataHome, const char* home)
{
    // The XDG rule: a relative XDG_DATA_HOME is invalid and ignored.
    if (xdgDataHome && xdgDataHome[0] == '/')
        return trimmedRoot(std::string(xdgDataHome)) + "/owlwatch";
    if (home && home[0] == '/')
        return trimmedRoot(std::string(home)) + "/.local/share/owlwatch";
    return {};
}

bool needsPerUserFolder(const std::string& root)
{
    const fs::path base(root);
    std::string marker;
    if (readWhole(base / kInstalledMarker, marker)) {
        // A marker written with a text editor or echo ends in a newline, which would otherwise
        // become part of the path and break the comparison.
        while (!marker.empty() && (marker.back() == '\n' || marker.back() == '\r' || marker.back() == ' '))
            marker.pop_back();
        // A copy of the installed folder taken elsewhere is a portable folder.
        if (!marker.empty() && canonicalOrSelf(marker) == canonicalOrSelf(base))
            return true;
    }
    std::error_code ec;
    const fs::path cond = base / "COND";
    const fs::path probe = fs::is_directory(cond, ec) ? cond : base;
    return ::access(probe.c_str(), W_OK) != 0;
}

UserProgramFolder chooseUserProgramFolder(const std::string& installedRoot, const std::string& perUserRoot)
{
    UserProgramFolder result;
    // Starting from the installed folder means that each early return below leaves root there and
    // perUser false.
    result.root = trimmedRoot(installedRoot);
    if (!needsPerUserFolder(result.root))
        return result;

    const std::string target = trimmedRoot(
        perUserRoot.empty() ? perUserProgramFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"))
                            : perUserRoot);
    if (target.empty()) {
        result.failed.push_back("HOME: 利用者のフォルダーがわかりません");
        result.notice = "利用者ごとのフォルダーを作れないため、" + result.root + " を使います";
        return result;
    }
    std::error_code ec;
    // Has to be read before create_directories, after which the folder exists either way; created
    // and the permission change both depend on it.
    const bool existed = fs::is_directory(target, ec);
    fs::create_directories(target, ec);
    if (ec || !fs::is_directory(target, ec)) {
        result.failed.push_back(target + ": " +
                                (ec ? ec.message() : std::string("フォルダーではありません")));
        result.notice = "利用者ごとのフォルダーを作れないため、" + result.root + " を使います";
        return result;
    }
    // Only a folder made just now gets its mode set; one that was already there keeps the mode it
    // has.
    if (!existed) {
        // Result files and subject details are the user's own.
        fs::permissions(target, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    result.root = target;
    result.perUser = true;
    result.created = !existed;
    return result;
}

void fillUserProgramFolder(UserProgramFolder& chosen, const std::string& installedRoot)
{
    if (!chosen.perUser)
        return;
    FolderFiller filler(trimmedRoot(installedRoot), chosen.root, chosen);
    // The later COND pass walks through DEFAULT again, but with refresh off, so it leaves the
    // files refreshed here as they are.
    filler.copyTree("COND/DEFAULT", true);
    filler.copyTree("HELP", true);
    filler.copyTree("COND", false);
    // Making a folder that already exists is not an error, so these calls can run on every start.
    // They also provide the folders when the installed copy has none to walk.
    filler.makeFolder("COND/WAV");
    filler.makeFolder("MASKDATA");
    filler.makeFolder("DATA");
    filler.makeFolder("HELP");

    // The creation message takes precedence over the one about failed copies; the failures
    // themselves remain listed in failed.
    if (chosen.created)
        chosen.notice = "利用者ごとのフォルダー " + chosen.root + " を作成して使います";
    else if (!chosen.failed.empty())
        chosen.notice = "利用者ごとのフォルダー " + chosen.root + " に一部のファイルをコピーできませんでした";
}

UserProgramFolder settleUserProgramFolder(const std::string& installedRoot, const std::string& perUserRoot)
{
    UserProgramFolder chosen = chooseUserProgramFolder(installedRoot, perUserRoot);
    fillUserProgramFolder(chosen, installedRoot);
    return chosen;
}

} // namespace owl
