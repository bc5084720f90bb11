/*
 * Drives a form model through real Qt widgets and checks that the two stay in step. Clicks and
 * keys sent to the widgets must reach the controls of the sample form through their steps, which
 * the tests read back from its journal, its data set and the scripted dialogs. Changes made
 * directly on the model must show in the widgets after a refresh, without running the steps a
 * user's action would. The fixture shows one sample form in a window of its own, while the
 * child-window tests build their own forms inside an MDI area. Focus is compared on both sides, as
 * the model's focused control and as the widget Qt reports, so the window has to be active before
 * input is sent.
 */
#include "qt/form_binder.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <memory>
#include <stdexcept>

#include "forms/richtext/rtf.h"
#include "qt/format_bar.h"
#include "qt/grid_view.h"
#include "qt/show_form.h"
#include "qt_test_support.h"

namespace dlv::qt {
namespace {

using test::app;
using test::click;
using test::pressKey;
using test::pump;
using test::typeText;

// Holds one sample form and the window that shows it. The model is a member and the widgets are
// created in SetUp, so a test can set model values and handlers before its first click, but the
// widgets already exist by then and need a refresh or an action to follow.
class FormBinderTest : public ::testing::Test {
 protected:
  // A QApplication has to exist before the first widget. The members are built before this body
  // runs, but the window pointer among them is still null until SetUp.
  FormBinderTest() { app(); }
  // The window is activated explicitly because Qt reports a focus widget only for the active
  // window. If activation fails, the ASSERT here makes gtest skip the test body, so a desktop that
  // refuses activation shows up as one clear failure and not as many misleading focus mismatches.
  void SetUp() override {
    window.reset(showForm(sample.form, &binder));
    QApplication::setActiveWindow(window.get());
    pump();
    ASSERT_TRUE(window->isActiveWindow());
  }
  // The widgets go first, while the form they show is still alive.
  void TearDown() override { window.reset(); }
  // A missing name is reported but does not stop the test, and the null is returned as it is. A
  // caller that goes straight on to use the result would then crash, so tests that loop over names
  // assert on it as well.
  QWidget* w(const char* name) const {
    QWidget* found = binder->widget(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  forms::Control* focused() const { return sample.form.focused(); }
  // Gives a printable word when no control has the focus, so a failed comparison shows it and no
  // null is dereferenced.
  std::string focusedName() const { return focused() ? focused()->name() : "(none)"; }
  // Moves the focus as the user's click does on a control that takes it on click.
  void focusByModel(const char* name) {
    // The request goes through act, as a user's action would, so the widgets are brought in line
    // with the model afterwards. Focusing through the input object alone would leave that to a
    // later refresh.
    binder->act([&] { return binder->input().focus(name); });
    pump();
  }

  // Declaration order matters here: the sample form is built with a reference to the dialogs, so
  // they come first, and the window comes last so that it would be destroyed before the form even
  // without TearDown.
  forms::ScriptedDialogs dialogs;
  test::SampleForm sample{dialogs};
  FormBinder* binder = nullptr;
  std::unique_ptr<QWidget> window;
};

// The class name is compared exactly, so a widget of a derived class with its own meta-object
// would fail even where a cast to the base succeeds. Looking the same name up from the window
// proves that the widget sits in its tree and that no other widget is found first under that name.
TEST_F(FormBinderTest, EveryControlBecomesAWidgetNamedAfterIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"panBotoes", "QFrame"},      {"sbtImp", "QToolButton"},      {"lblFilial", "QLabel"},
      {"medFilial", "QLineEdit"},   {"dteData", "QLineEdit"},       {"edtCia", "QLineEdit"},
      {"cbxSituacao", "QComboBox"}, {"btnCarregar", "QPushButton"}, {"grbOpcoes", "QGroupBox"},
      {"imgLogo", "QLabel"},        {"pgcPadrao", "QTabWidget"},    {"dbgPadrao", "dlv::qt::GridView"},
      {"dbnPadrao", "QFrame"},      {"dbeNumero", "QLineEdit"},     {"dbtSituacao", "QLabel"},
      {"dbrObs", "QTextEdit"},
  };
  for (const auto& [name, kind] : cases) {
    QWidget* widget = w(name);
    ASSERT_NE(widget, nullptr) << name;
    EXPECT_EQ(widget->objectName().toStdString(), name);
    EXPECT_STREQ(widget->metaObject()->className(), kind) << name;
    EXPECT_EQ(window->findChild<QWidget*>(name), widget) << name;
  }
  EXPECT_EQ(window->windowTitle().toStdString(), "Amostra de controles");
  EXPECT_EQ(qobject_cast<QLabel*>(w("lblFilial"))->text().toStdString(), "Filial:");
  EXPECT_EQ(qobject_cast<QPushButton*>(w("btnCarregar"))->text().toStdString(), "&Carregar");
  EXPECT_EQ(w("sbtSalva")->toolTip().toStdString(), "Salvar");
  // The data-aware controls already show the current record after the first display, with no
  // refresh made by the test.
  EXPECT_EQ(qobject_cast<QLineEdit*>(w("dbeNumero"))->text().toStdString(), "1001");
  EXPECT_EQ(qobject_cast<QLabel*>(w("dbtSituacao"))->text().toStdString(), "1");
  EXPECT_EQ(qobject_cast<QComboBox*>(w("cbxSituacao"))->count(), 3);
  EXPECT_EQ(qobject_cast<QTabWidget*>(w("pgcPadrao"))->tabText(1).toStdString(), "Delivery");
}

// The change step runs once per typed character and sees the text already in upper case, hence A
// and then AB in the journal. The widget's text is checked beside the model's because the editor
// must show what the model made of the key, not the key itself.
TEST_F(FormBinderTest, ClickAndTypingInAnEditReachTheModelThroughItsSteps) {
  click(w("edtCia"));
  EXPECT_EQ(focusedName(), "edtCia");
  EXPECT_EQ(QApplication::focusWidget(), w("edtCia"));
  typeText("ab");
  EXPECT_EQ(sample.form.get<forms::Edit>("edtCia").text(), "AB");  // upper-case editor
  EXPECT_EQ(qobject_cast<QLineEdit*>(w("edtCia"))->text().toStdString(), "AB");
  EXPECT_EQ(sample.journal, (std::vector<std::string>{"enter edtCia", "change A", "change AB"}));
  pressKey(Qt::Key_Backspace);
  EXPECT_EQ(sample.form.get<forms::Edit>("edtCia").text(), "A");
  EXPECT_EQ(qobject_cast<QLineEdit*>(w("edtCia"))->text().toStdString(), "A");
}

// The selection is made in two ways, by Ctrl+A and by a call on the widget. In both cases the next
// key must act on the widget's selection: the typed n leaves only n, and Delete then leaves
// nothing.
TEST_F(FormBinderTest, SelectingAllAndTypingReplacesTheText) {
  auto& obs = sample.form.get<forms::Edit>("edtObs");
  click(w("edtObs"));
  ASSERT_EQ(focusedName(), "edtObs");
  pressKey(Qt::Key_A, Qt::ControlModifier);
  EXPECT_TRUE(qobject_cast<QLineEdit*>(w("edtObs"))->hasSelectedText());
  typeText("n");
  EXPECT_EQ(obs.text(), "n");
  qobject_cast<QLineEdit*>(w("edtObs"))->selectAll();
  pressKey(Qt::Key_Delete);
  EXPECT_EQ(obs.text(), "");
  EXPECT_EQ(qobject_cast<QLineEdit*>(w("edtObs"))->text().toStdString(), "");
}

// Of the four typed characters the mask drops the exclamation mark and puts the others in upper
// case. The model's text is AB1, while the widget also shows the unfilled fourth position as a
// blank, which gives AB1 followed by a space.
TEST_F(FormBinderTest, AMaskedEditShowsItsBlanksAndRefusesWhatDoesNotFit) {
  click(w("medFilial"));
  ASSERT_EQ(focusedName(), "medFilial");
  typeText("ab!1");
  EXPECT_EQ(sample.form.get<forms::MaskEdit>("medFilial").text(), "AB1");
  EXPECT_EQ(qobject_cast<QLineEdit*>(w("medFilial"))->text().toStdString(), "AB1 ");
}

TEST_F(FormBinderTest, AnExitStepThatRefusesKeepsTheQtFocusWhereTheModelHasIt) {
  click(w("edtCia"));
  ASSERT_EQ(focusedName(), "edtCia");
  // The refusal is set only after edtCia has the focus, and the journal is cleared, so what
  // follows records the refused move alone.
  sample.refuseExit = true;
  sample.journal.clear();
  click(w("medFilial"));
  EXPECT_EQ(focusedName(), "edtCia");
  EXPECT_EQ(QApplication::focusWidget(), w("edtCia"));
  // One exit entry and nothing else: putting the Qt focus back must not ask the exit step a second
  // time.
  EXPECT_EQ(sample.journal, (std::vector<std::string>{"exit edtCia"}));
  // The same click succeeds once the step allows it, which shows that a refused move leaves no
  // state behind that blocks later ones.
  sample.refuseExit = false;
  click(w("medFilial"));
  EXPECT_EQ(focusedName(), "medFilial");
  EXPECT_EQ(QApplication::focusWidget(), w("medFilial"));
}

// Both directions are tried, so the order must be the model's forwards and backwards. Qt's own tab
// chain could move its focus to another widget than the model's, which the paired checks would
// catch.
TEST_F(FormBinderTest, TabMovesTheFocusInTheModelsTabOrder) {
  click(w("medFilial"));
  pressKey(Qt::Key_Tab);
  EXPECT_EQ(focusedName(), "dteData");
  EXPECT_EQ(QApplication::focusWidget(), w("dteData"));
  pressKey(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(focusedName(), "medFilial");
  EXPECT_EQ(QApplication::focusWidget(), w("medFilial"));
}

// The speed button runs its step with no exit entry, since the focus never leaves edtCia. The push
// button takes the focus first, so the exit step of edtCia comes before its own step; a step that
// reads the edited value relies on that order.
TEST_F(FormBinderTest, APushButtonTakesTheFocusAndASpeedButtonLeavesIt) {
  click(w("edtCia"));
  sample.journal.clear();
  click(w("sbtSalva"));
  EXPECT_EQ(sample.journal, (std::vector<std::string>{"sbtSalva"}));
  EXPECT_EQ(focusedName(), "edtCia");
  EXPECT_EQ(QApplication::focusWidget(), w("edtCia"));
  click(w("btnCarregar"));
  EXPECT_EQ(sample.journal, (std::vector<std::string>{"sbtSalva", "exit edtCia", "carregar"}));
  EXPECT_EQ(focusedName(), "btnCarregar");
  EXPECT_EQ(QApplication::focusWidget(), w("btnCarregar"));
}

// The tab is clicked at the centre of its rectangle in the tab bar, as a user would. The second
// half sets the page on the model, and the journal keeps its single entry although the widget's
// current index changes during the refresh.
TEST_F(FormBinderTest, AUsersTabPickRunsTheChangeStepAndOneFromCodeDoesNot) {
  auto* tabs = qobject_cast<QTabWidget*>(w("pgcPadrao"));
  QTabBar* bar = tabs->tabBar();
  click(bar, bar->tabRect(1).center());
  auto& pgc = sample.form.get<forms::PageControl>("pgcPadrao");
  EXPECT_EQ(pgc.activePage()->name(), "tshDelivery");
  EXPECT_EQ(tabs->currentIndex(), 1);
  EXPECT_EQ(sample.journal, (std::vector<std::string>{"tab change"}));
  pgc.setActivePage(&sample.form.get<forms::TabSheet>("tshLista"));
  binder->refresh();
  EXPECT_EQ(tabs->currentIndex(), 0);
  EXPECT_EQ(sample.journal.size(), 1u);
}

// Qt hides the page that held the focus and hands the focus to a widget of its own choice before
// it reports the new page: the model must hear the tab pick, not a focus move nobody made.
TEST_F(FormBinderTest, ATabClickedWhileTheFocusIsOnThePageRunsOnlyTheTabPick) {
  // The new page offers Qt nothing to focus, so Qt looks for a widget outside it.
  sample.form.get<forms::DBEdit>("dbeNumero").setEnabled(false);
  // With both editors of the new page disabled, the controls named in the loop below are left as
  // candidates. Each gets an enter handler that writes to the journal, so a stray focus move would
  // appear as an extra entry beside the tab change.
  sample.form.get<forms::DBRichEdit>("dbrObs").setEnabled(false);
  for (const char* name : {"medFilial", "dteData", "cbxSituacao", "btnCarregar", "edtObs"})
    sample.form.get<forms::Control>(name).onEnter = [this](forms::Control& c) {
      sample.journal.push_back("enter " + c.name());
    };
  auto* tabs = qobject_cast<QTabWidget*>(w("pgcPadrao"));
  QTabBar* bar = tabs->tabBar();
  auto* grid = qobject_cast<GridView*>(w("dbgPadrao"));
  // The focus has to be on the page that is about to be hidden, otherwise Qt would have no reason
  // to move it.
  click(grid->viewport(), grid->cellRect(1, 0).center());
  ASSERT_EQ(focusedName(), "dbgPadrao");
  sample.journal.clear();
  click(bar, bar->tabRect(1).center());
  EXPECT_EQ(sample.journal, (std::vector<std::string>{"tab change"}));
  EXPECT_EQ(sample.form.get<forms::PageControl>("pgcPadrao").activePage()->name(), "tshDelivery");
  EXPECT_EQ(tabs->currentIndex(), 1);
  // The grid can no longer hold the focus once its page is hidden, so the model passes it to the
  // page control.
  EXPECT_EQ(focusedName(), "pgcPadrao");
  // A tab the model refuses leaves the page where it was.
  sample.form.get<forms::PageControl>("pgcPadrao").onChanging = [](forms::Control&, bool& allow) {
    // Qt's tab bar may already have switched by the time the model is asked, so the check below
    // covers the widget's index as well as the model's page.
    allow = false;
  };
  click(bar, bar->tabRect(0).center());
  EXPECT_EQ(tabs->currentIndex(), 1);
  EXPECT_EQ(sample.form.get<forms::PageControl>("pgcPadrao").activePage()->name(), "tshDelivery");
}

// A window where no control holds the focus (a dialog just shown) still takes its own keys.
TEST_F(FormBinderTest, F1AndMenuShortcutsWorkWhileNoControlHasTheFocus) {
  // Guards the premise: if the form gave the focus to a control on showing, the test would no
  // longer cover the case in its name.
  ASSERT_EQ(focused(), nullptr);
  sample.form.helpFile = "DlvHelp.hlp";
  sample.form.helpContext = 10101700;
  // The keys go to the window itself because there is no focused widget to send them to. F1 ends
  // in a help request carrying the form's context number, which the scripted dialogs log without
  // opening anything.
  test::sendKey(window.get(), Qt::Key_F1);
  ASSERT_EQ(dialogs.log().size(), 1u);
  EXPECT_EQ(dialogs.log()[0].kind, forms::ScriptedDialogs::Kind::Help);
  EXPECT_EQ(dialogs.log()[0].helpContext, 10101700);
  test::sendKey(window.get(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(sample.journal.back(), "salvar");
}

TEST_F(FormBinderTest, AComboPickByKeyboardRunsTheChangeStep) {
  // The focus is set through the model, since a mouse click on a combo box would open its list and
  // the arrow key would then go to the popup.
  focusByModel("cbxSituacao");
  ASSERT_EQ(QApplication::focusWidget(), w("cbxSituacao"));
  pressKey(Qt::Key_Down);
  auto& cbx = sample.form.get<forms::ComboBox>("cbxSituacao");
  EXPECT_EQ(cbx.itemIndex(), 1);
  EXPECT_EQ(sample.journal.back(), "combo Fechada");
  // From code: the widget follows, no step runs.
  cbx.setItemIndex(2);
  binder->refresh();
  EXPECT_EQ(qobject_cast<QComboBox*>(w("cbxSituacao"))->currentIndex(), 2);
  EXPECT_EQ(sample.journal.back(), "combo Fechada");
}

// The keyboard shortcut and the triggered action each add one entry, so a count of 2 shows that
// both paths work and that neither runs the step twice. The action's text carries the key after a
// tab character, which Qt menus show in the shortcut column.
TEST_F(FormBinderTest, AMenuShortcutAndTheMenuItemRunTheSameStep) {
  click(w("edtCia"));
  pressKey(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(sample.journal.back(), "salvar");
  QAction* action = binder->action("mnuSalvar");
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->text().toStdString(), "&Salvar\tCtrl+S");
  action->trigger();
  EXPECT_EQ(std::count(sample.journal.begin(), sample.journal.end(), "salvar"), 2);
  EXPECT_TRUE(binder->action("mnuDetalhes")->isChecked());
  EXPECT_EQ(sample.form.get<forms::Edit>("edtCia").text(), "");  // Ctrl+S typed nothing
}

// The setters are called outside act, so nothing reaches the widgets until the one refresh in the
// middle. All the changes are made first and checked after it, which also shows that a single
// refresh carries them together.
TEST_F(FormBinderTest, ChangesMadeByCodeReachTheWidgetsOnRefresh) {
  auto& obs = sample.form.get<forms::Edit>("edtObs");
  obs.setEnabled(false);
  obs.setHint("Observa\xC3\xA7\xC3\xA3o");
  obs.setText("nova");
  auto& cia = sample.form.get<forms::Edit>("edtCia");
  cia.setColor(forms::clInfoBk);
  cia.setFontColor(forms::clRed);
  sample.form.get<forms::Label>("lblData").setCaption("Emiss\xC3\xA3o:");
  sample.form.get<forms::SpeedButton>("sbtLimpar").setVisible(false);
  auto& cbx = sample.form.get<forms::ComboBox>("cbxSituacao");
  // The list is replaced, not extended: the count of 1 further down would fail if old entries
  // stayed in the widget.
  cbx.clearItems();
  cbx.addItem("Todas");
  sample.form.get<forms::TabSheet>("tshDelivery").setTabVisible(false);
  sample.form.get<forms::MenuItem>("mnuDetalhes").setChecked(false);
  sample.form.get<forms::MenuItem>("mnuFechar").setEnabled(false);
  auto& panel = sample.form.get<forms::Panel>("panAviso");
  panel.setCaption("Delivery cancelada");
  panel.setFontColor(forms::clRed);
  sample.form.setWindowState(forms::WindowState::Maximized);
  binder->refresh();

  // A panel drawn as a caption strip shows its caption.
  auto* caption = qobject_cast<QLabel*>(w("panAviso"));
  ASSERT_NE(caption, nullptr);
  EXPECT_TRUE(caption->isVisible());
  EXPECT_EQ(caption->text().toStdString(), "Delivery cancelada");
  EXPECT_EQ(caption->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  EXPECT_TRUE(window->windowState().testFlag(Qt::WindowMaximized));

  EXPECT_FALSE(w("edtObs")->isEnabled());
  EXPECT_EQ(w("edtObs")->toolTip().toStdString(), "Observa\xC3\xA7\xC3\xA3o");
  EXPECT_EQ(qobject_cast<QLineEdit*>(w("edtObs"))->text().toStdString(), "nova");
  const QPalette pal = w("edtCia")->palette();
  // The system colour clInfoBk follows the application's palette and is compared with its tooltip
  // background, whereas clRed is a fixed colour and must come out as 255, 0, 0.
  EXPECT_EQ(pal.color(QPalette::Base), QApplication::palette().color(QPalette::ToolTipBase));
  EXPECT_EQ(pal.color(QPalette::Text), QColor(255, 0, 0));
  EXPECT_EQ(qobject_cast<QLabel*>(w("lblData"))->text().toStdString(), "Emiss\xC3\xA3o:");
  EXPECT_FALSE(w("sbtLimpar")->isVisible());
  auto* box = qobject_cast<QComboBox*>(w("cbxSituacao"));
  ASSERT_EQ(box->count(), 1);
  EXPECT_EQ(box->itemText(0).toStdString(), "Todas");
  // The hidden page keeps its index in the tab widget, so later positions do not shift. It is
  // asked for by index 1, the same one it has while visible.
  EXPECT_FALSE(qobject_cast<QTabWidget*>(w("pgcPadrao"))->isTabVisible(1));
  EXPECT_FALSE(binder->action("mnuDetalhes")->isChecked());
  EXPECT_FALSE(binder->action("mnuFechar")->isEnabled());
}

TEST_F(FormBinderTest, ClosingTheWindowClosesTheForm) {
  bool asked = false;
  // The first question is answered with false and flips the flag, so the second close is allowed.
  // The form and the window are checked after each attempt, because a refused close must leave
  // both showing.
  sample.form.onCloseQuery = [&](forms::Form&, bool& canClose) {
    canClose = asked;
    asked = true;
  };
  window->close();
  EXPECT_TRUE(sample.form.visible());  // refused the first time
  EXPECT_TRUE(window->isVisible());
  window->close();
  EXPECT_FALSE(sample.form.visible());
  // The closed window is hidden but still exists, as it is read here and deleted in TearDown.
  EXPECT_FALSE(window->isVisible());
}

// The exception must not leave the click handler, since Qt does not support exceptions passing
// through its event loop. A runtime_error becomes one message with its own text; Abort ends the
// step without one, so the count stays at 1.
TEST_F(FormBinderTest, AnErrorInAStepIsShownAndAnAbortIsSilent) {
  auto& btn = sample.form.get<forms::Button>("btnCarregar");
  btn.onClick = [](forms::Control&) { throw std::runtime_error("Filial n\xC3\xA3o encontrada"); };
  click(w("btnCarregar"));
  EXPECT_EQ(dialogs.messageTexts(), (std::vector<std::string>{"Filial n\xC3\xA3o encontrada"}));
  btn.onClick = [](forms::Control&) { throw Abort(); };
  click(w("btnCarregar"));
  EXPECT_EQ(dialogs.messageTexts().size(), 1u);
}

TEST_F(FormBinderTest, ADataAwareEditEditsItsRecordAndTheNavigatorMovesIt) {
  auto* tabs = qobject_cast<QTabWidget*>(w("pgcPadrao"));
  click(tabs->tabBar(), tabs->tabBar()->tabRect(1).center());
  click(w("dbeNumero"));
  ASSERT_EQ(focusedName(), "dbeNumero");
  // The digit is added at the end of the text 1001, which gives 10019. The first key also puts the
  // data set into edit state, but the field itself is checked only after the editor has been left.
  typeText("9");
  EXPECT_EQ(sample.cds.state(), DataSetState::Edit);
  // Changing the page takes the focus from the editor, and that is what writes its text to the
  // field.
  click(tabs->tabBar(), tabs->tabBar()->tabRect(0).center());
  EXPECT_EQ(sample.cds.fieldByName("NUMERO").asString(), "10019");  // written when the editor was left
  // The navigator's buttons are child widgets, found by the navigator's name, a dot and the
  // button's name.
  QWidget* next = window->findChild<QWidget*>("dbnPadrao.Next");
  ASSERT_NE(next, nullptr);
  click(next);
  EXPECT_EQ(sample.cds.state(), DataSetState::Browse);  // the move posted the record
  EXPECT_EQ(sample.cds.recNo(), 2);
  EXPECT_EQ(qobject_cast<QLabel*>(w("dbtSituacao"))->text().toStdString(), "3");
  EXPECT_TRUE(window->findChild<QWidget*>("dbnPadrao.First")->isEnabled());
  // On the last record Next has nowhere to go and must be disabled. After the first move, First
  // was enabled for the matching reason.
  click(window->findChild<QWidget*>("dbnPadrao.Last"));
  EXPECT_FALSE(window->findChild<QWidget*>("dbnPadrao.Next")->isEnabled());
  // The buttons' hints are the model's.
  EXPECT_EQ(next->toolTip().toStdString(), "Next");
  sample.form.get<forms::DBNavigator>("dbnPadrao").setButtonHint(forms::NavButton::Next, "Pr\xC3\xB3ximo");
  binder->refresh();
  EXPECT_EQ(next->toolTip().toStdString(), "Pr\xC3\xB3ximo");
}

// The step closes the form from inside its own button's click, so the frame may be deleted only
// after that click has finished. The QPointers become null when their widgets are destroyed, which
// lets the test ask about them afterwards without touching freed memory.
TEST(FormBinderInAFrame, AScreenThatClosesItselfClosesItsChildWindowFrame) {
  app();
  forms::ScriptedDialogs dialogs;
  test::SampleForm sample(dialogs);
  sample.form.get<forms::Button>("btnCarregar").onClick = [&](forms::Control&) { sample.form.close(); };
  QMdiArea area;
  auto* binder = new FormBinder(sample.form);
  QPointer<QWidget> inner = binder->window();
  QPointer<QMdiSubWindow> frame = area.addSubWindow(inner);
  frame->setAttribute(Qt::WA_DeleteOnClose);
  area.show();
  frame->show();
  pump();
  click(binder->widget("btnCarregar"));
  EXPECT_FALSE(sample.form.visible());
  // Deletion on close is a deferred delete, which Qt delivers when control returns to a running
  // event loop. The test runs none, so it sends those events itself, for at most five rounds, and
  // stops as soon as the frame is gone.
  for (int i = 0; i < 5 && frame; ++i) {
    pump();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_TRUE(frame.isNull());
  EXPECT_TRUE(inner.isNull());
}

// A step that brings another child window to the front (a screen handing a flight over to
// another) leaves it there: the screen whose button was clicked does not take the focus back.
TEST(FormBinderInAFrame, AChildWindowAStepBroughtToTheFrontStaysInFront) {
  // Both forms are declared before the area, so the area and its child windows are destroyed while
  // the forms still exist.
  app();
  forms::ScriptedDialogs dialogs;
  test::SampleForm first(dialogs);
  test::SampleForm second(dialogs);
  QMdiArea area;
  auto* firstBinder = new FormBinder(first.form);
  auto* secondBinder = new FormBinder(second.form);
  QMdiSubWindow* firstFrame = area.addSubWindow(firstBinder->window());
  QMdiSubWindow* secondFrame = area.addSubWindow(secondBinder->window());
  area.show();
  secondFrame->show();
  firstFrame->show();
  QApplication::setActiveWindow(&area);
  // The first window is made active before the click, so that finding the second one active at the
  // end can only come from the step.
  area.setActiveSubWindow(firstFrame);
  pump();
  first.form.get<forms::Button>("btnCarregar").onClick = [&](forms::Control&) {
    area.setActiveSubWindow(secondFrame);
  };
  click(firstBinder->widget("btnCarregar"));
  pump();
  EXPECT_EQ(area.activeSubWindow(), secondFrame);
  // The active frame alone is not proof enough: the keyboard focus must be inside it too, or on
  // the frame itself when none of its controls has taken it.
  EXPECT_TRUE(secondFrame->isAncestorOf(QApplication::focusWidget()) ||
              QApplication::focusWidget() == secondFrame);
}

// The sample form in a child window of a host whose menu has its own shortcuts: Ctrl+M opens
// (counted in `opened`), Ctrl+V the flights (counted in `flights`).
struct FormInAHost {
  // Members are initialised in the order they are declared, so this one creates the application
  // before the QMainWindow below is built. The comma expression gives the call a value to store.
  bool appReady = (app(), true);  // before any widget
  forms::ScriptedDialogs dialogs;
  test::SampleForm sample{dialogs};
  // Declared after the sample form and so destroyed before it, together with the area and the
  // child window it owns.
  QMainWindow host;
  int opened = 0;
  int flights = 0;
  FormBinder* binder = nullptr;
  FormInAHost() {
    auto* area = new QMdiArea;
    host.setCentralWidget(area);
    QMenu* menu = host.menuBar()->addMenu("&Delivery");
    QAction* open = menu->addAction("&Manuten\xC3\xA7\xC3\xA3o");
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    // The handlers keep a pointer to this object, so it must stay where it was built. That holds
    // because QMainWindow cannot be copied or moved, and so neither can the struct.
    QObject::connect(open, &QAction::triggered, [this] { ++opened; });
    QAction* flightsItem = menu->addAction("&V\xC3\xB4os Atendidos");
    flightsItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    QObject::connect(flightsItem, &QAction::triggered, [this] { ++flights; });
    binder = new FormBinder(sample.form);
    QMdiSubWindow* frame = area->addSubWindow(binder->window());
    host.show();
    frame->show();
    QApplication::setActiveWindow(&host);
    pump();
  }
};

// The host's own menu shortcuts work while a child window's control has the focus; the screen's
// own shortcuts still reach its model, and plain keys still type.
TEST(FormBinderInAFrame, TheHostsMenuShortcutsWorkWhileAChildHasTheFocus) {
  FormInAHost f;
  click(f.binder->widget("edtCia"));
  ASSERT_EQ(f.sample.form.focused()->name(), "edtCia");
  // QTest::keyClick tries the shortcuts before it delivers the press, so the host's menu gets its
  // chance as with a real keyboard. One opening and an empty edit show that the key was used once
  // and not typed as well.
  QTest::keyClick(f.binder->widget("edtCia"), Qt::Key_M, Qt::ControlModifier);
  EXPECT_EQ(f.opened, 1);
  EXPECT_EQ(f.sample.form.get<forms::Edit>("edtCia").text(), "");
  QTest::keyClick(f.binder->widget("edtCia"), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(f.sample.journal.back(), "salvar");
  QTest::keyClick(f.binder->widget("edtCia"), Qt::Key_X);
  EXPECT_EQ(f.sample.form.get<forms::Edit>("edtCia").text(), "X");
}

// In the observation editor its paste key is its own, though the host's menu has an item on the
// same keys; a key the editor does not own still reaches the host.
TEST(FormBinderInAFrame, TheObservationEditorKeepsItsPasteFromTheHostsMenu) {
  FormInAHost f;
  auto* tabs = qobject_cast<QTabWidget*>(f.binder->widget("pgcPadrao"));
  click(tabs->tabBar(), tabs->tabBar()->tabRect(1).center());
  auto* edit = qobject_cast<QTextEdit*>(f.binder->widget("dbrObs"));
  click(edit->viewport());
  ASSERT_EQ(f.sample.form.focused()->name(), "dbrObs");
  // The pasted text starts with a blank, so that the result reads as two words after Obs 1001 and
  // a lost leading blank would be noticed.
  QApplication::clipboard()->setText(QStringLiteral(" colado"));
  // The click left the cursor wherever the mouse hit, so it is moved to a known place before
  // pasting.
  edit->moveCursor(QTextCursor::End);
  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  // The host's Ctrl+V item must not run while the editor has the focus. The model's text is
  // checked beside the widget's, because a paste handled by Qt alone would show on screen and
  // never reach the record.
  EXPECT_EQ(f.flights, 0);
  EXPECT_EQ(edit->toPlainText().toStdString(), "Obs 1001 colado");
  EXPECT_EQ(f.sample.form.get<forms::DBRichEdit>("dbrObs").plainText(), "Obs 1001 colado");
  EXPECT_EQ(f.sample.cds.state(), DataSetState::Edit) << "the pasted text waits to be confirmed";
  QTest::keyClick(edit, Qt::Key_M, Qt::ControlModifier);
  EXPECT_EQ(f.opened, 1);
}

// Qt hands the focus back to some widget when a window is activated again (after a progress
// window, say); the model's focus stays, and the widget Qt picked shows no caret of a focus it
// does not have.
TEST_F(FormBinderTest, AFocusQtHandsToAnotherWidgetGoesBackAndLeavesNoCaretBehind) {
  click(w("edtCia"));
  ASSERT_EQ(focusedName(), "edtCia");
  QWidget* other = w("edtObs");
  const QImage before = other->grab().toImage();
  // The reason is the one Qt gives when a window becomes active, not that of a click or a Tab, so
  // the move does not count as the user's and the model keeps its focus.
  other->setFocus(Qt::ActiveWindowFocusReason);
  pump();
  EXPECT_EQ(focusedName(), "edtCia");
  EXPECT_EQ(QApplication::focusWidget(), w("edtCia"));
  // Comparing pictures catches what the focus checks cannot: a caret or focus frame still painted
  // in a widget that has already lost the focus.
  EXPECT_EQ(other->grab().toImage(), before);
}

// ---- grid

class GridBinderTest : public FormBinderTest {
 protected:
  // The view is looked up on each call and cast without a check, so it is null if the grid became
  // another kind of widget.
  GridView* grid() const { return qobject_cast<GridView*>(w("dbgPadrao")); }
  forms::DBGrid& model() const { return sample.form.get<forms::DBGrid>("dbgPadrao"); }
};

// The view counts rows from 0 and the data set from 1: a click on row 1 gives record 2, and the
// Down key then gives record 3 on row 2. Columns count from 0 on both sides.
TEST_F(GridBinderTest, AClickOnACellMovesRowAndColumnAndTheFocus) {
  click(w("edtCia"));
  GridView* view = grid();
  click(view->viewport(), view->cellRect(1, 2).center());
  EXPECT_EQ(sample.cds.recNo(), 2);
  EXPECT_EQ(model().selectedIndex(), 2);
  EXPECT_EQ(focusedName(), "dbgPadrao");
  EXPECT_EQ(QApplication::focusWidget(), view);
  EXPECT_EQ(view->currentIndex().row(), 1);
  EXPECT_EQ(view->currentIndex().column(), 2);
  // Keys move the model's cell; the view follows.
  pressKey(Qt::Key_Down);
  EXPECT_EQ(sample.cds.recNo(), 3);
  EXPECT_EQ(view->currentIndex().row(), 2);
}

// A click below the last row, or in a grid whose data set is closed, still moves the focus to the
// grid: leaving the control that had it runs its exit step, as for any control the user clicks.
TEST_F(GridBinderTest, AClickBesideTheCellsMovesTheFocusToTheGrid) {
  int exits = 0;
  // This replaces the sample form's own exit step with a counter, so a focus that went to and fro
  // would show as a count above 1.
  sample.form.get<forms::Edit>("edtCia").onExit = [&](forms::Control&) { ++exits; };
  click(w("edtCia"));
  ASSERT_EQ(focusedName(), "edtCia");
  GridView* view = grid();
  sample.cds.close();
  binder->refresh();
  // Four pixels above the bottom edge lies below any row, since the closed data set leaves the
  // grid empty.
  click(view->viewport(), QPoint(view->viewport()->width() / 2, view->viewport()->height() - 4));
  EXPECT_EQ(focusedName(), "dbgPadrao");
  EXPECT_EQ(QApplication::focusWidget(), view);
  EXPECT_EQ(exits, 1);
}

// The first key both opens the editor and becomes its first character, so XY arrives whole. Enter
// closes the editor and writes the field, and the view's own model is read as well, so that a
// stale cell would be noticed.
TEST_F(GridBinderTest, TypingOpensTheInPlaceEditorAndEnterWritesTheField) {
  GridView* view = grid();
  click(view->viewport(), view->cellRect(0, 1).center());
  ASSERT_EQ(model().selectedIndex(), 1);
  typeText("XY");
  EXPECT_TRUE(model().editorMode());
  EXPECT_EQ(sample.cds.state(), DataSetState::Edit);
  EXPECT_TRUE(view->inPlaceEditor()->isVisible());
  EXPECT_EQ(view->inPlaceEditor()->text().toStdString(), "XY");
  pressKey(Qt::Key_Return);
  EXPECT_FALSE(model().editorMode());
  EXPECT_FALSE(view->inPlaceEditor()->isVisible());
  EXPECT_EQ(sample.cds.fieldByName("SGCIA").asString(), "XY");
  EXPECT_EQ(view->model()->data(view->model()->index(0, 1)).toString().toStdString(), "XY");
}

// Widths travel both ways. A resize in the header is written to the model at once, while a width
// set in code waits for the refresh, which must not put the user's width back.
TEST_F(GridBinderTest, AColumnTheUserWidensKeepsItsWidthInTheModel) {
  GridView* view = grid();
  view->horizontalHeader()->resizeSection(0, 140);
  EXPECT_EQ(model().column(0).width, 140);
  model().column(1).width = 90;  // and one the screen sets reaches the view
  binder->refresh();
  EXPECT_EQ(view->columnWidth(1), 90);
}

TEST_F(GridBinderTest, TheCellButtonRunsTheGridsButtonStep) {
  GridView* view = grid();
  // The first click makes the cell current and gives the grid the focus, so the second one tests
  // only the button. Its place comes from the same GridDelegate function the test can call with
  // the cell's rectangle, not from fixed pixels.
  click(view->viewport(), view->cellRect(0, 1).center());
  ASSERT_EQ(focusedName(), "dbgPadrao");
  const QRect button = GridDelegate::buttonRect(view->cellRect(0, 1));
  click(view->viewport(), button.center());
  EXPECT_EQ(sample.journal.back(), "cell button");
}

// Accepts a range of reds, because the smoothed edges of drawn text are mixed with the background
// and may hold few pixels of the pure colour. The limits are inclusive because QRect's bottom and
// right are the last row and column inside the rectangle.
bool hasRedPixel(const QImage& image, const QRect& area) {
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > 180 && c.green() < 90 && c.blue() < 90) return true;
    }
  return false;
}

TEST_F(GridBinderTest, TheDrawStepPaintsThroughTheCanvas) {
  GridView* view = grid();
  pump();
  const QImage image = view->viewport()->grab().toImage();
  const qreal dpr = image.devicePixelRatio();
  // The picture is in device pixels and the cell rectangles are in logical ones. With a ratio of
  // 2, a cell at 100, 20 of size 60 by 18 is searched at 200, 40 with size 120 by 36.
  auto scaled = [dpr](QRect r) {
    return QRect(int(r.left() * dpr), int(r.top() * dpr), int(r.width() * dpr), int(r.height() * dpr));
  };
  EXPECT_TRUE(hasRedPixel(image, scaled(view->cellRect(1, 2))));   // situation 3 in red
  EXPECT_FALSE(hasRedPixel(image, scaled(view->cellRect(0, 2))));  // situation 1 in the font colour
  EXPECT_FALSE(hasRedPixel(image, scaled(view->cellRect(1, 0))));  // other columns untouched
}

// Unlike the search for red this one wants the exact colour, which suits a flat background fill
// but not smoothed text.
bool hasColor(const QImage& image, const QRect& area, const QColor& color) {
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (image.pixelColor(x, y) == color) return true;
  return false;
}

TEST_F(GridBinderTest, WholeRowSelectionHighlightsEveryCellOfTheCurrentRow) {
  // The option is set on the model without a refresh; the click that follows is an action and
  // brings it to the view.
  model().options.rowSelect = true;
  GridView* view = grid();
  click(view->viewport(), view->cellRect(1, 0).center());
  ASSERT_EQ(focusedName(), "dbgPadrao");
  pump();
  const QImage image = view->viewport()->grab().toImage();
  // The rectangles below are used unscaled, so the test is valid only where logical and device
  // pixels are the same.
  ASSERT_EQ(image.devicePixelRatio(), 1.0);
  const QColor highlight = view->palette().color(QPalette::Highlight);
  for (int c = 0; c < 3; ++c) {
    // Two pixels are cut off on each side, so that grid lines and a focus frame cannot decide the
    // result. The row above is checked too, as a highlight over the whole grid would otherwise
    // pass.
    EXPECT_TRUE(hasColor(image, view->cellRect(1, c).adjusted(2, 2, -2, -2), highlight)) << c;
    EXPECT_FALSE(hasColor(image, view->cellRect(0, c).adjusted(2, 2, -2, -2), highlight)) << c;
  }
  EXPECT_EQ(view->selectionBehavior(), QAbstractItemView::SelectRows);
}

TEST_F(GridBinderTest, AViewTheUserScrolledStaysWhereItIs) {
  // Sixty more records make the list taller than the view, so there is something to scroll; the
  // ASSERT on the scroll position below confirms it.
  for (int i = 0; i < 60; ++i) {
    sample.cds.append();
    sample.cds.fieldByName("NUMERO").setAsString(std::to_string(2000 + i));
    sample.cds.post();
  }
  sample.cds.first();
  binder->refresh();
  GridView* view = grid();
  EXPECT_EQ(view->verticalScrollBar()->value(), 0);
  view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
  const int scrolled = view->verticalScrollBar()->value();
  ASSERT_GT(scrolled, 0);
  click(w("edtCia"));
  typeText("x");  // actions elsewhere refresh the grid too
  EXPECT_EQ(view->verticalScrollBar()->value(), scrolled);
  // Record 2 is row 1, near the top, so from the scrolled position the view has to move up to show
  // it. The plain refreshes before this left the current row alone and so had no reason to scroll.
  binder->act([&] {
    sample.cds.setRecNo(2);
    return true;
  });
  // A move of the current row brings it into sight.
  EXPECT_LT(view->verticalScrollBar()->value(), scrolled);
  EXPECT_TRUE(view->viewport()->rect().contains(view->cellRect(1, 0)));
}

// A full read would touch all 10000 rows, so a limit of 400 reads per painting leaves room for a
// page of cells and fails if the work starts to grow with the data set.
TEST(GridView, ALargeDataSetIsReadOnlyWhereTheViewLooks) {
  app();
  forms::ScriptedDialogs dialogs;
  ClientDataSet cds("cdsMuitos");
  DataSource dts;
  forms::Form form(dialogs, "frmMuitos");
  DataPacket packet;
  packet.fields = {FieldDef{"N", FieldType::Integer, 0, false, {}},
                   FieldDef{"T", FieldType::String, 20, false, {}}};
  for (int i = 0; i < 10000; ++i) {
    PacketRow row;
    row.values = {Variant(i + 1), Variant("linha " + std::to_string(i + 1))};
    packet.rows.push_back(std::move(row));
  }
  cds.loadPacket(packet);
  dts.setDataSet(&cds);
  auto& grid = form.add<forms::DBGrid>("dbgMuitos");
  grid.setDataSource(&dts);
  grid.addColumn("N");
  grid.addColumn("T", "Texto", 120);
  form.show();
  auto* binder = new FormBinder(form);
  // Declared last, so the window is destroyed before the form, the data source and the data set it
  // reads from.
  std::unique_ptr<QWidget> window(binder->window());
  window->resize(400, 300);
  window->show();
  pump();
  auto* view = binder->widgetAs<GridView>("dbgMuitos");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->model()->rowCount(), 10000);
  // Grabbing the viewport forces a painting, so the reads that fill the visible cells have
  // happened before they are counted.
  view->viewport()->grab();
  EXPECT_LT(view->tableModel()->takeReads(), 400);
  // Moving to the last row from the model: the view scrolls there and reads only that page.
  binder->act([&] {
    cds.last();
    return true;
  });
  view->viewport()->grab();
  EXPECT_LT(view->tableModel()->takeReads(), 400);
  EXPECT_EQ(view->currentIndex().row(), 9999);
  // The row may be cut off at the edge of the view, so overlapping it is enough. Row 9999 is the
  // last one, as rows count from 0.
  EXPECT_TRUE(view->viewport()->rect().intersects(view->cellRect(9999, 0)));
}

// ---- rich text

TEST_F(FormBinderTest, TheRichEditorTypesThroughTheModelAndKeepsItsFormatting) {
  auto* tabs = qobject_cast<QTabWidget*>(w("pgcPadrao"));
  click(tabs->tabBar(), tabs->tabBar()->tabRect(1).center());
  auto* edit = qobject_cast<QTextEdit*>(w("dbrObs"));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->toPlainText().toStdString(), "Obs 1001");
  click(edit->viewport());
  ASSERT_EQ(focusedName(), "dbrObs");
  EXPECT_EQ(QApplication::focusWidget(), edit);
  // The click places the cursor under the mouse, which depends on fonts and size; moving it to the
  // end makes the expected text certain.
  edit->moveCursor(QTextCursor::End);
  typeText("!");
  auto& rich = sample.form.get<forms::DBRichEdit>("dbrObs");
  EXPECT_EQ(sample.cds.state(), DataSetState::Edit);
  EXPECT_EQ(rich.plainText(), "Obs 1001!");
  EXPECT_EQ(edit->toPlainText().toStdString(), "Obs 1001!");

  // A form without the house format bar gets none of the binder's own.
  EXPECT_TRUE(window->findChildren<FormatBar*>().isEmpty());
}

// The observation editor on its page, clicked into as the user does.
class RichTextBinderTest : public FormBinderTest {
 protected:
  // The page has to be changed first, because a widget on a hidden page cannot be clicked. The
  // click goes to the viewport, the child of a QTextEdit that receives the mouse. The focus is
  // left for the caller to assert, as a fatal assertion cannot be used in a function that returns
  // a value.
  QTextEdit* clickObservation() {
    auto* tabs = qobject_cast<QTabWidget*>(w("pgcPadrao"));
    click(tabs->tabBar(), tabs->tabBar()->tabRect(1).center());
    auto* edit = qobject_cast<QTextEdit*>(w("dbrObs"));
    click(edit->viewport());
    return edit;
  }
};

// The editor's own keys (a new line, backspace, a key the model does not know) are the editor's:
// what the user types afterwards keeps appearing where the cursor is.
TEST_F(RichTextBinderTest, TheRichEditorTypesOnAfterNewLinesAndDeletions) {
  QTextEdit* edit = clickObservation();
  ASSERT_EQ(focusedName(), "dbrObs");
  edit->moveCursor(QTextCursor::End);
  auto& rich = sample.form.get<forms::DBRichEdit>("dbrObs");
  // Obs 1001 becomes Obs 1001ab and then Obs 1001a after Backspace; the two Returns split off the
  // lines Linha and fim. The widget and the model are compared only at the end, so a key that puts
  // one of them out of step shows there.
  typeText("ab");
  pressKey(Qt::Key_Backspace);
  pressKey(Qt::Key_Return);
  pressKey(Qt::Key_Shift, Qt::ShiftModifier);  // a capital letter starts with a lone Shift
  typeText("Linha");
  pressKey(Qt::Key_Return);
  typeText("fim");
  EXPECT_EQ(edit->toPlainText().toStdString(), "Obs 1001a\nLinha\nfim");
  EXPECT_EQ(rich.plainText(), "Obs 1001a\nLinha\nfim");
  EXPECT_EQ(focusedName(), "dbrObs");
  // A cursor moved into the text types there.
  edit->moveCursor(QTextCursor::Start);
  typeText(">");
  EXPECT_EQ(edit->toPlainText().toStdString(), ">Obs 1001a\nLinha\nfim");
  EXPECT_EQ(rich.plainText(), ">Obs 1001a\nLinha\nfim");
}

// Enter twice leaves a blank line: between two paragraphs and at the end, it reaches the model.
TEST_F(RichTextBinderTest, ABlankLineTypedInTheRichEditorReachesTheModel) {
  QTextEdit* edit = clickObservation();
  ASSERT_EQ(focusedName(), "dbrObs");
  auto& rich = sample.form.get<forms::DBRichEdit>("dbrObs");
  edit->moveCursor(QTextCursor::End);
  pressKey(Qt::Key_Return);
  typeText("fim");
  edit->moveCursor(QTextCursor::Start);
  // This stops at the end of the first paragraph, not of the text. Two Returns there turn the
  // single break before fim into three, which makes two blank lines.
  edit->moveCursor(QTextCursor::EndOfBlock);
  pressKey(Qt::Key_Return);
  pressKey(Qt::Key_Return);
  EXPECT_EQ(edit->toPlainText().toStdString(), "Obs 1001\n\n\nfim");
  EXPECT_EQ(rich.plainText(), "Obs 1001\n\n\nfim");
  edit->moveCursor(QTextCursor::End);
  pressKey(Qt::Key_Return);
  pressKey(Qt::Key_Return);
  EXPECT_EQ(rich.plainText(), "Obs 1001\n\n\nfim\n\n");
  // The stored rich text is read back and split into lines, because blank paragraphs could be lost
  // in writing it although the plain text looks right. The two final Returns must appear as two
  // empty entries at the end.
  EXPECT_EQ(richtext::readRtf(rich.richText()).lines(),
            (std::vector<std::string>{"Obs 1001", "", "", "fim", "", ""}));
}

// Shift+Enter starts a new line as Enter does, in the editor and in what is stored.
TEST_F(RichTextBinderTest, ShiftEnterInTheRichEditorStartsANewLine) {
  QTextEdit* edit = clickObservation();
  ASSERT_EQ(focusedName(), "dbrObs");
  edit->moveCursor(QTextCursor::End);
  auto& rich = sample.form.get<forms::DBRichEdit>("dbrObs");
  // By default a QTextEdit puts a line separator here and not a new paragraph, and its plain text
  // shows both as a line break. The stored lines are therefore checked separately, where a
  // separator left inside one paragraph would make a difference.
  pressKey(Qt::Key_Return, Qt::ShiftModifier);
  typeText("fim");
  EXPECT_EQ(edit->toPlainText().toStdString(), "Obs 1001\nfim");
  EXPECT_EQ(rich.plainText(), "Obs 1001\nfim");
  EXPECT_EQ(richtext::readRtf(rich.richText()).lines(), (std::vector<std::string>{"Obs 1001", "fim"}));
}

TEST_F(FormBinderTest, AKeyTheEditorsKeyDownStepDiscardsChangesNothing) {
  auto& rich = sample.form.get<forms::DBRichEdit>("dbrObs");
  // Setting the key to 0 is how a key-down step discards it. Without that, Delete at the start
  // would remove the O and Backspace at the end the last 1.
  rich.onKeyDown = [](forms::Control&, int& key, forms::ShiftState) {
    if (key == forms::vk::Delete || key == forms::vk::Back) key = 0;
  };
  sample.form.get<forms::PageControl>("pgcPadrao")
      .setActivePage(&sample.form.get<forms::TabSheet>("tshDelivery"));
  binder->refresh();
  auto* edit = qobject_cast<QTextEdit*>(w("dbrObs"));
  click(edit->viewport());
  ASSERT_EQ(focusedName(), "dbrObs");
  edit->moveCursor(QTextCursor::Start);
  pressKey(Qt::Key_Delete);
  edit->moveCursor(QTextCursor::End);
  pressKey(Qt::Key_Backspace);
  EXPECT_EQ(edit->toPlainText().toStdString(), "Obs 1001");
  EXPECT_EQ(rich.plainText(), "Obs 1001");
  // A discarded key must not even open the record for editing, since an unchanged record would
  // then wait to be posted.
  EXPECT_EQ(sample.cds.state(), DataSetState::Browse);
}

// ---- glyphs

TEST_F(FormBinderTest, AGlyphTheScreenSetsIsTheOneTheLayoutShowsForIt) {
  auto* button = qobject_cast<QToolButton*>(w("sbtLimpar"));
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->icon().isNull());  // the house's glyph for a word the layout left out
  sample.form.get<forms::SpeedButton>("sbtLimpar").setGlyph("help");  // the image's glyph
  binder->refresh();
  const QPixmap image = qobject_cast<QLabel*>(w("imgLogo"))->pixmap();
  ASSERT_FALSE(image.isNull());
  // Both pictures pass through a QIcon at the same size, so any scaling or conversion Qt applies
  // is equal on the two sides and only the glyph itself can differ.
  EXPECT_EQ(button->icon().pixmap(image.size()).toImage(), QIcon(image).pixmap(image.size()).toImage());
}

// ---- the picture

TEST_F(FormBinderTest, ThePictureOfTheSampleFormIsWritten) {
  // The file goes to the build directory and is then loaded from disk, so the test covers the
  // written PNG and not just the picture in memory. The least size of 400 by 300 catches a window
  // grabbed before it was laid out.
  const std::string path = std::string(DLV_BINARY_DIR) + "/qt-sample.png";
  grabToPng(*window, path);
  QImage image(QString::fromStdString(path));
  ASSERT_FALSE(image.isNull());
  EXPECT_GE(image.width(), 400);
  EXPECT_GE(image.height(), 300);
  // The other page, with the rich-text editor and its format bar.
  sample.form.get<forms::PageControl>("pgcPadrao")
      .setActivePage(&sample.form.get<forms::TabSheet>("tshDelivery"));
  // The page was changed on the model, so without this refresh the second picture would show the
  // first page again.
  binder->refresh();
  const std::string second = std::string(DLV_BINARY_DIR) + "/qt-sample-delivery.png";
  grabToPng(*window, second);
  EXPECT_FALSE(QImage(QString::fromStdString(second)).isNull());
}

}  // namespace
}  // namespace dlv::qt
