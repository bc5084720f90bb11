/*
 * Checks the order of exit and enter steps when the focus moves between nested containers, and
 * what happens when a step aborts, throws or moves the focus itself. A move exits from the old
 * control outwards up to the container both controls share, then enters inwards to the new one.
 * The steps of FocusForm write to one shared journal, so a test usually clears it after its
 * starting move and then compares the exact list.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/abort.h"
#include "forms/buttons.h"
#include "forms/containers.h"
#include "forms/edits.h"
#include "forms_fixture.h"

namespace dlv::forms {
namespace {

using Journal = std::vector<std::string>;

// panHeader { grpInner { edtA, edtB }, edtC }, panBody { edtD }, sbtTool, btnOk
struct FocusForm : test::FormFixture {
  // Members are initialised in the order of declaration, so each container must stand before the
  // controls that name it as parent. The Tab test also expects this order, so moving a line
  // changes its result.
  Panel& panHeader = form.add<Panel>("panHeader");
  GroupBox& grpInner = form.add<GroupBox>("grpInner", &panHeader);
  Edit& edtA = form.add<Edit>("edtA", &grpInner);
  Edit& edtB = form.add<Edit>("edtB", &grpInner);
  Edit& edtC = form.add<Edit>("edtC", &panHeader);
  Panel& panBody = form.add<Panel>("panBody");
  Edit& edtD = form.add<Edit>("edtD", &panBody);
  SpeedButton& sbtTool = form.add<SpeedButton>("sbtTool");
  Button& btnOk = form.add<Button>("btnOk");

  FocusForm() {
    // sbtTool is left out because it cannot take the focus, so it has no enter or exit to record.
    for (Control* c : std::initializer_list<Control*>{&panHeader, &grpInner, &edtA, &edtB, &edtC, &panBody,
                                                      &edtD, &btnOk}) {
      c->onEnter = note("enter " + c->name());
      c->onExit = note("exit " + c->name());
    }
  }
};

TEST(Focus, FirstFocusEntersContainersOutermostFirst) {
  FocusForm f;
  EXPECT_TRUE(f.user.focus("edtA"));
  EXPECT_EQ(f.journal, (Journal{"enter panHeader", "enter grpInner", "enter edtA"}));
  EXPECT_EQ(f.form.focused(), &f.edtA);
}

TEST(Focus, LeavingNestedContainersExitsInnermostFirstThenEntersOutermostFirst) {
  FocusForm f;
  f.user.focus("edtA");
  f.journal.clear();
  EXPECT_TRUE(f.user.focus("edtD"));
  EXPECT_EQ(f.journal,
            (Journal{"exit edtA", "exit grpInner", "exit panHeader", "enter panBody", "enter edtD"}));
}

TEST(Focus, MovingWithinAContainerRunsOnlyTheStepsOfWhatIsLeftAndEntered) {
  FocusForm f;
  f.user.focus("edtA");
  f.journal.clear();
  // edtA and edtC share panHeader, so it gets no step in either direction; only grpInner is left
  // and later entered again.
  f.user.focus("edtC");
  EXPECT_EQ(f.journal, (Journal{"exit edtA", "exit grpInner", "enter edtC"}));
  f.journal.clear();
  f.user.focus("edtB");
  EXPECT_EQ(f.journal, (Journal{"exit edtC", "enter grpInner", "enter edtB"}));
}

TEST(Focus, RefusingExitStepKeepsTheFocusAndRunsNoEnterStep) {
  FocusForm f;
  f.user.focus("edtA");
  f.edtA.onExit = [&](Control&) {
    f.journal.push_back("exit edtA");
    abortSilently();
  };
  f.journal.clear();
  EXPECT_FALSE(f.user.focus("edtD"));
  EXPECT_EQ(f.form.focused(), &f.edtA);
  // The refusal of the innermost control stops the whole walk outwards, so grpInner and panHeader
  // run no exit step either.
  EXPECT_EQ(f.journal, Journal{"exit edtA"});
  // Still on edtA: the next attempt runs its exit step again.
  f.journal.clear();
  f.user.focus("edtD");
  EXPECT_EQ(f.journal, Journal{"exit edtA"});
  EXPECT_TRUE(f.dialogs.log().empty());
}

TEST(Focus, ContainerExitThatPutsTheFocusBackInsideDoesNotReenterTheContainer) {
  // The header's exit step finds a missing value: focus on that editor, message, abort.
  FocusForm f;
  f.user.focus("edtA");
  f.panHeader.onExit = [&](Control&) {
    f.journal.push_back("exit panHeader");
    // At this point edtA and grpInner have been left, but panHeader still counts as entered. edtC
    // is therefore entered without "enter panHeader", and the abort below cancels the move to edtD
    // while the focus stays on edtC.
    f.edtC.setFocus();
    f.dialogs.showMessage(MessageKind::Error, "Cia deve ser informada.");
    abortSilently();
  };
  f.journal.clear();
  EXPECT_FALSE(f.user.focus("edtD"));
  EXPECT_EQ(f.form.focused(), &f.edtC);
  EXPECT_EQ(f.journal, (Journal{"exit edtA", "exit grpInner", "exit panHeader", "enter edtC"}));
  EXPECT_EQ(f.dialogs.messageTexts(), Journal{"Cia deve ser informada."});
  // The focus is logically inside the header again: leaving it runs its exit step once more.
  f.panHeader.onExit = f.note("exit panHeader");
  f.journal.clear();
  EXPECT_TRUE(f.user.focus("edtD"));
  EXPECT_EQ(f.journal, (Journal{"exit edtC", "exit panHeader", "enter panBody", "enter edtD"}));
}

TEST(Focus, CodeMovingTheFocusInsideAnExitStepWins) {
  FocusForm f;
  f.user.focus("edtA");
  f.edtA.onExit = [&](Control&) {
    f.journal.push_back("exit edtA");
    // This step returns normally, without an abort, and its own move still replaces the requested
    // one. edtB lies in the same group, so no container steps run, and edtA is not exited a second
    // time.
    f.edtB.setFocus();
  };
  f.journal.clear();
  f.user.focus("edtD");
  EXPECT_EQ(f.form.focused(), &f.edtB);
  EXPECT_EQ(f.journal, (Journal{"exit edtA", "enter edtB"}));
}

TEST(Focus, ErrorInExitStepIsShownAndKeepsTheFocus) {
  FocusForm f;
  f.user.focus("edtA");
  f.edtA.onExit = [](Control&) { throw std::runtime_error("Valor inválido"); };
  EXPECT_FALSE(f.user.focus("edtD"));
  EXPECT_EQ(f.form.focused(), &f.edtA);
  EXPECT_EQ(f.dialogs.messageTexts(), Journal{"Valor inválido"});
}

TEST(Focus, SpeedButtonClickLeavesTheFocusWhereItWas) {
  FocusForm f;
  f.user.focus("edtA");
  f.sbtTool.onClick = f.note("click sbtTool");
  f.journal.clear();
  EXPECT_TRUE(f.user.click("sbtTool"));
  EXPECT_EQ(f.journal, Journal{"click sbtTool"});
  EXPECT_EQ(f.form.focused(), &f.edtA);
  // Asking the user to focus a speed button is an error in the script, so it throws instead of
  // returning false.
  EXPECT_THROW(f.user.focus("sbtTool"), HarnessError);
}

TEST(Focus, ButtonClickTakesTheFocusFirstAndIsNotRunWhenTheExitRefuses) {
  FocusForm f;
  f.user.focus("edtD");
  f.btnOk.onClick = f.note("click btnOk");
  f.journal.clear();
  f.user.click("btnOk");
  EXPECT_EQ(f.journal, (Journal{"exit edtD", "exit panBody", "enter btnOk", "click btnOk"}));

  f.user.focus("edtD");
  // This step replaces the one that writes to the journal, so an empty journal proves that btnOk
  // was neither entered nor clicked.
  f.edtD.onExit = [](Control&) { abortSilently(); };
  f.journal.clear();
  f.user.click("btnOk");
  EXPECT_TRUE(f.journal.empty());
}

TEST(Focus, TabFollowsTabOrderSkippingWhatCannotTakeTheFocus) {
  FocusForm f;
  f.user.focus("edtA");
  std::vector<std::string> visited;
  for (int i = 0; i < 5; ++i) {
    // The key goes to whichever control has the focus now. Five Tabs from edtA visit the four
    // others and wrap back to edtA, passing over sbtTool.
    f.user.key(f.form.focused()->name(), "Tab");
    visited.push_back(f.form.focused()->name());
  }
  EXPECT_EQ(visited, (Journal{"edtB", "edtC", "edtD", "btnOk", "edtA"}));

  f.edtB.setEnabled(false);
  f.panBody.setVisible(false);
  // The disabled edtB is skipped in both directions: Tab goes from edtA to edtC, and Shift+Tab
  // goes straight back.
  f.user.key("edtA", "Tab");
  EXPECT_EQ(f.form.focused(), &f.edtC);
  f.user.key("edtC", "Shift+Tab");
  EXPECT_EQ(f.form.focused(), &f.edtA);
}

TEST(Focus, ControlsInDisabledOrHiddenContainersCannotTakeTheFocus) {
  FocusForm f;
  f.panHeader.setEnabled(false);
  // effectiveEnabled also takes the containers around the control into account, while enabled
  // reports only its own flag.
  EXPECT_FALSE(f.edtA.effectiveEnabled());
  EXPECT_TRUE(f.edtA.enabled());
  // The same refusal reaches code as FormsError and the simulated user as HarnessError.
  EXPECT_THROW(f.edtA.setFocus(), FormsError);
  EXPECT_THROW(f.user.focus("edtA"), HarnessError);
  // This switches off the children's own flags, so enabling the panel again does not bring them
  // back.
  SetChildEnabled(f.panHeader, false);
  f.panHeader.setEnabled(true);
  EXPECT_FALSE(f.grpInner.enabled());
  EXPECT_FALSE(f.edtA.effectiveEnabled());
  EXPECT_FALSE(f.edtC.effectiveEnabled());
}

TEST(Focus, TypingGoesOnWhereTheCursorMoved) {
  // An editor that moves on when full: the rest of the text lands in the next one.
  FocusForm f;
  f.edtA.setMaxLength(2);
  f.edtA.onChange = [&](Control& c) {
    // typeText names edtA but follows the focus: 1 and 2 fill edtA, this step moves on at length
    // 2, and 3, 4 and 5 arrive in edtB.
    if (c.text().size() == 2) f.edtB.setFocus();
  };
  f.user.focus("edtA");
  f.user.typeText("edtA", "12345");
  EXPECT_EQ(f.edtA.text(), "12");
  EXPECT_EQ(f.edtB.text(), "345");
}

TEST(Focus, TypingNeedsTheFocus) {
  FocusForm f;
  f.user.focus("edtA");
  // typeText never moves the focus by itself, so a test has to call focus first.
  EXPECT_THROW(f.user.typeText("edtB", "x"), HarnessError);
}

}  // namespace
}  // namespace dlv::forms
