/*
 * Loads the conditions and subject of a run from a preset or a settings file, with an optional
 * subject file. Arguments and file paths are checked before anything is loaded, and a fault
 * returns early with error and code set. Loading then fills the state, after which the parts that
 * were not asked for are put back to defaults or replaced by the preset.
 */
#include "task_source.h"

#include "settings/condition_limits.h"
#include "settings/presets.h"
#include "settings/settings_store.h"
#include "subcommand.h"

#include <sys/stat.h>

namespace owltool {

namespace {

// A path that is never a file, for the file of the pair that is not given.
const std::string kNoFile = "/nonexistent/owlwatch-tool/none";

bool isReadableFile(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

TaskSource loadTaskSource(const ParsedArgs& args, const owl::CivilDate& today)
{
    TaskSource source;
    owl::AppState& state = source.state;
    const bool preset = args.values.count("preset") != 0;
    const bool settings = args.values.count("settings") != 0;
    // Equal flags mean that both options or neither were given.
    if (preset == settings) {
        source.error = "give exactly one of --preset ID and --settings FILE";
        source.code = kExitUsage;
        return source;
    }
    long long presetId = 0;
    // parseInteger runs first, so presetId is in range before the cast to int. kFreeCondition is
    // accepted alongside the ids isPresetId knows.
    if (preset && (!parseInteger(args.value("preset"), 0, 65535, presetId) ||
                   (presetId != owl::kFreeCondition && !owl::isPresetId(static_cast<int>(presetId))))) {
        source.error = "no preset with id '" + args.value("preset") + "'";
        source.code = kExitUsage;
        return source;
    }
    for (const char* option : {"settings", "subject"}) {
        if (args.values.count(option) != 0 && !isReadableFile(args.value(option))) {
            source.error = "cannot read " + args.value(option);
            source.code = kExitUsage;
            return source;
        }
    }

    state.setProgramFolder("/nonexistent/owlwatch-tool/");
    state.SubjectPath = args.value("subject", kNoFile);
    // A preset with a subject file still goes through loadSettings, with kNoFile standing in for
    // the settings.
    if (settings || args.values.count("subject") != 0) {
        source.warnings =
            owl::loadSettings(state, settings ? args.value("settings") : kNoFile, today).messages;
    }
    if (args.values.count("subject") == 0) {
        state.Subject = owl::SubjectInfo{};
    }
    // Must follow loadSettings, so that the preset starts from default conditions and not from
    // what loading left in the state.
    if (preset) {
        state.Conditions = owl::TaskConditions{};
        state.MaskTopName.clear();
        owl::applyPreset(state.Conditions, static_cast<int>(presetId));
        state.Conditions = owl::clampConditions(state.Conditions).conditions;
    }
    return source;
}

} // namespace owltool
