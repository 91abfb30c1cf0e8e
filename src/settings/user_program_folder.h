#pragma once

#include <string>
#include <vector>

namespace owl {

// Where the program keeps its files when the folder it was installed to cannot be used for them.
//
// A portable program folder (one the user can write to, and not the installed copy of a package)
// is used as it is. An installed copy is marked by a file INSTALLED in its root that holds the
// folder it was installed to; it and any folder the user cannot write to are replaced by a
// per-user program folder, $XDG_DATA_HOME/owlwatch (default ~/.local/share/owlwatch), which is
// made on the first start and filled from the installed folder:
// - COND/DEFAULT/ and HELP/ follow the installed copy (replaced when they differ), since nobody
//   edits them and a newer package brings newer ones;
// - every other file below COND/ is copied only when it is missing, so images, sounds and
//   settings the user changed are kept;
// - MASKDATA/, DATA/ and HELP/ are created. The per-user folder is readable by its owner only.
struct UserProgramFolder {
    std::string root;                // the program folder to use, without a trailing '/'
    bool perUser = false;            // root is the per-user folder
    bool created = false;            // the per-user folder was made on this start
    std::vector<std::string> copied; // files copied or refreshed, relative to root
    std::vector<std::string> failed; // "path: reason" for every copy or folder that failed
    std::string notice;              // Japanese text for the status line, empty when there is nothing to say
};

// Name of the marker file in the root of an installed program folder.
inline constexpr const char* kInstalledMarker = "INSTALLED";

// The per-user folder from the values of XDG_DATA_HOME and HOME (either may be null or empty);
// empty when neither gives an absolute path.
std::string perUserProgramFolder(const char* xdgDataHome, const char* home);

// True when root is the installed copy that its marker names, or when the user cannot write to
// its COND/ folder (or to root itself, when COND/ does not exist).
bool needsPerUserFolder(const std::string& root);

// Chooses the folder to use and, when it is the per-user folder and missing, makes it (empty), so
// that this copy can lock it before it copies anything in. perUserRoot empty: taken from the
// environment. When the per-user folder cannot be made, the installed folder is used after all and
// failed says why.
UserProgramFolder chooseUserProgramFolder(const std::string& installedRoot,
                                          const std::string& perUserRoot = {});
// Fills a chosen per-user folder from the installed one (nothing to do for any other folder). The
// program calls this once at start, after it has made sure it is the only copy using the folder and
// before it reads any settings.
void fillUserProgramFolder(UserProgramFolder& chosen, const std::string& installedRoot);

// Both in one call.
UserProgramFolder settleUserProgramFolder(const std::string& installedRoot,
                                          const std::string& perUserRoot = {});

} // namespace owl
