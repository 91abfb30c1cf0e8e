/*
 * Splits a subcommand's arguments into options, flags and positionals, and converts number texts.
 * parseArgs stops at the first fault and returns it in the error field, so a caller must look
 * there before using the rest. The number parsers return false and leave the output untouched on
 * bad input. The two message functions return the exit code, so a caller can print and return in
 * one statement.
 */
#include "tool_args.h"

#include "settings/terminal_text.h"

#include "subcommand.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ostream>

namespace owltool {

std::string ParsedArgs::value(const std::string& name, const std::string& fallback) const
{
    // The fallback stands in only for an option that was not given: "--name=" stores an empty
    // value, and that is what comes back.
    const auto it = values.find(name);
    return it == values.end() ? fallback : it->second;
}

ParsedArgs parseArgs(const std::vector<std::string>& args, const std::set<std::string>& valueOptions,
                     const std::set<std::string>& flagOptions)
{
    ParsedArgs parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is shorter than two characters and so ends up among the positionals, while
        // "-5" standing by itself is refused as an unknown option.
        if (optionsEnded || arg.size() < 2 || arg.rfind("--", 0) != 0) {
            if (!optionsEnded && arg.size() > 1 && arg[0] == '-' && arg != "-h") {
                parsed.error = "unknown option '" + arg + "'";
                return parsed;
            }
            if (arg == "-h") {
                parsed.help = true;
                continue;
            }
            parsed.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg.substr(2);
        std::string value;
        const std::size_t equals = name.find('=');
        const bool inlineValue = equals != std::string::npos;
        if (inlineValue) {
            // The split is at the first equals sign, so "--a=b=c" gives the name "a" and the value
            // "b=c". The value is taken first because the next line shortens name.
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        if (name == "help") {
            parsed.help = true;
            continue;
        }
        if (parsed.has(name)) {
            parsed.error = "--" + name + " is given twice";
            return parsed;
        }
        if (flagOptions.count(name) != 0) {
            if (inlineValue) {
                parsed.error = "--" + name + " takes no value";
                return parsed;
            }
            parsed.flags.insert(name);
        } else if (valueOptions.count(name) != 0) {
            if (!inlineValue) {
                if (i + 1 >= args.size()) {
                    parsed.error = "--" + name + " needs a value";
                    return parsed;
                }
                // Advancing i consumes the next argument whatever it looks like, so "--name -5"
                // stores "-5" and the loop never sees it as an option.
                value = args[++i];
            }
            parsed.values[name] = value;
        } else {
            parsed.error = "unknown option '--" + name + "'";
            return parsed;
        }
    }
    return parsed;
}

int usageError(std::ostream& err, const char* command, const std::string& message)
{
    err << "owlwatch-tool " << command << ": " << owl::terminalSafe(message) << " (see owlwatch-tool "
        << command << " --help)\n";
    return kExitUsage;
}

int failure(std::ostream& err, const char* command, const std::string& message, int code)
{
    // One line whatever the names in it hold.
    err << "owlwatch-tool " << command << ": " << owl::terminalSafe(message) << '\n';
    return code;
}

bool parseInteger(const std::string& text, long long low, long long high, long long& out)
{
    // strtoll would skip leading blanks and accept a plus sign; this test refuses both. A lone "-"
    // gets past it but converts nothing, so end stays on the dash and the check below rejects it.
    if (text.empty() || (text[0] != '-' && (text[0] < '0' || text[0] > '9'))) {
        return false;
    }
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < low || value > high) {
        return false;
    }
    out = value;
    return true;
}

bool parseNumber(const std::string& text, double& out)
{
    if (text.empty()) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod also reads "inf" and "nan" without an error, which is why the result has to be tested
    // for being finite.
    if (errno != 0 || *end != '\0' || !std::isfinite(value)) {
        return false;
    }
    out = value;
    return true;
}

} // namespace owltool
