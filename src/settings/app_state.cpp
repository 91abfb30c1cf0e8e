/*
 * Builds the paths of the program's data, settings, subject and mask files by joining strings to
 * the program folder, without touching the disk.
 */
#include "settings/app_state.h"

namespace owl {

void AppState::setProgramFolder(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    ProgramFolder = std::move(folder);
    DataPath = ProgramFolder + "DATA/";
    SoundFolder = ProgramFolder + "COND/WAV/";
    SettingsPath = ProgramFolder + "COND/OWLSTEST.INI";
    SubjectPath = ProgramFolder + "COND/PATIENT.INF";
    MaskFolder = ProgramFolder + "MASKDATA/";
    // A path that is already set survives, even when the folder changes.
    if (BmpPath.empty())
        BmpPath = defaultBmpPath();
}

std::string AppState::defaultBmpPath() const
{
    return ProgramFolder + "COND/DEFAULT00.BMP";
}

std::string AppState::normsFilePath() const
{
    if (NormsFile.empty() || NormsFile.front() == '/')
        return NormsFile;
    // With SettingsPath "/p/COND/A.INI", a NormsFile of "n.txt" gives "/p/COND/n.txt".
    const auto slash = SettingsPath.rfind('/');
    return (slash == std::string::npos ? std::string() : SettingsPath.substr(0, slash + 1)) + NormsFile;
}

} // namespace owl
