// The report engine: a definition's query runs read-only with its parameters bound, and its
// layout turns the rows into pages of lines.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "core/format_settings.h"
#include "db/sqlite_connection.h"
#include "forms/richtext/rtf.h"
#include "house/report_engine.h"

namespace dlv::house {
namespace {

// Malformed JSON members throw from this call, before any layout is done; the two names passed
// along are fixed because the tests do not depend on them.
ReportDefinition definition(const std::string& json) { return parseReportDefinition(json, "Rel", "test"); }

// Three rows with two values of NR: two detail lines for delivery 1, and one row for delivery 2
// whose DS is null, so detailWhen leaves it without a detail line. The rows with equal NR stand
// next to each other, as the grouping expects.
DataPacket deliveries() {
  DataPacket p;
  p.fields = {{"NR", FieldType::Integer},
              {"DS", FieldType::String},
              {"QT", FieldType::Float},
              {"VR", FieldType::Float},
              {"OBS", FieldType::Blob}};
  auto add = [&](std::int64_t nr, Variant ds, double qt, double vr, std::string obs) {
    p.rows.push_back(
        PacketRow{RowKind::Unchanged,
                  {Variant(nr), std::move(ds), Variant(qt), Variant(vr), Variant(Blob{std::move(obs)})},
                  {}});
  };
  add(1, Variant("Café"), 100, 1877.75, "{\\rtf1\\ansi Porta traseira\\par Segunda linha}");
  add(1, Variant("Almoço"), 2.5, 32, "{\\rtf1\\ansi Porta traseira\\par Segunda linha}");
  add(2, Variant(), 0, 0, "");
  return p;
}

// The columns take 10, 6 and 10 places with a blank between them, 28 of the page's 40. The title
// is padded to 30 places, so the page number starts at the 31st. Doubled braces print as single
// ones, which makes "{{fim}}" come out as "{fim}".
const char* kLayout = R"({
  "title": "Entregas", "width": 40, "pageLines": 30,
  "parameters": ["OP"],
  "pageHeader": [{"text": "{#TITLE||<30}Pág. {#PAGE}", "bold": true}],
  "groupBy": "NR", "detailWhen": "DS",
  "groupHeader": ["Delivery {NR}"],
  "columns": [{"field": "DS", "title": "Descrição", "width": 10},
              {"field": "QT", "title": "Qtde", "width": 6, "align": "right"},
              {"field": "VR", "title": "Valor", "width": 10, "align": "right", "format": "#,##0.00"}],
  "groupFooter": ["Obs: {OBS}", "Por {:OP} {{fim}}"],
  "empty": ["Nada."]
})";

TEST(ReportEngine, GroupsStartPagesAndColumnsShowValuesAsTheScreensDo) {
  // The format settings are shared by the whole process and decide how numbers print: 1877.75
  // becomes "1.877,75" and 2.5 becomes "2,5". They must be set before the layout runs.
  formatSettings() = FormatSettings::ptBR();
  ReportParams params({"OP"});
  params.set("OP", Variant("ANA"));
  const forms::ReportDocument doc = layOutReport(definition(kLayout), params, deliveries());
  ASSERT_EQ(doc.pages.size(), 2u);
  EXPECT_EQ(doc.width, 40);
  EXPECT_EQ(doc.title, "Entregas");
  const auto& first = doc.pages[0].lines;
  std::vector<std::string> texts;
  for (const auto& l : first) texts.push_back(l.text);
  // Padding counts letters, not bytes: "Café" gets six blanks to fill its ten places although é
  // takes two bytes. The RTF note loses its markup, and its paragraph break becomes a line of its
  // own.
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "Entregas                      Pág. 1",
                       "Delivery 1",
                       "Descrição    Qtde      Valor",
                       std::string(40, '-'),
                       "Café          100   1.877,75",
                       "Almoço        2,5      32,00",
                       std::string(40, '-'),
                       "Obs: Porta traseira",
                       "Segunda linha",
                       "Por ANA {fim}",
                   }));
  EXPECT_TRUE(first[0].bold);
  EXPECT_TRUE(first[2].bold);
  EXPECT_FALSE(first[4].bold);
  // The second delivery has no line: its header and footer stand alone.
  EXPECT_EQ(doc.pages[1].lines[0].text, "Entregas                      Pág. 2");
  EXPECT_EQ(doc.pages[1].lines[1].text, "Delivery 2");
  EXPECT_EQ(doc.pages[1].lines[4].text, std::string(40, '-'));
}

TEST(ReportEngine, ALongGroupGoesOnOnANewPageUnderTheHeaderAgain) {
  DataPacket many = deliveries();
  // Keeps the first row and adds 40 copies, which makes one group of 41 rows. Page one has 30
  // lines, four of them headings, so 26 rows fit and 15 go on to the next page.
  many.rows.resize(1);
  for (int i = 0; i < 40; ++i) many.rows.push_back(many.rows[0]);
  const forms::ReportDocument doc = layOutReport(definition(kLayout), ReportParams({"OP"}), many);
  ASSERT_EQ(doc.pages.size(), 2u);
  EXPECT_EQ(doc.pages[0].lines.size(), 30u);
  EXPECT_EQ(doc.pages[1].lines[0].text, "Entregas                      Pág. 2");
  // Five bytes are the four letters of "Café" in UTF-8. Rows follow the page header directly, so
  // group header and column titles are not repeated on a continued page.
  EXPECT_EQ(doc.pages[1].lines[1].text.substr(0, 5), "Café");
}

