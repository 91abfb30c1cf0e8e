#pragma once

#include "settings/subject_info.h"
#include "settings/task_conditions.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace owl {

// Byte limits (CP932) of the texts kept in the settings and subject files. A longer text read from a
// file is cut to its limit on a character boundary; editors should cut to the same limit.
inline constexpr std::size_t kMaskTopNameBytes = 31;
inline constexpr std::size_t kBmpPathBytes = 259;
inline constexpr std::size_t kFontBytes = 63;
inline constexpr std::size_t kIdBytes = 19;
inline constexpr std::size_t kNameBytes = 31; // Name1 and Name2
inline constexpr std::size_t kSexBytes = 3;
inline constexpr std::size_t kHospitalBytes = 79;
inline constexpr std::size_t kCommentBytes = 127;

// The program's settings, task conditions, subject details and paths, as the main window holds them
// for the whole run of the program. Defaults are those of a missing settings file. The run-time fields
// of a test run, its sequence and the images belong to the session engine and the stimulus window.
// Paths use '/'; folder paths end with '/'.
struct AppState {
    // Section INITIAL.
    std::uint16_t Language = 1;       // button captions: 0 English, 1 Japanese (read at start-up only)
    std::int16_t Debug = 0;           // start-up turns on diagnostics when non-zero (read at start-up only)
    std::uint16_t MeasType = 0;       // preset family: 0 standard, 1 alertness
    std::int16_t AutoSave = 1;        // save-at-close switch; every run start turns it on
    std::int16_t AutoSaveType = 0;    // kept, nothing uses it
    std::int16_t KanaMode = 0;        // kana-only texts for child subjects
    std::int16_t BirthWarekiSw = 0;   // the age dialog shows era years
    std::uint16_t SetupBirth0 = 2000; // year of birth last entered
    std::uint16_t SetupBirth1 = 1;    // month
    std::uint16_t SetupBirth2 = 1;    // day
    std::string MaskTopName;          // testing computer's name, prefix of result file names
    std::string BmpPath;              // names the stimulus image set; empty until loaded
    // The site's reference group file (read only, never written back); empty for none. A relative
    // path is taken from the folder of the settings file.
    std::string NormsFile;

    // Section SYSTEM: program starts counted so far (read and bumped at start-up).
    std::int32_t RefCount = 0;

    // Section OWLSINFO: the task conditions, then two values kept unchanged for the file's sake.
    TaskConditions Conditions;
    std::uint32_t FontPoint = 64;
    std::string Font = "ＭＳ ゴシック";

    // Subject file, section BASE.
    SubjectInfo Subject;

    // Program state.
    std::int16_t HasResult = 0;   // a finished run's results can be shown
    std::int16_t PracticeRun = 0; // the current or last run is a practice run

    // Paths, built from the program folder by the settings loader.
    std::string ProgramFolder; // the folder that holds the program, with a trailing '/'
    std::string DataPath;    // ProgramFolder + "DATA/"; written to the settings file, nothing is stored there
    std::string SoundFolder; // ProgramFolder + "COND/WAV/"
    std::string SettingsPath; // ProgramFolder + "COND/OWLSTEST.INI" unless given otherwise
    std::string SubjectPath;  // ProgramFolder + "COND/PATIENT.INF"
    std::string MaskFolder;   // ProgramFolder + "MASKDATA/"

    // Fills the path fields for a program folder (a trailing '/' is added when missing),
    // and BmpPath with its default when it is empty.
    void setProgramFolder(std::string folder);
    // The default of BmpPath: ProgramFolder + "COND/DEFAULT00.BMP".
    std::string defaultBmpPath() const;
    // NormsFile as a path to open; empty when there is none.
    std::string normsFilePath() const;
};

} // namespace owl
