// A build without Qt has no painting, so it cannot draw the report; it says so.
#include "report_pdf.h"

#include "subcommand.h"
#include "tool_args.h"

namespace owltool {

int writePdfReport(const std::vector<PdfReportInput>&, const std::string&, std::ostream&, std::ostream& err)
{
    return failure(err, "report", "this owlwatch-tool was built without Qt and cannot write PDF reports",
                   kExitUsage);
}

} // namespace owltool
