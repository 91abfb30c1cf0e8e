#pragma once

#include <ostream>
#include <streambuf>
#include <string>

namespace owltool {

// A stream buffer in front of a terminal: what passes through is written on with its control
// characters and broken bytes made visible (owl::terminalSafe, lines and tabs kept), so a file name
// in a message cannot act on the terminal. A character cut between two writes waits for its end.
class TerminalSafeBuffer : public std::streambuf {
public:
    explicit TerminalSafeBuffer(std::ostream& sink) : m_sink(sink) {}
    ~TerminalSafeBuffer() override;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize size) override;
    int sync() override;

private:
    void pass(std::string text, bool all);

    std::ostream& m_sink;
    std::string m_pending;
};

} // namespace owltool
