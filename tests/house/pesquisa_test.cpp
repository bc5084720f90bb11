/*
 * Checks the pick list that lets a user choose a row, first as the free function Pesquisar and
 * then behind the button TBtnPesquisa. A pick moves the data set to the chosen row. The button
 * runs beforePesq, then checks that there is something to choose, opens the list and runs
 * afterPesq only after a pick. The fixtures build on each other: a shown form, then a data set
 * with three rows, then a field and its button whose events write to the shared journal.
 */
#include "house/pesquisa.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/abort.h"
#include "forms/edits.h"
#include "house_fixture.h"

namespace dlv::house {
namespace {

using test::FormFixture;
using test::Kind;
using test::kinds;
using test::loadRows;

struct PickFixture : FormFixture {
  ClientDataSet cds{"qryOperador"};
  DataSource dts{"dtsOperador"};
  int scrolls = 0;
  PickFixture() {
    loadRows(cds, {"CDOPERADOR", "NMOPERADOR"}, {{"0001", "Ana"}, {"0002", "Bia"}, {"0003", "Caio"}});
    dts.setDataSet(&cds);
    // Connected after the rows are loaded, so scrolls counts only the moves that come after the
    // setup.
    cds.afterScroll = [this](ClientDataSet&) { ++scrolls; };
  }
};

TEST(Pesquisar, APickMakesTheChosenRowCurrent) {
  PickFixture f;
  // Picks count from 1, so 2 is the row "0002". The single scroll below shows that the search
  // raises no further scroll event on the way.
  f.dialogs.queuePick(2);
  EXPECT_TRUE(Pesquisar(f.dialogs, f.dts, "Operador", false, true));
  EXPECT_EQ(f.cds.fieldByName("CDOPERADOR").asString(), "0002");
  EXPECT_EQ(f.scrolls, 1);
  ASSERT_EQ(f.dialogs.log().size(), 1u);
  EXPECT_EQ(f.dialogs.log()[0].kind, Kind::PickList);
  EXPECT_EQ(f.dialogs.log()[0].text, "Operador");
}

TEST(Pesquisar, NoPickLeavesTheCurrentRow) {
  PickFixture f;
  f.cds.last();
  // last() has itself raised a scroll event, so the counter starts again from 0 before the search.
  f.scrolls = 0;
  f.dialogs.queuePick(std::nullopt);
  EXPECT_FALSE(Pesquisar(f.dialogs, f.dts, "Operador"));
  EXPECT_EQ(f.cds.fieldByName("CDOPERADOR").asString(), "0003");
  EXPECT_EQ(f.scrolls, 0);
}

TEST(Pesquisar, AClosedDataSetIsAnErrorNamingTheTitle) {
  PickFixture f;
  f.cds.close();
  try {
    Pesquisar(f.dialogs, f.dts, "Serviço");
    FAIL() << "no error";
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("Serviço"), std::string::npos);
  }
  EXPECT_TRUE(f.dialogs.log().empty());
}

struct ButtonFixture : PickFixture {
  // These references point to controls added to the form, which belongs to the base fixture and is
  // therefore built before them.
  forms::Edit& medCdOperador = form.add<forms::Edit>("medCdOperador");
  TBtnPesquisa& btp = form.add<TBtnPesquisa>("btpPesqOper");
  forms::Edit& edtOutro = form.add<forms::Edit>("edtOutro");
  ButtonFixture() {
    btp.associate = &medCdOperador;
    btp.title = "Operador";
    btp.dataSource = &dts;
    btp.emptyError = "Não há operador cadastrado com permissão para realizar esta operação.";
    btp.beforePesq = [this](TBtnPesquisa&) { journal.push_back("before"); };
    btp.afterPesq = [this](TBtnPesquisa&) {
      journal.push_back("after " + cds.fieldByName("CDOPERADOR").asString());
    };
    // Would write "exit" to the journal if the click took the focus from the field, so the exact
    // journals below also prove that it did not.
    medCdOperador.onExit = [this](forms::Control&) { journal.push_back("exit"); };
    medCdOperador.setFocus();
  }
};

TEST(TBtnPesquisa, ClickRunsBeforeThenTheListThenAfterAndKeepsTheFocus) {
  ButtonFixture f;
  f.dialogs.queuePick(3);
  EXPECT_TRUE(f.user.click("btpPesqOper"));
  EXPECT_EQ(f.journal, (std::vector<std::string>{"before", "after 0003"}));
  EXPECT_EQ(f.form.focused(), &f.medCdOperador);  // no exit step ran either
  // A pick sets the flag and ExitOK(false) clears it. The reader and the setter differ only in the
  // case of their first letter.
  EXPECT_TRUE(f.btp.exitOK());
  f.btp.ExitOK(false);
  EXPECT_FALSE(f.btp.exitOK());
}

TEST(TBtnPesquisa, NoPickRunsNoAfterEvent) {
  ButtonFixture f;
  f.dialogs.queuePick(std::nullopt);
  // Closing the list without a pick is a completed click, but exitOK stays false and afterPesq
  // does not run.
  EXPECT_TRUE(f.user.click("btpPesqOper"));
  EXPECT_EQ(f.journal, std::vector<std::string>{"before"});
  EXPECT_FALSE(f.btp.exitOK());
}

TEST(TBtnPesquisa, AnEmptyListShowsTheEmptyErrorInsteadOfTheList) {
  ButtonFixture f;
  // The rows vanish inside the hook, so the button must look for an empty list after beforePesq,
  // not before it.
  f.btp.beforePesq = [&f](TBtnPesquisa&) {
    f.journal.push_back("before");
    loadRows(f.cds, {"CDOPERADOR", "NMOPERADOR"}, {});  // the reopened query found nobody
  };
  EXPECT_FALSE(f.user.click("btpPesqOper"));
  EXPECT_EQ(f.journal, std::vector<std::string>{"before"});
  EXPECT_EQ(kinds(f.dialogs), std::vector<Kind>{Kind::Message});
  EXPECT_EQ(f.dialogs.log()[0].messageKind, forms::MessageKind::Error);
  EXPECT_EQ(f.dialogs.log()[0].text, "Não há operador cadastrado com permissão para realizar esta operação.");
  EXPECT_EQ(f.form.focused(), &f.medCdOperador);
}

// A button whose screen gave no text of its own still tells the user why no list appears.
TEST(TBtnPesquisa, AListThatIsNotSetUpOrEmptyIsReportedInWordsWithoutAnEmptyError) {
  // The first pass leaves the data set closed, the second opens it without rows. Both must end in
  // the same sentence, built from the title.
  for (const bool opened : {false, true}) {
    ButtonFixture f;
    f.btp.emptyError.clear();
    f.btp.title = "Equipamento";
    f.btp.beforePesq = [&f, opened](TBtnPesquisa&) {
      f.cds.close();
      if (opened) loadRows(f.cds, {"CDOPERADOR", "NMOPERADOR"}, {});
    };
    EXPECT_FALSE(f.user.click("btpPesqOper"));
    ASSERT_EQ(kinds(f.dialogs), std::vector<Kind>{Kind::Message}) << opened;
    EXPECT_EQ(f.dialogs.log()[0].text, "Nenhum item de \"Equipamento\" para escolher.") << opened;
  }
}

TEST(TBtnPesquisa, ARefusalBeforeTheListEndsTheClickSilently) {
  ButtonFixture f;
  // An Abort from the hook ends the click before the list opens, and neither the list nor an error
  // is shown.
  f.btp.beforePesq = [](TBtnPesquisa&) { throw Abort{}; };
  EXPECT_FALSE(f.user.click("btpPesqOper"));
  EXPECT_TRUE(f.dialogs.log().empty());
  EXPECT_TRUE(f.journal.empty());
}

}  // namespace
}  // namespace dlv::house
