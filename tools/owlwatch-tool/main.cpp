#include "subcommand.h"
#include "terminal_stream.h"

#include <iostream>
#include <memory>

#include <unistd.h>

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    // On a terminal, names and texts from files are shown with their control characters escaped;
    // into a pipe or a file they go as they are.
    std::unique_ptr<owltool::TerminalSafeBuffer> outBuffer, errBuffer;
    std::unique_ptr<std::ostream> outTerminal, errTerminal;
    std::ostream* out = &std::cout;
    std::ostream* err = &std::cerr;
    if (::isatty(STDOUT_FILENO)) {
        outBuffer = std::make_unique<owltool::TerminalSafeBuffer>(std::cout);
        outTerminal = std::make_unique<std::ostream>(outBuffer.get());
        out = outTerminal.get();
    }
    if (::isatty(STDERR_FILENO)) {
        errBuffer = std::make_unique<owltool::TerminalSafeBuffer>(std::cerr);
        errTerminal = std::make_unique<std::ostream>(errBuffer.get());
        err = errTerminal.get();
    }
    const int code = owltool::runTool(args, *out, *err);
    out->flush();
    err->flush();
    return code;
}
