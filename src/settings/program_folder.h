#pragma once

#include <string>
#include <vector>

namespace owl {

// The program folder and the paths built from it. The folder is the one that holds the
// executable; names the program uses in upper case are also found when their case differs.
class ProgramFolder {
public:
    // Result of copying the default settings and subject files at start.
    struct CopyReport {
        std::vector<std::string> copied; // files created from their default copy
        std::vector<std::string> failed; // "path: reason" for copies that were needed and failed
    };

    // root without a trailing separator, e.g. "/opt/owlwatch".
    explicit ProgramFolder(std::string root);

    // The folder of the running executable (/proc/self/exe); the current folder if that is unknown.
    static ProgramFolder ofExecutable();

    const std::string& root() const { return m_root; }
    std::string conditionFolder() const; // root + "/COND/"
    std::string settingsFile() const;    // root + "/COND/OWLSTEST.INI"
    std::string subjectFile() const;     // root + "/COND/PATIENT.INF"
    std::string supportFile() const;     // root + "/COND/qsupport.ini"
    std::string defaultSettingsFile() const;
    std::string defaultSubjectFile() const;
    std::string soundFolder() const;    // root + "/COND/WAV/"
    std::string maskFolder() const;     // root + "/MASKDATA/"
    std::string dataFolder() const;     // root + "/DATA/"
    std::string helpFile() const;       // root + "/HELP/OWLWATCH.HLP"
    std::string helpDocument() const;   // root + "/HELP/OWLWATCH.PDF", empty when it does not exist
    std::string defaultBmpPath() const; // root + "/COND/DEFAULT00.BMP"

    // Copies COND/DEFAULT/OWLSTEST.INI and PATIENT.INF into COND/ where the file there is missing.
    // A copy never replaces a file that appeared in the meantime and never leaves half a file.
    CopyReport copyMissingDefaults() const;

    // The path as it exists on disk: each component that does not exist as written is matched
    // against its folder ignoring ASCII case. From the first component that matches nothing on,
    // the rest is kept as written, so a file about to be created lands in the folder that exists.
    static std::string resolveCase(const std::string& path);

private:
    std::string under(const char* relative) const;

    std::string m_root;
};

} // namespace owl
