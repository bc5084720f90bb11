/*
 * Prints a laid-out report page by page on a printer that the caller has already set up. It first
 * finds the longest line and the fullest page, then derives one font size from them for the whole
 * report, and finally draws line by line. Painter and measurements share the printer's resolution,
 * so the sizes measured are the sizes drawn.
 */
#include "qt/report_printer.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <algorithm>
#include <stdexcept>

#include "qt/convert.h"

namespace dlv::qt {

void printReportDocument(const forms::ReportDocument& document, QPrinter& printer, const std::string& what) {
  QPainter p;
  if (!p.begin(&printer)) throw std::runtime_error(what + ": the printer could not be started");
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  // Starting from 1 line, and from 20 characters below, keeps both divisors of the scale above
  // zero for an empty report.
  std::size_t tallest = 1;
  // The font fits the page's width and also the widest line: a line is never cut at the margin.
  int widest = std::max(document.width, 20);
  for (const auto& pg : document.pages) {
    tallest = std::max(tallest, pg.lines.size());
    for (const auto& line : pg.lines) widest = std::max(widest, static_cast<int>(toQ(line.text).size()));
  }

  // Measured at a reference size, then scaled: a fixed-pitch font grows in proportion.
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setStyleHint(QFont::TypeWriter);
  constexpr double kReference = 10.0;
  font.setPointSizeF(kReference);
  const QFontMetricsF reference(font, &printer);
  const double across = reference.horizontalAdvance(QString(widest, QLatin1Char('M')));
  const double down = reference.lineSpacing() * static_cast<double>(tallest);
  // The tighter direction decides: 0.8 across and 1.1 down give 0.8, so 8 points.
  const double scale = std::min(page.width() / across, page.height() / down);
  font.setPointSizeF(std::clamp(kReference * scale, 4.0, 12.0));
  QFont bold = font;
  bold.setBold(true);

  const double spacing = QFontMetricsF(font, &printer).lineSpacing();
  const double ascent = QFontMetricsF(font, &printer).ascent();
  for (std::size_t i = 0; i < document.pages.size(); ++i) {
    if (i > 0) printer.newPage();
    // drawText takes the baseline, so the first line starts one ascent below the top edge.
    double y = ascent;
    for (const auto& line : document.pages[i].lines) {
      p.setFont(line.bold ? bold : font);
      p.drawText(QPointF(0, y), toQ(line.text));
      y += spacing;
    }
  }
  p.end();
}

}  // namespace dlv::qt
