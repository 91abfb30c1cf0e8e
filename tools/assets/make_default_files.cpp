// Writes the default settings and subject files of a program folder, COND/DEFAULT/OWLSTEST.INI and
// COND/DEFAULT/PATIENT.INF (CP932), from the settings code itself: a fresh state saved as the
// program saves it. The program copies them into COND/ when a file there is missing.
//   owlwatch-default-files PROGRAM_DIR
#include "settings/settings_store.h"

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: owlwatch-default-files PROGRAM_DIR\n");
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    const std::filesystem::path folder = root / "COND" / "DEFAULT";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // Start from empty files, so that the defaults alone are written whatever was there before.
    for (const char* name : {"OWLSTEST.INI", "PATIENT.INF"}) {
        std::filesystem::remove(folder / name, ec);
    }
    const owl::SettingsSaveResult result =
        owl::saveDefaultFiles(root.string(), (folder / "OWLSTEST.INI").string(), (folder / "PATIENT.INF").string());
    for (const std::string& message : result.messages) {
        std::fprintf(stderr, "owlwatch-default-files: %s\n", message.c_str());
    }
    return result.ok() ? 0 : 1;
}
