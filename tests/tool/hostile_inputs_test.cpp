#include "subcommand.h"

#include "support/hostile_files.h"
#include "tool_fixture.h"

#include <gtest/gtest.h>

namespace {

using tooltest::runTool;

// Every subcommand that reads a file named on its command line: none waits on a pipe, reads a device
// without end or follows a link to another user's file; each says why and fails.
TEST(ToolHostileInputs, EveryReaderRefusesAtOnceAndSaysWhy)
{
    const std::vector<std::vector<std::string>> commands = {
        {"audit", "@"},
        {"report", "@"},
        {"report", "@", "--json"},
        {"export", "@", "--summary", "@.csv"},
    };
    for (const owltest::HostileFile& hostile :
         owltest::hostileFiles(std::uintmax_t{65} << 20, "trial,kind\n")) {
        for (const std::vector<std::string>& command : commands) {
            if (command[0] == "export" && std::string(hostile.name) == "directory")
                continue; // export takes a folder of result files by design
            SCOPED_TRACE(std::string(hostile.name) + ": " + command[0]);
            char dir[] = "/tmp/owlwatch-hostile-XXXXXX";
            ASSERT_NE(::mkdtemp(dir), nullptr);
            const std::string path = std::string(dir) + "/RUN.DAT";
            if (!hostile.make(path)) {
                std::filesystem::remove_all(dir);
                continue;
            }
            std::vector<std::string> args = command;
            for (std::string& arg : args)
                if (arg[0] == '@')
                    arg = path + arg.substr(1);
            tooltest::ToolRun run{};
            owltest::expectPrompt(hostile.name, [&] { run = runTool(args); });
            EXPECT_NE(run.code, owltool::kExitOk);
            EXPECT_NE(run.err.find(path), std::string::npos) << run.err;
            std::filesystem::remove_all(dir);
        }
    }
}

TEST(ToolHostileInputs, AnEndlessDeviceNamedDirectlyIsRefused)
{
    for (const char* device : {"/dev/zero", "/dev/urandom"}) {
        SCOPED_TRACE(device);
        tooltest::ToolRun run{};
        owltest::expectPrompt(device, [&] { run = runTool({"audit", device}); });
        EXPECT_EQ(run.code, owltool::kExitUsage);
        EXPECT_NE(run.err.find("a device, not a file"), std::string::npos) << run.err;
        owltest::expectPrompt(device, [&] { run = runTool({"report", device}); });
        EXPECT_NE(run.code, owltool::kExitOk);
    }
}

} // namespace
