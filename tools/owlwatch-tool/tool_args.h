#pragma once

#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace owltool {

// The arguments of one subcommand: "--name value", "--name=value", flags and positional arguments.
struct ParsedArgs {
    std::map<std::string, std::string> values; // by option name without the dashes
    std::set<std::string> flags;
    std::vector<std::string> positional;
    bool help = false;
    std::string error; // a usage fault, empty when the arguments are well formed

    bool has(const std::string& name) const { return values.count(name) != 0 || flags.count(name) != 0; }
    std::string value(const std::string& name, const std::string& fallback = {}) const;
};

// valueOptions take a value, flagOptions do not; anything else starting with "--" is a usage fault.
ParsedArgs parseArgs(const std::vector<std::string>& args, const std::set<std::string>& valueOptions,
                     const std::set<std::string>& flagOptions);

// Prints "owlwatch-tool COMMAND: message" and a pointer to --help on one line; returns kExitUsage.
int usageError(std::ostream& err, const char* command, const std::string& message);
// Prints "owlwatch-tool COMMAND: message" on one line and returns code.
int failure(std::ostream& err, const char* command, const std::string& message, int code);

// A whole decimal number in [low, high], or nothing.
bool parseInteger(const std::string& text, long long low, long long high, long long& out);
bool parseNumber(const std::string& text, double& out);

} // namespace owltool
