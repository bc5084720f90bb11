/*
 * Checks the password authorization at three levels: with a hook standing in for the routine, in
 * the reading of the server's answer, and end to end against a server object in the same process.
 * For the last, AuthServerFixture connects and logs in as operator 0042, answerWith queues what
 * the user does in the modal dialog, and Autoriza then shows that dialog and calls the server
 * object, which records the arguments. The user's part must be queued before Autoriza runs. The
 * hook and the login values outlive a single test, so they are reset here.
 */
#include "house/autoriza.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "core/abort.h"
#include "forms/scripted_dialogs.h"
#include "forms/user_input.h"
#include "house/login.h"
#include "house_fixture.h"
#include "rpc/dispatcher.h"
#include "rpc/errors.h"
#include "rpc/session.h"
#include "rpc/transport.h"

namespace dlv::house {
namespace {

using test::Kind;
using test::kinds;

TEST(Autoriza, TheHookReplacesTheWholeRoutine) {
  forms::ScriptedDialogs dialogs;
  rpc::TNetConnection net("Gam.rdmAutoriza");
  std::string seenKey;
  for (const bool answer : {true, false}) {
    setAutorizaHook([&](forms::Dialogs&, rpc::TNetConnection& c, std::string_view key) {
      // Compares addresses: the hook must get the caller's own connection, not a copy.
      EXPECT_EQ(&c, &net);
      seenKey = std::string(key);
      return answer;
    });
    EXPECT_EQ(Autoriza(dialogs, net, "OP_DEVE_AUTENTICADA"), answer);
    EXPECT_EQ(seenKey, "OP_DEVE_AUTENTICADA");
  }
  // The installed lambda refers to locals of this test, so it must be removed before they go out
  // of scope.
  setAutorizaHook({});
  EXPECT_TRUE(dialogs.log().empty());  // neither a dialog nor a message
}

TEST(Autoriza, AnswersOfTheServerReadAsYesOrNo) {
  for (const Variant& yes : {Variant(true), Variant(1), Variant("S"), Variant("true")})
    EXPECT_TRUE(authorizationAnswer(yes)) << yes.debugString();
  // An empty text counts as no, but a word that is neither yes nor no throws instead of being
  // taken as a refusal.
  for (const Variant& no : {Variant(false), Variant(0), Variant("N"), Variant("")})
    EXPECT_FALSE(authorizationAnswer(no)) << no.debugString();
  EXPECT_THROW(authorizationAnswer(Variant("talvez")), std::runtime_error);
}

// The house routine against an authorization server in process.
struct AuthServerFixture {
  forms::ScriptedDialogs dialogs;
  std::shared_ptr<rpc::Dispatcher> dispatcher;
  rpc::TNetConnection net{"Gam.rdmAutoriza"};
  std::vector<std::vector<Variant>> calls;
  bool failServer = false;

  // Clearing the hook first makes the real routine run. The order below matters: the server object
  // and the transport factory must exist before connect, and the login needs the connection.
  AuthServerFixture() {
    setAutorizaHook({});
    login() = LoginValues{};
    login().operatorCode = "0042";
    auto auth = std::make_shared<rpc::InMemoryAuthenticator>();
    auth->add("0042", "login");
    dispatcher = std::make_shared<rpc::Dispatcher>(std::make_shared<rpc::SessionManager>(auth));
    dispatcher->object("Gam.rdmAutoriza")
        .add("Autoriza", [this](rpc::CallContext&, const std::vector<Variant>& args) {
          // Recorded before the failure switch is looked at, so a call that fails is still
          // counted.
          calls.push_back(args);
          if (failServer) throw rpc::CallError("autorizador fora do ar");
          // Only key, operator and password together give true; "errada" as the password returns
          // false, which is a refusal and not an error.
          return Variant(args.size() == 3 && args[0] == Variant("OP_DEVE_AUTENTICADA") &&
                         args[1] == Variant("0042") && args[2] == Variant("certa"));
        });
    net.setTransportFactory(rpc::inProcessTransportFactory(dispatcher));
    net.setThrowException(false);
    net.connect();
    net.login("0042", "login");
  }
  ~AuthServerFixture() { login() = LoginValues{}; }

  // The user types the password and confirms.
  void answerWith(std::string password) {
    // The password is captured by value because the step runs later, inside Autoriza, when this
    // function has already returned.
    dialogs.queueModal([password](forms::Form& shown) {
      auto& dialog = dynamic_cast<TfrmAutoriza&>(shown);
      EXPECT_EQ(dialog.medCdOperador.text(), "0042");  // the logged-in operator is offered
      forms::UserInput user(shown);
      ASSERT_TRUE(user.focus("edtSenha"));
      if (!password.empty()) {
        ASSERT_TRUE(user.typeText("edtSenha", password));
      }
      // With an empty password the confirmation leaves the dialog open with a message, so the
      // cancel that follows is what ends it.
      user.click("sbtConfirma");
      if (password.empty()) user.click("sbtCancel");
    });
  }
};

TEST(Autoriza, TheRightPasswordIsAuthorisedByTheServer) {
  AuthServerFixture f;
  f.answerWith("certa");
  EXPECT_TRUE(Autoriza(f.dialogs, f.net, "OP_DEVE_AUTENTICADA"));
  ASSERT_EQ(f.calls.size(), 1u);
  // The modal dialog is the only entry: success shows no message.
  EXPECT_EQ(kinds(f.dialogs), std::vector<Kind>{Kind::Modal});
}

TEST(Autoriza, ARefusalIsShownAndAnswersNo) {
  AuthServerFixture f;
  f.answerWith("errada");
  EXPECT_FALSE(Autoriza(f.dialogs, f.net, "OP_DEVE_AUTENTICADA"));
  EXPECT_EQ(f.calls.size(), 1u);
  EXPECT_EQ(f.dialogs.messageTexts(), std::vector<std::string>{"Operação não autorizada."});
}

// The single message comes from the refused confirmation; the cancel adds none, and the empty call
// list shows that the server was not reached.
TEST(Autoriza, AnEmptyPasswordIsRefusedInTheDialogAndCancelAsksNoServer) {
  AuthServerFixture f;
  f.answerWith("");
  EXPECT_FALSE(Autoriza(f.dialogs, f.net, "OP_DEVE_AUTENTICADA"));
  EXPECT_TRUE(f.calls.empty());
  EXPECT_EQ(f.dialogs.messageTexts(), std::vector<std::string>{"Senha deve ser informada."});
}

TEST(Autoriza, AServerErrorIsReportedAndEndsTheHandler) {
  AuthServerFixture f;
  f.failServer = true;
  f.answerWith("certa");
  // Unlike a refusal, which returns false, a failed call leaves by Abort, so the code after
  // Autoriza in a handler does not run.
  EXPECT_THROW(Autoriza(f.dialogs, f.net, "OP_DEVE_AUTENTICADA"), Abort);
  ASSERT_EQ(f.dialogs.messageTexts().size(), 1u);
  EXPECT_NE(f.dialogs.messageTexts()[0].find("autorizador fora do ar"), std::string::npos);
}

}  // namespace
}  // namespace dlv::house
