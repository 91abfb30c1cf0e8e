/*
 * Keeps the table of subcommands and dispatches a command line to one of them. Registration
 * objects fill the table as they are constructed; runTool answers help and version requests
 * itself, and otherwise looks up the first argument and returns the exit code of that command's
 * run function.
 */
#include "subcommand.h"

#include <algorithm>
#include <ostream>

namespace owltool {

namespace {

std::vector<Subcommand>& registry()
{
    // Created on first use, so registrations from static objects in other files work whatever
    // order those files are initialised in.
    static std::vector<Subcommand> commands;
    return commands;
}

void printUsage(std::ostream& out)
{
    out << "usage: owlwatch-tool COMMAND [ARGS...]\n"
           "       owlwatch-tool COMMAND --help\n"
           "       owlwatch-tool --version\n\n"
           "Commands:\n";
    // Sorts a copy, leaving the registry in registration order.
    std::vector<Subcommand> sorted = subcommands();
    std::sort(sorted.begin(), sorted.end(),
              [](const Subcommand& a, const Subcommand& b) { return a.name < b.name; });
    for (const Subcommand& command : sorted) {
        // Pads names to ten columns: "report" gets four spaces, and a name of ten or more
        // characters gets one.
        out << "  " << command.name
            << std::string(command.name.size() < 10 ? 10 - command.name.size() : 1, ' ') << command.summary
            << '\n';
    }
}

} // namespace

Registration::Registration(const Subcommand& command)
{
    registry().push_back(command);
}

const std::vector<Subcommand>& subcommands()
{
    return registry();
}

// The result points into the registry's vector, so a later registration can invalidate it.
const Subcommand* findSubcommand(std::string_view name)
{
    for (const Subcommand& command : registry()) {
        if (command.name == name) {
            return &command;
        }
    }
    return nullptr;
}

int runTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args.empty()) {
        printUsage(err);
        return kExitUsage;
    }
    const std::string& first = args.front();
    if (first == "--help" || first == "-h" || first == "help") {
        printUsage(out);
        return kExitOk;
    }
    if (first == "--version") {
        out << "owlwatch-tool " << OWLWATCH_VERSION << '\n';
        return kExitOk;
    }
    const Subcommand* command = findSubcommand(first);
    if (command == nullptr) {
        err << "owlwatch-tool: unknown command '" << first << "' (see owlwatch-tool --help)\n";
        return kExitUsage;
    }
    return command->run(std::vector<std::string>(args.begin() + 1, args.end()), out, err);
}

} // namespace owltool
