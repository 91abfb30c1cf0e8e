#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace owltool {

// Exit codes shared by every subcommand.
enum ExitCode : int {
    kExitOk = 0,
    kExitInvalid = 1, // the run or the file is not valid
    kExitUsage = 2,   // a usage or I/O error
};

struct Subcommand {
    std::string_view name;
    std::string_view summary; // one line for the usage text
    // args excludes the program and subcommand names; out and err are the streams to write to.
    int (*run)(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
};

// Subcommands register themselves from their own file:
//   static const owltool::Registration reg{{"report", "…", &runReport}};
struct Registration {
    explicit Registration(const Subcommand& command);
};

const std::vector<Subcommand>& subcommands();
const Subcommand* findSubcommand(std::string_view name);

// Runs the tool as main() would, with argv[0] left out.
int runTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace owltool
