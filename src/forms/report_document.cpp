/*
 * Flattens a report to text, leaving out the title and bold marks; no pages give an empty string.
 */
#include "forms/report_document.h"

namespace dlv::forms {

std::string ReportDocument::plainText() const {
  std::string out;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    if (p > 0) out += '\f';
    for (const ReportLine& line : pages[p].lines) {
      out += line.text;
      out += '\n';
    }
  }
  return out;
}

}  // namespace dlv::forms
