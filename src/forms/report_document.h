// A report laid out for printing: pages of lines of text, made by the report engine of the house
// library (house/report_engine.h) and printed, previewed or saved by whoever renders the dialogs
// seam (the Qt layer, or the scripted seam's stand-in printer). Lines are UTF-8 text meant for a
// fixed-pitch font, `width` characters across at most; a line's text is never cut.
#pragma once

#include <string>
#include <vector>

namespace dlv::forms {

struct ReportLine {
  std::string text;
  bool bold = false;
  bool operator==(const ReportLine&) const = default;
};

struct ReportPage {
  std::vector<ReportLine> lines;
  bool operator==(const ReportPage&) const = default;
};

struct ReportDocument {
  std::string title;
  int width = 100;  // characters across a page
  std::vector<ReportPage> pages;

  bool empty() const { return pages.empty(); }
  // Every line in order, each ended by "\n", a form feed ("\f") between pages.
  std::string plainText() const;
  bool operator==(const ReportDocument&) const = default;
};

}  // namespace dlv::forms
