#pragma once

#include "results/reference_norms.h"
#include "results/result_analysis.h"
#include "results/result_file_reader.h"
#include "results/run_comparison.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace owltool {

struct PdfReportInput {
    std::string path;
    owl::ResultFileContent content;
};

// Why a PDF must not be written to outPath: a name ending in .OWL or one of the inputs themselves,
// since a slip of the arguments must never put a PDF in place of a result file; a pipe, device,
// folder or socket standing at the path; a folder of the kernel's (/proc, /sys). Nothing when it may.
std::optional<std::string> refusedPdfTarget(const std::string& outPath,
                                            const std::vector<std::string>& inputs);

// Writes one A4 report page per run (more when a long minute table continues) to outPath, replacing
// it whole or not at all; with a reference group, each page places its run in it. Prints the path
// written to out, or the reason to err. Returns an exit code.
int writePdfReport(const std::vector<PdfReportInput>& inputs, const std::string& outPath,
                   const owl::ReferenceNorms* norms, const std::string& normsPath, std::ostream& out,
                   std::ostream& err);

// One run of a comparison, as the PDF names it.
struct PdfComparisonRun {
    std::string path;
    const owl::ResultAnalysis* run = nullptr;
    bool masked = true;
};

// Writes the comparison page of two runs (earlier first) as a report PDF, whole or not at all; a
// page of runs not known to be of one subject is not titled as a follow-up. Returns an exit code;
// the reason goes to err.
int writeComparisonPdf(const PdfComparisonRun& earlier, const PdfComparisonRun& current,
                       const owl::SubjectCheck& subject, const std::string& outPath, std::ostream& err);

} // namespace owltool
