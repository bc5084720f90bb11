/*
 * Checks the progress display in both its forms: the ActiveShowAvi and DeactiveShowAvi pair, and
 * the ShowAvi guard that hides on leaving its scope. The tests compare the dialog log with exactly
 * one show and one hide, so a missing or a repeated hide fails.
 */
#include "house/progress.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/abort.h"
#include "house_fixture.h"

namespace dlv::house {
namespace {

using test::FormFixture;
using test::Kind;
using test::kinds;

// The text appears only for kAviScreen; with kAviMainWindow a given text is dropped and the log
// holds an empty one. Each case gets a new fixture so that its log starts empty.
TEST(ShowAvi, KindOneShowsItsTextKindSixNever) {
  struct Case {
    int kind;
    std::optional<std::string_view> text;
    std::string shown;
  };
  for (const Case& c :
       {Case{kAviScreen, "Verificando dados da Delivery ...", "Verificando dados da Delivery ..."},
        Case{kAviScreen, std::nullopt, ""}, Case{kAviMainWindow, "ignorado", ""},
        Case{kAviMainWindow, std::nullopt, ""}}) {
    FormFixture f;
    ActiveShowAvi(f.form, c.kind, c.text);
    EXPECT_TRUE(f.dialogs.progressShown());
    DeactiveShowAvi(f.form);
    EXPECT_FALSE(f.dialogs.progressShown());
    ASSERT_EQ(kinds(f.dialogs), (std::vector<Kind>{Kind::Progress, Kind::HideProgress}));
    EXPECT_EQ(f.dialogs.log()[0].text, c.shown) << "kind " << c.kind;
  }
}

// Taking the error as a template parameter keeps its exact type when it is thrown, so one helper
// serves both Abort and runtime_error. The check before the throw proves there was something to
// hide.
template <class E>
void throwInsideGuard(FormFixture& f, E error) {
  ShowAvi avi(f.form, kAviScreen, "Atualizando no Servidor ...");
  EXPECT_TRUE(f.dialogs.progressShown());
  throw error;
}

// Covers a silent refusal, a real error and a normal scope end. The last one also builds the guard
// from the dialogs instead of a form, and without a text.
TEST(ShowAvi, HidesOnEveryWayOut) {
  {
    FormFixture f;
    EXPECT_THROW(throwInsideGuard(f, Abort{}), Abort);
    EXPECT_FALSE(f.dialogs.progressShown());
    EXPECT_EQ(kinds(f.dialogs), (std::vector<Kind>{Kind::Progress, Kind::HideProgress}));
  }
  {
    FormFixture f;
    EXPECT_THROW(throwInsideGuard(f, std::runtime_error("rede")), std::runtime_error);
    EXPECT_FALSE(f.dialogs.progressShown());
  }
  {
    FormFixture f;
    { ShowAvi avi(f.dialogs, kAviMainWindow); }
    EXPECT_EQ(kinds(f.dialogs), (std::vector<Kind>{Kind::Progress, Kind::HideProgress}));
  }
}

// Two hide calls and the destructor give three chances to hide, yet only the first may reach the
// dialogs.
TEST(ShowAvi, HiddenEarlyIsNotHiddenAgain) {
  FormFixture f;
  {
    ShowAvi avi(f.form, kAviScreen, "Calculando Preço ...");
    avi.hide();
    EXPECT_FALSE(avi.shown());
    avi.hide();
  }
  EXPECT_EQ(kinds(f.dialogs), (std::vector<Kind>{Kind::Progress, Kind::HideProgress}));
}

}  // namespace
}  // namespace dlv::house
