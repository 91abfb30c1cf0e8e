#pragma once

// Reading the text of a written PDF back, as laid out on its pages.

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace pdftest {

// The text of a PDF, laid out as on the page, one text line per line.
inline std::string pdfText(const std::string& pdf)
{
    std::string text;
    FILE* pipe = ::popen(("pdftotext -layout '" + pdf + "' - 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return text;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    ::pclose(pipe);
    return text;
}

inline std::string trimmed(const std::string& s)
{
    const auto first = s.find_first_not_of(" \n");
    const auto last = s.find_last_not_of(" \n");
    return first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
}

// The lines of the text that hold `label`.
inline std::vector<std::string> linesWith(const std::string& text, const std::string& label)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.find(label) != std::string::npos)
            lines.push_back(line);
    return lines;
}

// True when `line` holds the values, in order, each after `label`.
inline bool holdsInOrder(const std::string& line, const std::string& label,
                         const std::vector<std::string>& values)
{
    std::size_t at = line.find(label);
    if (at == std::string::npos)
        return false;
    at += label.size();
    for (const std::string& value : values) {
        at = line.find(" " + trimmed(value), at);
        if (at == std::string::npos)
            return false;
        at += value.size();
    }
    return true;
}

inline std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace pdftest
