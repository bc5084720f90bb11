// The base dialogs: TfrmRotiGeral's confirm and cancel, TfrmDadosGerRel's report runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "forms/scripted_dialogs.h"
#include "forms/user_input.h"
#include "house/dados_ger_rel.h"
#include "house/padrao_grid.h"
#include "house/roti_geral.h"
#include "house_fixture.h"

namespace dlv::house {
namespace {

using test::Kind;
using test::kinds;

TEST(TfrmRotiGeral, ConfirmAndCancelEndTheModalRunAndTheInstanceStaysReadable) {
  struct Case {
    const char* action;  // button clicked, or "" for the window's close button
    forms::ModalResult expected;
  };
  for (const Case& c :
       {Case{"sbtConfirma", forms::ModalResult::Ok}, Case{"sbtCancel", forms::ModalResult::Cancel},
        Case{"", forms::ModalResult::Cancel}}) {
    forms::ScriptedDialogs dialogs;
    auto dialog = createForm<TfrmRotiGeral>(dialogs);
    // showModal() returns only when the dialog has ended, so the user's part is queued beforehand
    // and runs while it is open. For the empty action it does nothing, and the run ends as a
    // cancel.
    dialogs.queueModal([&](forms::Form& shown) {
      EXPECT_EQ(&shown, dialog.get());
      if (*c.action) {
        EXPECT_TRUE(forms::UserInput(shown).click(c.action));
      }
    });
    EXPECT_EQ(dialog->showModal(), c.expected) << c.action;
    EXPECT_FALSE(dialog->visible());
    // Closing hides the dialog instead of destroying it, so a caller can still read its fields
    // after showModal() has returned.
    EXPECT_EQ(dialog->closeAction(), forms::CloseAction::Hide);
  }
}

// Gives each test a report dialog with a definition directory of its own, empty until
// writeDefinition() is called.
struct ReportFixture {
  std::filesystem::path dir;
  forms::ScriptedDialogs dialogs;
  std::unique_ptr<TfrmDadosGerRel> dialog = createForm<TfrmDadosGerRel>(dialogs);
  forms::UserInput user{*dialog};

