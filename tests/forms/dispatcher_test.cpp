/*
 * Checks what Dispatcher::run does with an action that completes, aborts or throws, with
 * ScriptedDialogs recording each box that would appear. A completed action gives true. A silent
 * abort gives false and shows nothing, and another exception gives false and shows one error
 * message with its own text. HarnessError passes through to the test. The last test follows the
 * same rules through UserInput on a real form.
 */
#include "forms/dispatcher.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/abort.h"
#include "forms/buttons.h"
#include "forms/forms_error.h"
#include "forms/scripted_dialogs.h"
#include "forms/user_input.h"

namespace dlv::forms {
namespace {

TEST(Dispatcher, SwallowsAbortWithoutMessage) {
  ScriptedDialogs dialogs;
  Dispatcher d(dialogs);
  bool after = false;
  EXPECT_FALSE(d.run([&] {
    // The abort has to leave the action at once, so the assignment after it must not run.
    abortSilently();
    after = true;
  }));
  EXPECT_FALSE(after);
  EXPECT_TRUE(dialogs.log().empty());
}

TEST(Dispatcher, ShowsOtherErrorsWithTheirOwnText) {
  ScriptedDialogs dialogs;
  Dispatcher d(dialogs);
  EXPECT_FALSE(d.run([] { throw std::runtime_error("ORA-00942: table or view does not exist"); }));
  ASSERT_EQ(dialogs.log().size(), 1u);
  EXPECT_EQ(dialogs.log()[0].kind, ScriptedDialogs::Kind::Message);
  EXPECT_EQ(dialogs.log()[0].messageKind, MessageKind::Error);
  EXPECT_EQ(dialogs.log()[0].text, "ORA-00942: table or view does not exist");
}

TEST(Dispatcher, MessageShownBeforeAbortStaysTheOnlyOne) {
  // The house error display shows its text and then aborts: one message, no second error box.
  ScriptedDialogs dialogs;
  Dispatcher d(dialogs);
  d.run([&] {
    dialogs.showMessage(MessageKind::Error, "Filial deve ser informada.");
    abortSilently();
  });
  EXPECT_EQ(dialogs.messageTexts(), std::vector<std::string>{"Filial deve ser informada."});
}

TEST(Dispatcher, LetsHarnessErrorsThrough) {
  ScriptedDialogs dialogs;
  Dispatcher d(dialogs);
  // No answer is queued for this question. If run turned the resulting HarnessError into a message
  // box, a badly scripted test could pass unnoticed.
  EXPECT_THROW(d.run([&] { dialogs.question("Confirma?", {"Sim", "Não"}); }), HarnessError);
}

TEST(Dispatcher, CompletedActionReportsTrue) {
  ScriptedDialogs dialogs;
  int runs = 0;
  EXPECT_TRUE(Dispatcher(dialogs).run([&] { ++runs; }));
  EXPECT_EQ(runs, 1);
}

TEST(UserInputDispatch, EveryUserActionEndsWithTheAfterActionStep) {
  ScriptedDialogs dialogs;
  Form form(dialogs);
  auto& btn = form.add<Button>("btn");
  form.show();
  int refreshed = 0;
  form.afterUserAction = [&](Form&) { ++refreshed; };
  btn.onClick = [](Control&) { abortSilently(); };
  UserInput user(form);
  EXPECT_FALSE(user.click("btn"));
  btn.onClick = [](Control&) { throw std::runtime_error("falhou"); };
  EXPECT_FALSE(user.click("btn"));
  // One click aborts and one throws, and the step after the action still counts both, while only
  // the exception leaves a message.
  EXPECT_EQ(refreshed, 2);
  EXPECT_EQ(dialogs.messageTexts(), std::vector<std::string>{"falhou"});
}

}  // namespace
}  // namespace dlv::forms
