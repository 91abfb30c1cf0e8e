// A build without Qt has no painting, so it cannot draw the report; it says so.
#include "report_pdf.h"

#include "subcommand.h"
#include "tool_args.h"

namespace owltool {

namespace {
constexpr const char* kNoPdf = "this owlwatch-tool was built without Qt and cannot write PDF reports";
} // namespace

int writePdfReport(const std::vector<PdfReportInput>&, const std::string&, const owl::ReferenceNorms*,
                   const std::string&, std::ostream&, std::ostream& err)
{
    return failure(err, "report", kNoPdf, kExitUsage);
}

int writeComparisonPdf(const PdfComparisonRun&, const PdfComparisonRun&, const owl::SubjectCheck&,
                       const std::string&, std::ostream& err)
{
    return failure(err, "compare", kNoPdf, kExitUsage);
}

} // namespace owltool