TEST(ReportEngine, ARunWithoutRowsPrintsTheEmptyLines) {
  DataPacket none = deliveries();
  none.rows.clear();
  const forms::ReportDocument doc = layOutReport(definition(kLayout), ReportParams({"OP"}), none);
  ASSERT_EQ(doc.pages.size(), 1u);
  ASSERT_EQ(doc.pages[0].lines.size(), 2u);
  EXPECT_EQ(doc.pages[0].lines[1].text, "Nada.");
  // The page header is printed even when there are no rows, while group header, column titles and
  // footer are left out.
  EXPECT_EQ(doc.plainText(), "Entregas                      Pág. 1\nNada.\n");
}

TEST(ReportEngine, ALayoutNamingAFieldTheQueryLacksIsAnErrorNamingIt) {
  const ReportDefinition def = definition(R"({"groupHeader": ["{NRX}"]})");
  try {
    layOutReport(def, ReportParams(), deliveries());
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("NRX"), std::string::npos) << e.what();
  }
  // A placeholder whose brace is never closed is an error as well, not text to be printed as it
  // stands.
  EXPECT_THROW(layOutReport(definition(R"({"groupHeader": ["{NR"]})"), ReportParams(), deliveries()),
               std::runtime_error);
}

TEST(ReportEngine, MalformedDefinitionsNameTheMemberAtFault) {
  struct Case {
    const char* json;
    const char* member;
  } cases[] = {{R"({"columns": [{"title": "x"}]})", "field"},
               {R"({"columns": [{"field": "A", "align": "middle"}]})", "align"},
               {R"({"width": "wide"})", "width"},
               {R"({"query": 3})", "query"},
               {R"({"groupHeader": [7]})", "groupHeader"},
               {R"({"pageLines": 10, "pageHeader": ["a","b","c","d","e","f","g"]})", "pageLines"}};
  // The last case gives seven header lines to a page of ten, which is refused under the name
  // pageLines, although each member is well formed on its own.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      definition(c.json);
      // ADD_FAILURE lets the loop go on to the next definition, where FAIL would end the test at
      // the first one accepted.
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.member), std::string::npos) << e.what();
    }
  }
}

// Each fixture opens its own in-memory database, so what one test does to the table cannot reach
// another.
struct Sqlite {
  db::SqliteConnection db{":memory:"};
  Sqlite() {
    db.execute("CREATE TABLE DOC (NR INTEGER, NUMERO VARCHAR(20))");
    // The doubled quote is SQL's way to write one, so the stored text is B'2.
    db.execute("INSERT INTO DOC VALUES (1, 'A1'), (2, 'B''2'), (3, 'C3')");
  }
};

TEST(ReportEngine, TheQueryGetsEveryDeclaredParameterBoundWhateverItHolds) {
  Sqlite s;
  const ReportDefinition def = definition(R"({
    "parameters": ["NRS", "NUMERO", "UNSET"],
    "query": {"sqlite": "SELECT NR FROM DOC WHERE (INSTR(:NRS, '_' || NR || '_') > 0 OR NUMERO = :NUMERO) AND :UNSET IS NULL ORDER BY NR"},
    "groupBy": "NR", "groupHeader": ["{NR}"], "pagePerGroup": false})");
  ReportParams params(def.parameters);
  params.set("NRS", Variant("_3_"));
  params.set("NUMERO", Variant("B'2"));
  const forms::ReportDocument doc = runReportDefinition(def, params, &s.db);
  // "_3_" contains '_' || 3 || '_' and so selects row 3, while the quoted text equals the number
  // of row 2. UNSET is declared but never set and is bound as NULL, or no row would pass. With
  // pagePerGroup off, a blank line separates the groups.
  EXPECT_EQ(doc.plainText(), "2\n\n3\n");
  // A value written to break out of a quoted text stays a value.
  params.set("NUMERO", Variant("x' OR '1'='1"));
  // A lone underscore contains no "_1_", "_2_" or "_3_", so only NUMERO could still select a row.
  // Spliced into the SQL its text would be true for every row; bound as a value it equals none,
  // and the report is empty.
  params.set("NRS", Variant("_"));
  EXPECT_EQ(runReportDefinition(def, params, &s.db).plainText(), "");
}

TEST(ReportEngine, AQueryThatWouldWriteIsRefusedAndChangesNothing) {
  Sqlite s;
  const ReportDefinition def = definition(R"({"query": "DELETE FROM DOC"})");
  EXPECT_THROW(runReportDefinition(def, ReportParams(), &s.db), db::DbError);
  // Counts the rows directly on the connection, to show that the refused statement removed none of
  // the three.
  EXPECT_EQ(s.db.query("SELECT COUNT(*) FROM DOC").rows.at(0).values.at(0).toInt(), 3);
  // A query needs a database; a definition for the other database alone has none for this one.
  EXPECT_THROW(runReportDefinition(definition(R"({"query": "SELECT 1"})"), ReportParams(), nullptr),
               std::runtime_error);
  EXPECT_THROW(
      runReportDefinition(definition(R"({"query": {"postgresql": "SELECT 1"}})"), ReportParams(), &s.db),
      std::runtime_error);
}

}  // namespace
}  // namespace dlv::house