  ReportFixture() {
    // The fixture's own address goes into the name, so two fixtures alive in the same process do
    // not share a directory.
    dir = std::filesystem::temp_directory_path() /
          ("dlv-house-reports-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::filesystem::create_directories(dir);
    dialog->reportDirectory = dir.string();
    dialog->setReportCode("Dlv022");
    // Stands in for a screen that offers four values. ExistParam lets through just those the query
    // declares, and they are set in the order of this list, not of the definition.
    dialog->rpddPadrao.onBeforeGetQueryParams = [](ReportParams& params) {
      for (const char* name : {"CDFILIAL", "CDCIA", "NRDELIVERY", "CDOPERADOR"})
        if (ExistParam(params, name)) params.set(name, Variant(std::string("v-") + name));
    };
  }
  ~ReportFixture() {
    // The overload with an error code does not throw for a failed delete, which matters inside a
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // dialog reads it.
  void writeDefinition(const std::string& json) { std::ofstream(dir / "Dlv022.json") << json; }
  // Searches the log from its end, so messages after a run do not hide it. Null means that no
  // report has run.
  const forms::ReportRun* lastRun() const {
    for (auto it = dialogs.log().rbegin(); it != dialogs.log().rend(); ++it)
      if (it->kind == Kind::Report) return &it->report;
    return nullptr;
  }
};

TEST(TfrmDadosGerRel, AMissingDefinitionIsRefusedWithTheCodeAndTheDirectory) {
  ReportFixture f;
  f.dialog->show();
  // The directory exists but holds no definition, so the click fails with one error, no report
  // runs and the dialog stays open.
  EXPECT_FALSE(f.user.click("sbtPreview"));
  EXPECT_EQ(f.lastRun(), nullptr);
  ASSERT_EQ(kinds(f.dialogs), std::vector<Kind>{Kind::Message});
  EXPECT_EQ(f.dialogs.log()[0].messageKind, forms::MessageKind::Error);
  EXPECT_EQ(f.dialogs.log()[0].text,
            "O arquivo contendo a definição do relatório de código 'Dlv022' não foi "
            "encontrado no diretório '" +
                f.dir.string() + "'.");
  EXPECT_TRUE(f.dialog->visible());
}

TEST(TfrmDadosGerRel, TheDialogsOwnTableWordsTheMissingDefinition) {
  ReportFixture f;
  // The text after the bar replaces the usual wording for that key. The first %s takes the report
  // code and the second the directory.
  f.dialog->msgPadrao.setCatalogue(MessageCatalogue::fromLines({"Arq_Rel_Err|Falta %s em %s"}));
  f.dialog->show();
  EXPECT_FALSE(f.user.click("sbtPrint"));
  EXPECT_EQ(f.dialogs.messageTexts(), std::vector<std::string>{"Falta Dlv022 em " + f.dir.string()});
}

TEST(TfrmDadosGerRel, ARunGetsOnlyTheQueryParametersInTheOrderSet) {
  ReportFixture f;
  // The definition names NRDELIVERY first, but the fixture's hook sets CDFILIAL first and the run
  // keeps that order. CDCIA and CDOPERADOR are not declared, so they are left out.
  f.writeDefinition(
      R"({"code":"Dlv022","layouts":["Padrão","Resumo"],"parameters":["NRDELIVERY","CDFILIAL"]})");
  f.dialog->show();
  EXPECT_EQ(f.dialog->cbbReportNames.items(), (std::vector<std::string>{"Padrão", "Resumo"}));
  EXPECT_EQ(f.dialog->cbbReportNames.text(), "Padrão");
  EXPECT_TRUE(f.user.click("sbtPrint"));
  const forms::ReportRun* run = f.lastRun();
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->report, "Dlv022");
  EXPECT_EQ(run->action, forms::ReportAction::Print);
  ASSERT_EQ(run->parameters.size(), 2u);
  EXPECT_EQ(run->parameters[0].first, "CDFILIAL");
  EXPECT_EQ(run->parameters[0].second, Variant("v-CDFILIAL"));
  EXPECT_EQ(run->parameters[1].first, "NRDELIVERY");
}

TEST(TfrmDadosGerRel, AQueryWithoutParametersRunsUntouched) {
  ReportFixture f;
  // A definition without a parameter list is valid: the run goes ahead with none.
  f.writeDefinition(R"({"code":"Dlv022"})");
  f.dialog->show();
  EXPECT_TRUE(f.user.click("sbtPreview"));
  ASSERT_NE(f.lastRun(), nullptr);
  EXPECT_TRUE(f.lastRun()->parameters.empty());
}

TEST(TfrmDadosGerRel, SaveAsWritesToTheChosenFileOrNothing) {
  ReportFixture f;
  f.writeDefinition(R"({"parameters":["CDFILIAL"]})");
  f.dialog->show();
  // No file stands for a user who cancels the file dialog: the click reports failure and no run is
  // logged.
  f.dialogs.queueFile(std::nullopt);
  EXPECT_FALSE(f.user.click("sbtSalvarComo"));
  EXPECT_EQ(f.lastRun(), nullptr);
  const std::string target = (f.dir / "delivery.pdf").string();
  f.dialogs.queueFile(target);
  EXPECT_TRUE(f.user.click("sbtSalvarComo"));
  ASSERT_NE(f.lastRun(), nullptr);
  EXPECT_EQ(f.lastRun()->action, forms::ReportAction::SaveAs);
  EXPECT_EQ(f.lastRun()->path, target);
  EXPECT_TRUE(std::filesystem::is_regular_file(target));
}

TEST(TfrmDadosGerRel, AMalformedDefinitionIsAnErrorNamingTheFile) {
  ReportFixture f;
  f.dialog->show();
  // Written after the dialog is shown, so the click has to read the file itself. The parameters
  // are a string where a list is expected; the check asks for the file name, not the exact
  // wording.
  f.writeDefinition(R"({"parameters":"CDFILIAL"})");
  EXPECT_FALSE(f.user.click("sbtPreview"));
  ASSERT_EQ(f.dialogs.messageTexts().size(), 1u);
  EXPECT_NE(f.dialogs.messageTexts()[0].find("Dlv022.json"), std::string::npos);
}

}  // namespace
}  // namespace dlv::house
