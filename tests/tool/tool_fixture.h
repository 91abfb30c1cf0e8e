/*
 * Gives the tool tests a way to run the command line in-process and a fixture with a temporary
 * folder. runTool() hands string streams to owltool::runTool, so the exit code and both outputs
 * come back in one ToolRun. Tests build file names inside the folder with path() and can call
 * writeProgramFiles() to put settings and subject files there.
 */
#pragma once

#include "settings/app_state.h"
#include "settings/settings_store.h"
#include "subcommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace tooltest {

namespace fs = std::filesystem;

struct ToolRun {
    int code;
    std::string out;
    std::string err;
};

inline ToolRun runTool(const std::vector<std::string>& args)
{
    std::ostringstream out;
    std::ostringstream err;
    const int code = owltool::runTool(args, out, err);
    return {code, out.str(), err.str()};
}

// A file that cannot be opened gives an empty string, just as an empty file does.
inline std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<std::string> listFolder(const fs::path& folder)
{
    std::vector<std::string> names;
    if (fs::exists(folder)) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
    }
    // Directory iteration has no fixed order; sorting lets two listings be compared directly.
    std::sort(names.begin(), names.end());
    return names;
}

// A fresh folder per test, removed afterwards.
class ToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process ID keeps test programs running side by side apart, and the test name
        // separates tests within one. Leftovers under the same name are cleared first.
        m_dir = fs::path(::testing::TempDir()) /
                ("tool_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string path(const std::string& name) const { return (m_dir / name).string(); }

    // Settings and subject files as the program writes them, with a subject easy to search for.
    void writeProgramFiles(int totalTaskTime = 600, const std::string& hospital = "東京クリニック")
    {
        owl::AppState state;
        state.setProgramFolder(m_dir.string());
        fs::create_directories(m_dir / "COND");
        state.MaskTopName = "LAB7";
        state.Conditions.CondType = 0;
        state.Conditions.TotalTaskTime = totalTaskTime;
        state.Conditions.PositionNum = 3;
        state.Conditions.TargetAppear = 300;
        state.Conditions.TargetInterval = 900;
        state.Subject.ID = "ZQX-4711";
        state.Subject.Name1 = "山田太郎";
        state.Subject.Name2 = "やまだたろう";
        state.Subject.Sex = "F";
        state.Subject.Hospital = hospital;
        state.Subject.Comment[0] = "睡眠不足";
        // A failure here returns from this helper only: the calling test goes on with m_settings
        // and m_subject unset.
        ASSERT_TRUE(owl::saveSettings(state).ok());
        m_settings = state.SettingsPath;
        m_subject = state.SubjectPath;
    }

    fs::path m_dir;
    std::string m_settings;
    std::string m_subject;
};

} // namespace tooltest
