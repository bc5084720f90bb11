// The delivery document of a demo delivery, laid out from the report definition the repository
// ships and written as a PDF through the Qt layer, read back with a PDF text tool (pdftotext):
// the delivery number, each service line's description and quantities and the grand total as
// the main screen shows them (the screen's money picture) are in the file.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <array>
#include <cstdio>
#include <string>

#include "core/display_format.h"
#include "db/sqlite_connection.h"
#include "house/report_engine.h"
#include "qt/qt_dialogs.h"
#include "qt_test_support.h"
#include "server/demo/demo_data.h"
#include "server/schema/schema.h"

namespace dlv::qt {
namespace {

std::string commandOutput(const std::string& command, int& status) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    status = -1;
    return out;
  }
  std::array<char, 4096> buffer{};
  std::size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  status = ::pclose(pipe);
  return out;
}

// Blanks squeezed, so that a check does not depend on how the PDF reader spaces columns.
std::string squeezed(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\t';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  return out;
}

TEST(ReportPdf, TheDocumentOfADemoDeliveryReadsBackFromItsPdf) {
  test::app();
  formatSettings() = FormatSettings::ptBR();
  db::SqliteConnection db(":memory:");
  server::createSchema(db);
  server::loadDemoData(db, DateTime::fromParts(2026, 12, 18));

  const auto definition = house::loadReportDefinition(std::string(DLV_SOURCE_DIR) + "/reports", "Dlv022");
  ASSERT_TRUE(definition.has_value());
  const DataPacket leg = db.query(
      "SELECT CDCIA, NRVOO, CDTRECHO, DTHRPLAVOOPV, VRTOTDELIV FROM DELIVERY WHERE CDFILIAL = '0001' AND "
      "NRDELIVERY = 1");
  ASSERT_EQ(leg.rows.size(), 1u);
  const auto& row = leg.rows[0].values;
  house::ReportParams params(definition->parameters);
  params.set("CDFILIAL", Variant("0001"));
  params.set("CDCIA", row[0]);
  params.set("NRVOO", row[1]);
  params.set("CDTRECHO", row[2]);
  params.set("DTHRPLAVOOPV", row[3].toDateTime());
  params.set("IDPROGRAM", Variant("2"));
  params.set("NRDELIVERY", Variant("_1_"));
  params.set("DCVT", Variant("0"));
  params.set("CDOPERADOR", Variant("ANA"));
  params.set("NMOPERADOR", Variant("Ana"));

  forms::ReportRun run;
  run.report = "Dlv022";
  run.action = forms::ReportAction::SaveAs;
  run.document = house::runReportDefinition(*definition, params, &db);
  ASSERT_EQ(run.document.pages.size(), 1u) << run.document.plainText();
  QTemporaryDir dir;
  run.path = dir.filePath("dlv022.pdf").toStdString();
  QtDialogs::writeReportPdf(run, run.path);

  int status = 0;
  const std::string text = squeezed(commandOutput("pdftotext -layout '" + run.path + "' -", status));
  ASSERT_EQ(status, 0) << "pdftotext (Debian poppler-utils, installed by scripts/setup) could not read "
                       << run.path;
  SCOPED_TRACE(text);
  EXPECT_NE(text.find("Delivery: 1 "), std::string::npos);
  EXPECT_NE(text.find("Re-emissão"), std::string::npos);
  const DataPacket lines = db.query(
      "SELECT S.DSSERVICO, U.SGUNIDADE, P.QTATUAPRODSP, P.QTSERFATSP, P.QTSESBYUTSP, P.QTSESBYNUTSP FROM "
      "SERVPLANO P"
      " JOIN SERVICO S ON S.CDSERVICO = P.CDSERVICO JOIN UNIDADE U ON U.CDUNIDADE = S.CDUNIDADE WHERE "
      "P.CDFILIAL = '0001' AND P.NRDELIVERY = 1"
      " ORDER BY P.NRITEMPLANSP");
  ASSERT_EQ(lines.rows.size(), 4u);
  for (const auto& line : lines.rows) {
    // Quantities as the service grid shows a float without a display format.
    std::string expected = line.values[0].toText() + " " + line.values[1].toText();
    for (int q = 2; q <= 5; ++q)
      expected += " " + floatToText(line.values[static_cast<std::size_t>(q)].toFloat());
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  }
  // The grand total as the screen's total edit shows it.
  EXPECT_NE(text.find("Total Geral " + formatFloat("#,###,##0.00", row[4].toFloat())), std::string::npos);
  EXPECT_NE(text.find("Entregar pela porta traseira da aeronave."), std::string::npos);
}

// A line wider than the document's width is printed whole: the font is made small enough for it,
// so its last word ends inside the page.
TEST(ReportPdf, ALineWiderThanTheDocumentEndsInsideThePage) {
  test::app();
  forms::ReportRun run;
  run.report = "Largo";
  run.action = forms::ReportAction::SaveAs;
  run.document.width = 100;
  run.document.pages.emplace_back();
  run.document.pages.back().lines.push_back({std::string(160, 'X') + " FIM", false});
  QTemporaryDir dir;
  run.path = dir.filePath("largo.pdf").toStdString();
  QtDialogs::writeReportPdf(run, run.path);

  int status = 0;
  const std::string boxes = commandOutput("pdftotext -bbox '" + run.path + "' -", status);
  ASSERT_EQ(status, 0) << boxes;
  SCOPED_TRACE(boxes);
  const auto number = [&boxes](const std::string& key, std::size_t from) {
    const std::size_t at = boxes.find(key + "=\"", from);
    return at == std::string::npos ? -1.0 : std::stod(boxes.substr(at + key.size() + 2));
  };
  const double pageWidth = number("page width", 0);
  const std::size_t word = boxes.find(">FIM<");
  ASSERT_NE(word, std::string::npos);
  const double wordEnd = number("xMax", boxes.rfind("<word", word));
  ASSERT_GT(pageWidth, 0);
  EXPECT_LT(wordEnd, pageWidth);
}

}  // namespace
}  // namespace dlv::qt
