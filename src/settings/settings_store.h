#pragma once

#include "settings/app_state.h"
#include "settings/atomic_file.h"
#include "settings/condition_limits.h"
#include "settings/profile_file.h"
#include "subject/age.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace owl {

struct SettingsLoadResult {
    bool settingsFound = false;                 // the settings file existed
    bool subjectFound = false;                  // the subject file existed
    std::vector<ProfileFile::KeyRef> malformed; // integer keys that did not read cleanly
    std::vector<ConditionChange> clamped;       // conditions brought into their limits
    // Japanese lines for the examiner, one per problem: unreadable files, malformed keys, each
    // clamped condition.
    std::vector<std::string> messages;
};

// Reads the settings file (sections INITIAL, OWLSINFO) and the subject file (section BASE) into the
// state, in the program's order, computes the age from the date of birth for `today`, then applies
// the stored preset (so a stored preset id always brings back its values) and clamps the conditions
// to the limits a run relies on. Missing files and keys give the defaults. The state's path fields
// must be set (AppState::setProgramFolder); settingsPath replaces SettingsPath when not empty.
SettingsLoadResult loadSettings(AppState& state, const std::string& settingsPath = {},
                                const CivilDate& today = localToday());

struct SettingsSaveResult {
    WriteResult settings;
    WriteResult subject;
    std::vector<std::string> messages; // Japanese: texts that could not be encoded, write failures
    bool ok() const { return settings.ok && subject.ok; }
};

// Writes the keys of the settings file and of section BASE of the subject file, in the program's
// order, into the files as they are on disk (other keys, comments and the history lists stay).
// DataPath is always written as the current data folder. newSettingsPath, when given, replaces
// SettingsPath. Each file is replaced atomically; a failure leaves it intact and is reported.
SettingsSaveResult saveSettings(AppState& state, const std::optional<std::string>& newSettingsPath = {});

// The two default files for a program folder: a fresh AppState saved to the given paths, with the
// date of birth of defaultBirthYear(today).
SettingsSaveResult saveDefaultFiles(const std::string& programFolder, const std::string& settingsPath,
                                    const std::string& subjectPath, const CivilDate& today = localToday());

// Keys read once at start-up, before the state exists.
struct StartupKeys {
    std::uint16_t Language = 1;
    std::int16_t Debug = 0;
    std::uint16_t MeasType = 0;
};
StartupKeys readStartupKeys(const std::string& settingsPath);

// Reads RefCount from section SYSTEM and writes it back increased by one.
struct RefCountResult {
    std::int32_t RefCount = 0; // the value now in the file
    WriteResult write;
};
RefCountResult bumpRefCount(const std::string& settingsPath);

} // namespace owl
