// Reading scenario files: words, texts, comments and the check of each step's shape.
#include <gtest/gtest.h>

#include "forms/scenario/scenario_script.h"

namespace dlv::forms::scenario {
namespace {

TEST(ScenarioScript, WordsTextsAndComments) {
  const Script s = parseScript(
      "# a comment line\n"
      "\n"
      "login operator=0001 name=\"Maria José\" branch=0001 fixed=no today=2026-12-18\n"
      "type medSgCia \"ab \\\"c\\\"\\n\"   # trailing comment\n"
      "server GetDelivery -> [{\"NUMERO\":\"1001 # not a comment\",\"DS\":\"caf\\u00e9\"}]  # comment\n"
      "expect call GetDelivery(\"0001\", \"AB\", 1234, 12.5, 2026-12-18, null, packet)\n",
      "x.scn");
  ASSERT_EQ(s.steps.size(), 4u);
  EXPECT_EQ(s.steps[0].line, 3);
  EXPECT_EQ(s.steps[0].option("name"), "Maria José");
  EXPECT_EQ(s.steps[0].option("today"), "2026-12-18");
  // An option that was not written is told apart from one written empty: it reads as nullopt.
  EXPECT_EQ(s.steps[0].option("url"), std::nullopt);
  // Word 0 is the step's name, so the quoted text is word 2. Its escapes are already resolved
  // here, and the trailing comment is gone.
  EXPECT_EQ(s.steps[1].word(2), "ab \"c\"\n");
  EXPECT_TRUE(s.steps[1].words[2].quoted);
  EXPECT_EQ(s.steps[2].word(3), "[{\"NUMERO\":\"1001 # not a comment\",\"DS\":\"caf\\u00e9\"}]");
  // Words 0 and 1 are "expect" and "call"; the rest is taken as text, since the pattern has its
  // own grammar with commas and brackets.
  const CallPattern call = parseCallPattern(s.steps[3].restAfter(1));
  EXPECT_EQ(call.method, "GetDelivery");
  ASSERT_EQ(call.arguments.size(), 7u);
  // Quoting decides the kind: "0001" stays a text and keeps its zeros, while the bare 1234 becomes
  // a number.
  EXPECT_EQ(call.arguments[0], (Literal{Literal::Kind::Text, "0001"}));
  EXPECT_EQ(call.arguments[2].kind, Literal::Kind::Number);
  EXPECT_EQ(call.arguments[3].number, 12.5);
  // Three numbers joined by hyphens, without quotes, read as one date.
  EXPECT_EQ(call.arguments[4].kind, Literal::Kind::Date);
  EXPECT_EQ(call.arguments[4].date, DateTime::fromParts(2026, 12, 18));
  EXPECT_EQ(call.arguments[5].kind, Literal::Kind::Null);
  EXPECT_EQ(call.arguments[6].kind, Literal::Kind::Packet);
}

TEST(ScenarioScript, EveryStepOfTheLanguageReads) {
  // The custom delimiter is needed because the db line contains a bracket followed by a quote,
  // which would end a plain raw string in the middle of the script.
  const char* text =
      R"scn(login operator=C name="N" branch=0001 fixed=yes url=localhost port=211 picture="99.99.99" locale=en-US
screen 640x480
db "INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES ('0001', 'Matriz')"
operator 0002 name="Ana" password "segredo" groups G1,G2
server GetCompaninha -> [{"CDCIA":"0001","SGCIA":"AB"}]
server getParamComis => [{"IDALTERDELIV":"S"}]
server GetDelivery !! "ORA-00001: unique constraint"
server Gam.rdmAutoriza.Autoriza -> "OK"
server real
caller depProxData=2026-12-18 SGCIA=AB NRVOO=1234 SGBASEORI=GRU SGBASEDES=GIG
open
open origin="PROGRAMA"
activate
deactivate
focus medSgCia
clear medSgCia
type medSgCia "ab"
key medSgCia Tab
key dbgServDelivery Ctrl+R
click sbtFechamento
tab tshServDel
choose cbbTrecho "GRU - GIG"
column dbgServDelivery QTSERFATSP
row dbgServDelivery 3
button dbgServDelivery
answer yes
answer button 2
pick 2
pick none
file "/tmp/obs.rtf"
file none
authorize no
dialog frmConfOper
  type edtOperador "0002"
end
skip calls
expect enabled sbtIncluir
expect disabled mnuExcluir
expect visible panObsDelivery
expect hidden imgFechamento
expect text medSgCia "AB"
expect caption mnuCancelDeliv "Cancelar &Delivery"
expect hint sbtCancelDeliv "Cancelar Item"
expect checked mnuObsDel
expect unchecked mnuServVoo
expect items cbbDescDel "Desconto de Delivery" "Total de Desconto"
expect focus medSgCia
expect windowstate frmManutDel maximized
expect tab pgcPadrao tshDelivery
expect color dbrObsDelivery clInfoBk
expect fontcolor panCancelDeliv 255,0,0
expect message "Companhia deve ser informada."
expect question "Confirma exclusão?"
expect no message
expect no call
expect progress "Atualizando no Servidor ..."
expect state cdsServicoDel insert
expect field cdsDelivery.IDSITDEL "1"
expect field cdsServicoDel.QTSERFATSP 12.5
expect field cdsDelivery.DTEMISDEL null
expect display cdsDelivery.VRDESCDEL "12,50"
expect rows cdsDelivery 3
expect rows cdsDelivery 0
expect current cdsDelivery NUMERO "1001"
expect call GetDelivery("0001", "AB", "1234", "01", 2026-12-18)
expect call GetServicoDel()
expect calls GetDelivery GetServicoDel
expect called SetServicoDel(packet, "0001", 12, "LOC", "AB", "1234", "01", 2026-12-18)
expect called getParamComis
expect column dbgServDelivery CDARVSERV
expect columns dbgServDelivery SGAGRDEDE CDARVSERV
expect sent SetServicoDel QTSERFATSP 3
expect report Dlv022 P_NRDELIVERY "12"
expect report Dlv022 P_TITULO unset
expect draw dbgDelivery 2 IDSITDEL text="Ca" fontcolor=255,0,0 color=clHighlight
close
)scn";
  const Script s = parseScript(text);
  // The dialog line, the step nested in it and its end count as one step each, so the total equals
  // the number of lines. Adding a line to the text means raising this number as well.
  EXPECT_EQ(s.steps.size(), 76u);  // one step per line: nothing merged or dropped
}

// Parsing alone must reject these: no host is involved, so component names such as dbgX need not
// exist. Each fragment is the part of the message that tells the script's writer what was wrong.
TEST(ScenarioScript, MalformedStepsNameTheirLine) {
  struct Case {
    const char* text;
    const char* fragment;
  };
  const Case cases[] = {
      {"frobnicate x", "unknown step 'frobnicate'"},
      {"type medSgCia ab", "must be a quoted text"},
      {"type medSgCia \"ab", "not closed"},
      {"type medSgCia \"a\\qb\"", "unknown escape"},
      {"focus", "expected 1 word"},
      {"screen 640by480", "WIDTHxHEIGHT"},
      {"row dbgX 0", "row number"},
      {"answer maybe", "yes|no|ok|cancel"},
      {"pick some", "row number or none"},
      {"server GetDelivery -> [{\"a\":}]", "not valid JSON"},
      {"server GetDelivery <- []", "->|=>|!!"},
      {"server GetDelivery ->", "at least 3"},
      {"expect sparkles X", "unknown expectation"},
      {"expect state cdsX editing", "browse|edit|insert|inactive"},
      {"expect field cdsXF \"1\"", "expected D.F"},
      {"expect call GetDelivery", "expected M(arguments)"},
      {"expect call GetDelivery(\"a\", bare)", "not a quoted text"},
      {"expect call GetDelivery(\"a\"", "not closed"},
      {"expect call GetDelivery(\"a\",, 1)", "empty argument"},
      {"expect draw dbgX two IDSITDEL text=\"Ca\"", "row number"},
      {"expect draw dbgX 2 IDSITDEL size=3", "unknown option 'size'"},
      {"login operator", "key=value"},
      {"login colour=red", "unknown option 'colour'"},
      {"end", "'end' without 'dialog'"},
      {"dialog frmX\nclick sbtConfirma", "'dialog' without 'end'"},
  };
  for (const auto& c : cases) {
    try {
      parseScript(std::string("open\n") + c.text);
      // Records the failure and carries on with the remaining cases, where FAIL would return from
      // the test at the first one.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const ScenarioSyntaxError& e) {
      EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << c.text << " -> " << e.what();
      // The line is also carried as a number, so a caller need not dig it out of the message.
      EXPECT_EQ(e.line(), 2) << c.text;
    }
  }
}

}  // namespace
}  // namespace dlv::forms::scenario
