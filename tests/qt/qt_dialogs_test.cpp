/*
 * Runs the real Qt dialogs behind the forms' dialog interface and checks what they show and what
 * they answer. A modal call blocks, so a test first queues a step with WhenShown and then makes
 * the call: the step runs inside the dialog's event loop, reads it into locals captured by
 * reference and closes it, and the test compares once the call has returned. The help and progress
 * windows do not block and are examined directly.
 */
#include "qt/qt_dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include <QTextBrowser>
#include <QUrl>

#include "qt/help_window.h"
#include "qt_test_support.h"

namespace dlv::qt {
namespace {

using test::app;

// Acts on the modal dialog once its loop runs; a guard closes whatever is still open after a
// while, so a test that fails cannot hang the suite.
class WhenShown {
 public:
  // Must be constructed before the blocking call: the zero timer waits for the next event loop to
  // run, which is then the dialog's own. The step is copied into the timer's lambda, so it does
  // not depend on the parameter's lifetime. The guard is a member and stops when this object is
  // destroyed, so it cannot close a dialog of a later test.
  explicit WhenShown(std::function<void(QWidget*)> step) {
    QTimer::singleShot(0, [step] { step(QApplication::activeModalWidget()); });
    guard_.setSingleShot(true);
    QObject::connect(&guard_, &QTimer::timeout, [] {
      // Closing the dialog lets the blocked call return, and the test then fails on its own
      // expectations.
      if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    guard_.start(5000);
  }

 private:
  QTimer guard_;
};

class QtDialogsTest : public ::testing::Test {
 protected:
  QtDialogsTest() { app(); }
  QtDialogs dialogs;
};

TEST_F(QtDialogsTest, AQuestionShowsTheScreensCaptionsAndAnswersTheChosenIndex) {
  std::vector<std::string> seen;
  std::string text;
  WhenShown step([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    // A failed ASSERT here leaves only the lambda; the dialog stays open until the guard closes
    // it.
    ASSERT_NE(box, nullptr);
    text = box->text().toStdString();
    // The captions are all collected before any click, since a click ends the dialog.
    for (QAbstractButton* b : box->buttons()) seen.push_back(b->text().toStdString());
    for (QAbstractButton* b : box->buttons())
      if (b->text() == QString::fromUtf8("N\xC3\xA3o")) b->click();
  });
  const int answer = dialogs.question("Confirma o cancelamento?", {"Sim", "N\xC3\xA3o", "Cancelar"});
  // The index refers to the captions as passed, counted from zero: Sim is 0, Não is 1, Cancelar is
  // 2.
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(text, "Confirma o cancelamento?");
  // QMessageBox arranges its buttons by the platform's conventions, so the order seen in the box
  // need not be the order passed.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"Cancelar", "N\xC3\xA3o", "Sim"}));
}

TEST_F(QtDialogsTest, AQuestionClosedByEscapeAnswersTheLastButton) {
  WhenShown step([](QWidget* w) { test::sendKey(w, Qt::Key_Escape); });
  // Two captions make the last index 1, the same answer as pressing Não.
  EXPECT_EQ(dialogs.question("Salvar?", {"Sim", "N\xC3\xA3o"}), 1);
}

TEST_F(QtDialogsTest, MessagesShowTheirKindAndText) {
  const std::pair<forms::MessageKind, QMessageBox::Icon> cases[] = {
      {forms::MessageKind::Error, QMessageBox::Critical},
      {forms::MessageKind::Warning, QMessageBox::Warning},
      {forms::MessageKind::Information, QMessageBox::Information},
  };
  for (const auto& [kind, icon] : cases) {
    // Starts at an icon none of the cases expects, so a step that never ran cannot pass.
    QMessageBox::Icon seen = QMessageBox::NoIcon;
    std::string text;
    // One step serves one dialog, so each case makes its own; its guard ends with the iteration.
    WhenShown step([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      seen = box->icon();
      text = box->text().toStdString();
      box->accept();
    });
    dialogs.showMessage(kind, "Delivery n\xC3\xA3o encontrada");
    EXPECT_EQ(seen, icon);
    EXPECT_EQ(text, "Delivery n\xC3\xA3o encontrada");
  }
}

// Three rows whose hidden memo field sits between two visible ones, so a column's position in the
// list differs from its field's position: SGCIA is the third field but the second column.
struct PickRows {
  ClientDataSet cds{"cdsPesqObsDel"};
  PickRows() {
    DataPacket p;
    p.fields = {FieldDef{"NRDELIVERY", FieldType::String, 10, false, {}},
                FieldDef{"TXOBSDEL", FieldType::Blob, 0, false, {}},
                FieldDef{"SGCIA", FieldType::String, 5, false, {}}};
    for (const char* n : {"1001", "1002", "1003"}) {
      PacketRow r;
      r.values = {Variant(n), Variant("rtf"), Variant("AB")};
      p.rows.push_back(r);
    }
    cds.loadPacket(p);
    cds.fieldByName("NRDELIVERY").displayLabel = "Delivery";
    cds.fieldByName("SGCIA").displayLabel = "Cia.";
    cds.fieldByName("TXOBSDEL").visible = false;
  }
};

TEST_F(QtDialogsTest, APickListShowsTheVisibleFieldsAndAnswersTheChosenRow) {
  PickRows rows;
  std::string title;
  std::vector<std::string> headers;
  WhenShown step([&](QWidget* w) {
    ASSERT_NE(w, nullptr);
    title = w->windowTitle().toStdString();
    auto* view = w->findChild<QTableView*>("dlvPickListRows");
    ASSERT_NE(view, nullptr);
    for (int c = 0; c < view->model()->columnCount(); ++c)
      headers.push_back(view->model()->headerData(c, Qt::Horizontal).toString().toStdString());
    // The view counts rows from zero and pickList answers from one, so selecting row 1, the one
    // with delivery 1002, gives 2.
    view->selectRow(1);
    qobject_cast<QDialog*>(w)->accept();
  });
  EXPECT_EQ(dialogs.pickList(rows.cds, "Delivery"), std::optional<int>(2));
  EXPECT_EQ(title, "Delivery");
  EXPECT_EQ(headers, (std::vector<std::string>{"Delivery", "Cia."}));

  // The first step's timer has already fired, so only this one acts on the second dialog.
  // Rejecting it must give no value, not a row number.
  WhenShown cancel([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
  EXPECT_EQ(dialogs.pickList(rows.cds, "Delivery"), std::nullopt);
}

TEST_F(QtDialogsTest, FileDialogsTakeTheClassicFilterAndTheDefaultExtension) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  forms::FileDialogOptions options;
  options.title = "Salvar para o Arquivo";
  // Captions and patterns alternate between the bars. Each caption already carries its pattern in
  // parentheses, which is the form Qt's name filters take, so the three captions alone become the
  // filters.
  options.filter =
      "Todos os Arquivos(*.*)|*.*|Arquivos Rich Text(*.rtf)|*.rtf|Arquivos de Texto(*.txt)|*.txt";
  // Counted from one: 2 selects the Rich Text pair, which the dialog must show as its selected
  // filter.
  options.filterIndex = 2;
  // Given with its dot, while the dialog's default suffix is expected without it.
  options.defaultExt = ".rtf";
  QStringList filters;
  QString selected, suffix, title;
  WhenShown step([&](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    filters = dialog->nameFilters();
    selected = dialog->selectedNameFilter();
    suffix = dialog->defaultSuffix();
    title = dialog->windowTitle();
    dialog->setDirectory(dir.path());
    // Typed without an extension, so the obs.rtf expected below can only come from the default
    // suffix.
    dialog->selectFile(QStringLiteral("obs"));
    // QFileDialog declares accept as protected; it is public in QDialog, and being virtual the
    // call still reaches the file dialog's version.
    static_cast<QDialog*>(dialog)->accept();  // as the Save button does
  });
  const auto path = dialogs.saveFile(options);
  EXPECT_EQ(filters,
            (QStringList{"Todos os Arquivos(*.*)", "Arquivos Rich Text(*.rtf)", "Arquivos de Texto(*.txt)"}));
  EXPECT_EQ(selected.toStdString(), "Arquivos Rich Text(*.rtf)");
  EXPECT_EQ(suffix.toStdString(), "rtf");
  EXPECT_EQ(title.toStdString(), "Salvar para o Arquivo");
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(*path, QDir(dir.path()).filePath("obs.rtf").toStdString());

  WhenShown cancel([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
  EXPECT_EQ(dialogs.openFile(options), std::nullopt);
}

// A file dialog of a screen with help offers a help button, which opens the screen's topic over it.
TEST_F(QtDialogsTest, AFileDialogWithTheScreensHelpHasAHelpButton) {
  forms::FileDialogOptions options;
  options.title = "Abrir o Arquivo";
  options.helpFile = "DlvHelp.hlp";
  options.helpContext = 10125200;
  bool found = false;
  QString helpTitle;
  WhenShown step([&](QWidget* w) {
    auto* help = w->findChild<QPushButton*>("dlvFileDialogHelp");
    found = help != nullptr;
    if (help) {
      help->click();
      // The help is a window of its own and not a child of the dialog, so it is searched among the
      // top-level widgets, and while the dialog is still open.
      for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top != w && top->objectName() == QStringLiteral("dlvHelp"))
          helpTitle = top->windowTitle();
    }
    qobject_cast<QDialog*>(w)->reject();
  });
  EXPECT_EQ(dialogs.openFile(options), std::nullopt);
  EXPECT_TRUE(found);
  EXPECT_FALSE(helpTitle.isEmpty());
  // Without a help file there is none.
  options.helpFile.clear();
  // The flag is still true from the first dialog, so finding it false afterwards also proves that
  // this step ran.
  WhenShown plain([&](QWidget* w) {
    found = w->findChild<QPushButton*>("dlvFileDialogHelp") != nullptr;
    qobject_cast<QDialog*>(w)->reject();
  });
  EXPECT_EQ(dialogs.openFile(options), std::nullopt);
  EXPECT_FALSE(found);
}

TEST_F(QtDialogsTest, AModalFormRunsUntilItsButtonClosesIt) {
  // Built on the fixture's dialogs, so showModal runs through the Qt implementation and not a
  // scripted one.
  forms::Form form(dialogs, "frmConfirma");
  form.setCaption("Confirma\xC3\xA7\xC3\xA3o do operador");
  auto& ok = form.add<forms::Button>("sbtConfirma");
  ok.setCaption("OK");
  // The button has no click handler; its modal result alone must end the loop and become the
  // answer of showModal.
  ok.setModalResult(forms::ModalResult::Ok);
  std::string title;
  WhenShown step([&](QWidget* w) {
    ASSERT_NE(w, nullptr);
    title = w->windowTitle().toStdString();
    // The widget carries the control's name as its object name, which is how the step finds it.
    auto* button = w->findChild<QWidget*>("sbtConfirma");
    ASSERT_NE(button, nullptr);
    test::click(button);
  });
  EXPECT_EQ(form.showModal(), forms::ModalResult::Ok);
  EXPECT_FALSE(form.visible());
  EXPECT_EQ(title, "Confirma\xC3\xA7\xC3\xA3o do operador");
}

// The help pages are found in the build tree (or installed) and open at the screen's topic; links
// lead between them; a help that is not there is said in words.
TEST_F(QtDialogsTest, TheHelpOpensAtTheTopicOfTheScreen) {
  const std::pair<int, const char*> cases[] = {
      {10125200, "Manuten\xC3\xA7\xC3\xA3o de Delivery (DLV25200)"},
      {10101700, "Reemiss\xC3\xA3o de Delivery (DLV25201)"},
      {42, "Ajuda do Delivery"},  // a topic without a page of its own: the index
  };
  for (const auto& [context, title] : cases) {
    dialogs.showHelp("DlvHelp.hlp", context);
    // Asked for after showHelp, which is what brings the window up; it does not block, so no step
    // is queued.
    HelpWindow* help = dialogs.helpWindow();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->browser()->documentTitle().toStdString(), title) << context;
  }
  HelpWindow* help = dialogs.helpWindow();
  // Resolved against the page now shown, as a relative link would be; that page is the index, left
  // there by the last case.
  help->browser()->setSource(help->browser()->source().resolved(QUrl("mensagens.html")));
  EXPECT_NE(help->browser()->toPlainText().indexOf("Companhia deve ser informada."), -1);
  try {
    dialogs.showHelp("Outra.hlp", 1);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("A ajuda \"Outra.hlp\" n\xC3\xA3o foi encontrada"),
              std::string::npos)
        << e.what();
  }
}

TEST_F(QtDialogsTest, TheProgressWindowShowsItsTextUntilHidden) {
  dialogs.showProgress("Verificando Observa\xC3\xA7\xC3\xA3o da delivery ...");
  // showProgress returns while its window stays up, so the test can look at it without a queued
  // step.
  QWidget* window = dialogs.progressWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  auto* text = window->findChild<QLabel*>("dlvProgressText");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text().toStdString(), "Verificando Observa\xC3\xA7\xC3\xA3o da delivery ...");
  dialogs.hideProgress();
  EXPECT_FALSE(window->isVisible());
  dialogs.showProgress("");
  // The window and label found at the first showing are checked again here, so the same widgets
  // must serve later showings. An empty text hides the label but not the window.
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(text->isVisible());
  dialogs.hideProgress();
}

TEST_F(QtDialogsTest, TheHourglassIsTheOverrideCursorForItsScope) {
  {
    forms::HourglassCursor hourglass(dialogs);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  }
  // Qt keeps override cursors on a stack; none left means the hourglass removed what it had set
  // when its scope ended.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  const QSize screen = QGuiApplication::primaryScreen()->size();
  EXPECT_EQ(dialogs.screenSize(), (forms::ScreenSize{screen.width(), screen.height()}));
}

TEST_F(QtDialogsTest, AReportSavedAsIsWrittenAsPdf) {
  QTemporaryDir dir;
  forms::ReportRun run;
  run.report = "Dlv022";
  run.action = forms::ReportAction::SaveAs;
  // One text, one number and one empty value, so the report is written with each of these kinds of
  // parameter.
  run.parameters = {{"FILIAL", Variant("0001")}, {"NRDELIVERY", Variant(1001)}, {"DTEMIS", Variant()}};
  // With the path already given, the run is expected to write the file without a dialog, so no
  // step is queued.
  run.path = QDir(dir.path()).filePath("dlv022.pdf").toStdString();
  dialogs.runReport(run);
  QFile file(QString::fromStdString(run.path));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // A PDF file begins with this signature; the size check below rules out a file that holds little
  // more than it.
  EXPECT_TRUE(file.read(5).startsWith("%PDF"));
  EXPECT_GT(file.size(), 500);
  // The folder does not exist, so the file cannot be created, and that must surface as an
  // exception.
  EXPECT_THROW(QtDialogs::writeReportPdf(run, "/nonexistent-dir/x/y.pdf"), std::runtime_error);
}

TEST_F(QtDialogsTest, APreviewRendersTheReportInAPreviewWindow) {
  forms::ReportRun run;
  // No action is set, so this run relies on the default one, which must lead to the preview.
  run.report = "Dlv022";
  run.parameters = {{"FILIAL", Variant("0001")}};
  std::string title;
  WhenShown step([&](QWidget* w) {
    ASSERT_NE(w, nullptr);
    title = w->windowTitle().toStdString();
    EXPECT_EQ(w->objectName().toStdString(), "dlvReportPreview");
    // The preview holds runReport until it is closed; the title is therefore kept in a local and
    // compared after the call.
    w->close();
  });
  dialogs.runReport(run);
  EXPECT_EQ(title, "Dlv022");
}

}  // namespace
}  // namespace dlv::qt
