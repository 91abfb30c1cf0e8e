/*
 * Decides whether a PDF may be written to a given path, returning the reason for a refusal or
 * nothing if the path is acceptable.
 */
#include "report_pdf.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace owltool {

std::optional<std::string> refusedPdfTarget(const std::string& outPath,
                                            const std::vector<std::string>& inputs)
{
    if (outPath.empty())
        return std::string("the name of the PDF to write is empty");
    std::string extension = std::filesystem::path(outPath).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::error_code ec;
    const bool overInput = std::any_of(inputs.begin(), inputs.end(), [&](const std::string& f) {
        // Compares the files themselves, so another spelling or a link is caught too. With ec, a
        // target that does not exist yet gives false instead of an exception.
        return std::filesystem::equivalent(f, outPath, ec);
    });
    if (extension == ".owl" || overInput)
        return "refusing to write the PDF over a result file: " + outPath;
    return std::nullopt;
}

} // namespace owltool
