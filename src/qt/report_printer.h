// Prints a laid-out report (forms/report_document.h) on a QPrinter: a print preview's, a real
// printer's or a PDF file's. Lines are set in the system's fixed-pitch font, at the largest size
// at which the document's width in characters fits the page width and its longest page fits the
// page height; each page of the document is one printed page. GUI thread only.
#pragma once

#include <string>

#include "forms/report_document.h"

class QPrinter;

namespace dlv::qt {

// Throws std::runtime_error naming `what` when the printer cannot be started.
void printReportDocument(const forms::ReportDocument& document, QPrinter& printer, const std::string& what);

}  // namespace dlv::qt
