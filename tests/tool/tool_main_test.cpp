/*
 * Calls owltool::runTool in process with string streams in place of the console, and checks the
 * exit code and both outputs for the version, the help and two unusable command lines.
 */
#include "subcommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

struct ToolRun {
    int code;
    std::string out;
    std::string err;
};

ToolRun run(std::vector<std::string> args)
{
    std::ostringstream out;
    std::ostringstream err;
    // The streams are read only after runTool has returned, so each test sees the complete text.
    const int code = owltool::runTool(args, out, err);
    return {code, out.str(), err.str()};
}

TEST(ToolMain, VersionAndUsage)
{
    const ToolRun version = run({"--version"});
    EXPECT_EQ(version.code, owltool::kExitOk);
    EXPECT_EQ(version.out, std::string("owlwatch-tool ") + OWLWATCH_VERSION + "\n");

    const ToolRun help = run({"--help"});
    EXPECT_EQ(help.code, owltool::kExitOk);
    EXPECT_NE(help.out.find("usage: owlwatch-tool COMMAND"), std::string::npos);
}

TEST(ToolMain, UsageErrorsExitWithTwoAndOneLineOnStderr)
{
    // No arguments at all must fail as an unknown name does: kExitUsage, with a message on the
    // error stream.
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"no-such-command"}}) {
        const ToolRun result = run(args);
        EXPECT_EQ(result.code, owltool::kExitUsage);
        EXPECT_FALSE(result.err.empty());
    }
    const ToolRun unknown = run({"no-such-command"});
    EXPECT_EQ(std::count(unknown.err.begin(), unknown.err.end(), '\n'), 1);
}

} // namespace
