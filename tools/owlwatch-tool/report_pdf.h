#pragma once

#include "results/result_file_reader.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace owltool {

struct PdfReportInput {
    std::string path;
    owl::ResultFileContent content;
};

// Writes one A4 report page per run (more when a long minute table continues) to outPath, replacing
// it whole or not at all. Prints the path written to out, or the reason to err. Returns an exit code.
int writePdfReport(const std::vector<PdfReportInput>& inputs, const std::string& outPath, std::ostream& out,
                   std::ostream& err);

} // namespace owltool
