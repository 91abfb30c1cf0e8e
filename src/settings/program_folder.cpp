/*
 * Turns the location of the running executable into the paths of the settings, subject, sound,
 * mask, data and help files, and fills in missing settings and subject files from their default
 * copies. The path getters append a fixed suffix to m_root through under(), which passes the
 * result to resolveCase(), so a folder spelled in another case is still found. These lookups go to
 * the disk on each call and are not cached, so a result can change once files appear.
 * copyMissingDefaults() takes its source and target paths from the same getters.
 */
#include "settings/program_folder.h"

#include "settings/file_read.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include <unistd.h>

namespace owl {

namespace fs = std::filesystem;

namespace {

// The default settings and subject files are a few kilobytes.
constexpr std::size_t kDefaultFileMaxBytes = 16 * 1024 * 1024;

bool equalsIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

bool pathExists(const fs::path& p)
{
    // symlink_status does not follow links, so a dangling link counts as present. That agrees with
    // link() in copyNoReplace, which also refuses a name taken by such a link.
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec)) && !ec;
}

// Copies source to target through a temporary file in the target's folder and links it into
// place, so that a crash leaves no half file and an existing target is never replaced.
std::string copyNoReplace(const fs::path& source, const fs::path& target)
{
    // The whole source is read before anything is created, so a missing default copy leaves no
    // temporary file behind.
    const FileRead in = readFileSafely(source.string(), kDefaultFileMaxBytes);
    if (!in) {
        return "cannot read " + source.string() + ": " + in.reason();
    }
    std::random_device seed;
    // The temporary file has to be in the target's folder because a hard link cannot cross file
    // systems. The random number keeps two starts at the same moment from sharing one file.
    const fs::path temp = target.parent_path() / (".owlwatch-copy-" + std::to_string(seed()) + ".tmp");
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            return std::string("cannot create a file in ") + target.parent_path().string() + ": " +
                   std::strerror(errno);
        }
        out.write(in.bytes.data(), static_cast<std::streamsize>(in.bytes.size()));
        // The stream buffers its output, so a full disk may show only at the flush; the check has
        // to come after it.
        out.flush();
        if (!out) {
            out.close();
            std::error_code ignored;
            fs::remove(temp, ignored);
            return "write error";
        }
    }
    std::string error;
    // link() fails when the target exists, where rename() would replace it. EEXIST gives an empty
    // error, which the caller takes as success: the file that was wanted is there.
    if (::link(temp.c_str(), target.c_str()) != 0) {
        error = errno == EEXIST ? std::string() : std::strerror(errno);
    }
    std::error_code ignored;
    // After a successful link the data has two names, and removing this one leaves the target
    // intact.
    fs::remove(temp, ignored);
    return error;
}

} // namespace

ProgramFolder::ProgramFolder(std::string root) : m_root(std::move(root))
{
    // The size check keeps a root of "/" from becoming empty; "/opt/owlwatch//" becomes
    // "/opt/owlwatch".
    while (m_root.size() > 1 && m_root.back() == '/') {
        m_root.pop_back();
    }
}

ProgramFolder ProgramFolder::ofExecutable()
{
    std::error_code ec;
    // The link names the real executable, so a start through a symbolic link or from another
    // working directory still gives the installation folder.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) {
        return ProgramFolder(fs::current_path(ec).string());
    }
    return ProgramFolder(exe.parent_path().string());
}

std::string ProgramFolder::under(const char* relative) const
{
    // Plain concatenation: relative must begin with a slash, since the constructor has cut the one
    // at the end of m_root.
    return resolveCase(m_root + relative);
}

std::string ProgramFolder::conditionFolder() const
{
    // The slash is added after the case lookup, so callers can append a file name directly.
    return under("/COND") + "/";
}
std::string ProgramFolder::settingsFile() const
{
    return under("/COND/OWLSTEST.INI");
}
std::string ProgramFolder::subjectFile() const
{
    return under("/COND/PATIENT.INF");
}
std::string ProgramFolder::supportFile() const
{
    return under("/COND/qsupport.ini");
}
std::string ProgramFolder::defaultSettingsFile() const
{
    return under("/COND/DEFAULT/OWLSTEST.INI");
}
std::string ProgramFolder::defaultSubjectFile() const
{
    return under("/COND/DEFAULT/PATIENT.INF");
}
std::string ProgramFolder::soundFolder() const
{
    return under("/COND/WAV") + "/";
}
std::string ProgramFolder::maskFolder() const
{
    return under("/MASKDATA") + "/";
}
std::string ProgramFolder::dataFolder() const
{
    return under("/DATA") + "/";
}
std::string ProgramFolder::helpFile() const
{
    return under("/HELP/OWLWATCH.HLP");
}
std::string ProgramFolder::defaultBmpPath() const
{
    // Only the folder goes through the case lookup; the file name is appended as written.
    return under("/COND") + "/DEFAULT00.BMP";
}

std::string ProgramFolder::helpDocument() const
{
    const std::string path = under("/HELP/OWLWATCH.PDF");
    return pathExists(path) ? path : std::string();
}

ProgramFolder::CopyReport ProgramFolder::copyMissingDefaults() const
{
    CopyReport report;
    const std::pair<std::string, std::string> pairs[] = {{defaultSettingsFile(), settingsFile()},
                                                         {defaultSubjectFile(), subjectFile()}};
    // The targets are already case-resolved, so an existing "owlstest.ini" counts as present and
    // gets no upper-case twin. A failure with one file does not stop the other.
    for (const auto& [source, target] : pairs) {
        if (pathExists(target)) {
            continue;
        }
        const std::string error = copyNoReplace(source, target);
        if (error.empty()) {
            report.copied.push_back(target);
        } else {
            report.failed.push_back(target + ": " + error);
        }
    }
    return report;
}

std::string ProgramFolder::resolveCase(const std::string& path)
{
    if (path.empty() || pathExists(path)) {
        return path;
    }
    const fs::path input(path);
    // This is "/" for an absolute path and empty for a relative one, which is why the listing
    // below falls back to ".".
    fs::path resolved = input.root_path();
    bool found = true;
    for (const fs::path& part : input.relative_path()) {
        const std::string name = part.string();
        fs::path candidate = resolved / part;
        // Folder listings do not contain "." and "..", so a search for them would wrongly end the
        // matching.
        if (found && !pathExists(candidate) && name != "." && name != "..") {
            // Several names can differ only in case; take the first in sorted order, so the choice is stable.
            std::vector<std::string> matches;
            std::error_code ec;
            for (const fs::directory_entry& entry :
                 fs::directory_iterator(resolved.empty() ? "." : resolved, ec)) {
                const std::string other = entry.path().filename().string();
                if (equalsIgnoringCase(other, name)) {
                    matches.push_back(other);
                }
            }
            if (matches.empty()) {
                found = false; // the rest cannot exist either; keep it as written
            } else {
                // Byte order puts upper case first: of "cond" and "Cond", "Cond" is taken.
                std::sort(matches.begin(), matches.end());
                candidate = resolved / matches.front();
            }
        }
        resolved = candidate;
    }
    return resolved.string();
}

} // namespace owl
