// What the Qt tests share: one QApplication on the offscreen platform, real key and mouse
// events sent through the application (so focus-on-click and event filters act as for a user),
// and a sample form holding every kind of control.
#pragma once

#include "qt/keywords.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "core/abort.h"
#include "core/client_data_set.h"
#include "core/data_source.h"
#include "forms/forms.h"
#include "qt/layouts.h"

namespace dlv::qt::test {

// The function static makes the first call build the application and later calls return the same
// one, so a test can call this without knowing whether another ran before it. Qt allows one
// QApplication per process. It is made with new and not deleted here, so no destructor runs at
// exit.
inline QApplication& app() {
  static QApplication* instance = [] {
    // The constructor below reads this variable, so it has to be set first. A platform already
    // named in the environment is kept, which lets a run show real windows.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication takes argc by reference and uses argc and argv for as long as it lives, so they
    // are statics and not locals that end with the lambda.
    static int argc = 1;
    static char name[] = "qt_tests";
    static char* argv[] = {name, nullptr};
    auto* made = new QApplication(argc, argv);
    // The tests' own forms have their layouts beside the tests.
    addLayoutDirectory(QStringLiteral(DLV_SOURCE_DIR "/tests/qt/layouts"));
    return made;
  }();
  return *instance;
}

// Handles what is pending now and returns; it does not wait for timers or events still to come.
inline void pump() { QCoreApplication::processEvents(); }

// sendEvent delivers at once and does not take the event over: the events can live on the stack,
// and the handlers of both have run on return. The target need not have the focus.
inline void sendKey(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
                    const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QCoreApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods, text);
  QCoreApplication::sendEvent(target, &release);
}

// Types into whatever widget has the Qt focus, as a keyboard would.
inline void typeText(const QString& text) {
  for (QChar c : text) {
    // Looked up again for each character, because a key may move the focus. With no focus the rest
    // of the text is dropped without a failure.
    QWidget* target = QApplication::focusWidget();
    if (!target) return;
    // For letters, Qt's key codes are those of the capitals: 'd' is sent as key 0x44 (Qt::Key_D)
    // with the text "d". Shift goes with capital letters only, not with signs such as '!'.
    const int key = c.toUpper().unicode();
    sendKey(target, key, c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, QString(c));
  }
}

inline void pressKey(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  if (QWidget* target = QApplication::focusWidget()) sendKey(target, key, mods);
}

// A mouse click. Events sent from code are not spontaneous, so Qt's focus-on-click is done here
// the way QApplication does it for a real press: the first enabled widget up the parent chain
// that takes the focus on click gets it, with the mouse as the reason.
inline void click(QWidget* target, QPoint at = QPoint(-1, -1)) {
  // A negative x alone asks for the centre; y is not looked at.
  if (at.x() < 0) at = target->rect().center();
  for (QWidget* f = target; f; f = f->parentWidget()) {
    // The policies are bit sets, so StrongFocus and WheelFocus, which contain ClickFocus, pass as
    // well, while TabFocus does not.
    if (f->isEnabled() && (f->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus) {
      f->setFocus(Qt::MouseFocusReason);
      break;
    }
    // The search ends at the window, so a click in a dialog cannot give the focus to the window
    // that owns it.
    if (f->isWindow()) break;
  }
  const QPointF local(at);
  const QPointF global(target->mapToGlobal(at));
  // The focus has moved by now, so the previous control's exit handlers run before the press. The
  // held buttons include the left one here and are empty on the release, as with a real mouse.
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(target, &release);
}

// A screen with one control of every kind the model has, on a data set of deliveries.
struct SampleForm {
  // The handlers capture this, so the object must stay where it was built. They write to the
  // journal in the order they run, which lets a test check the order of events as well as their
  // number.
  explicit SampleForm(forms::Dialogs& dialogs) : form(dialogs, "frmAmostra") {
    using namespace forms;
    form.setCaption("Amostra de controles");
    auto& menu = form.make<MainMenu>("mnuPrincipal");
    auto& arquivo = menu.addItem("mnuArquivo", "&Arquivo");
    arquivo.addItem("mnuSalvar", "&Salvar", "Ctrl+S").onClick = [this](MenuItem&) {
      journal.push_back("salvar");
    };
    arquivo.addItem("mnuFechar", "&Fechar");
    auto& exibir = menu.addItem("mnuExibir", "&Exibir");
    exibir.addItem("mnuDetalhes", "&Detalhes").setChecked(true);
    auto& popup = form.make<PopupMenu>("pmnImporta");
    popup.addItem("mnuImpArquivo", "Importar de &Arquivo...");

    auto& panBotoes = form.add<Panel>("panBotoes");
    for (const char* n : {"sbtImp", "sbtSalva", "sbtLimpar"}) {
      auto& b = form.add<SpeedButton>(n, &panBotoes);
      // Drops the three-letter prefix: "sbtImp" gets the glyph "Imp".
      b.setGlyph(std::string(n).substr(3));
      // n is captured by value; it points to a string literal, so it stays valid after the loop.
      b.onClick = [this, n](Control&) { journal.push_back(n); };
    }
    form.get<SpeedButton>("sbtImp").setHint("Importar");
    form.get<SpeedButton>("sbtSalva").setHint("Salvar");
    form.get<SpeedButton>("sbtLimpar").setHint("Limpar");

    auto& panCab = form.add<Panel>("panCabecalho");
    form.add<Label>("lblFilial", &panCab).setCaption("&Filial:");
    auto& medFilial = form.add<MaskEdit>("medFilial", &panCab);
    medFilial.setEditMask(">aaaa;0; ");
    form.add<Label>("lblData", &panCab).setCaption("Data:");
    form.add<DateEdit>("dteData", &panCab);
    form.add<Label>("lblCia", &panCab).setCaption("Cia:");
    auto& edtCia = form.add<Edit>("edtCia", &panCab);
    edtCia.setCharCase(CharCase::Upper);
    edtCia.onChange = [this](Control& c) { journal.push_back("change " + c.text()); };
    edtCia.onEnter = [this](Control&) { journal.push_back("enter edtCia"); };
    edtCia.onExit = [this](Control&) {
      journal.push_back("exit edtCia");
      // Thrown after the journal entry, so a refused exit is recorded too.
      if (refuseExit) throw Abort();
    };
    auto& cbx = form.add<ComboBox>("cbxSituacao", &panCab);
    for (const char* i : {"Aberta", "Fechada", "Cancelada"}) cbx.addItem(i);
    // Set before onChange is assigned, so building the form leaves no "combo" entry in the
    // journal. The page control below follows the same order.
    cbx.setItemIndex(0);
    cbx.onChange = [this](Control& c) { journal.push_back("combo " + c.text()); };
    auto& btn = form.add<Button>("btnCarregar", &panCab);
    btn.setCaption("&Carregar");
    btn.onClick = [this](Control&) { journal.push_back("carregar"); };

    auto& grb = form.add<GroupBox>("grbOpcoes");
    // Split in two because a hex escape takes every hex digit that follows: the "e" would become
    // part of \xB5.
    grb.setCaption(
        "Op\xC3\xA7\xC3\xB5"
        "es");
    form.add<Image>("imgLogo", &grb).setGlyph("help");
    form.add<Edit>("edtObs", &grb).setText("observa\xC3\xA7\xC3\xA3o");

    form.add<Panel>("panAviso");
    auto& pgc = form.add<PageControl>("pgcPadrao");
    auto& tshLista = form.add<TabSheet>("tshLista", &pgc);
    tshLista.setCaption("Lista");
    auto& tshDel = form.add<TabSheet>("tshDelivery", &pgc);
    tshDel.setCaption("Delivery");
    pgc.setActivePage(&tshLista);
    pgc.onChange = [this](Control&) { journal.push_back("tab change"); };

    DataPacket packet;
    packet.fields = {FieldDef{"NUMERO", FieldType::String, 10, false, {}},
                     FieldDef{"SGCIA", FieldType::String, 5, false, {}},
                     FieldDef{"IDSITDEL", FieldType::String, 1, false, {}},
                     FieldDef{"TXOBSDEL", FieldType::Blob, 0, false, {}}};
    // The second row has situation "3", the one the grid's draw handler paints red.
    const char* rows[][3] = {{"1001", "AB", "1"}, {"1002", "CD", "3"}, {"1003", "EF", "1"}};
    for (const auto& r : rows) {
      PacketRow row;
      row.values = {
          Variant(r[0]), Variant(r[1]), Variant(r[2]),
          Variant(std::string("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Obs ") + r[0] + "\\par }")};
      packet.rows.push_back(row);
    }
    cds.loadPacket(packet);
    dts.setDataSet(&cds);

    auto& grid = form.add<DBGrid>("dbgPadrao", &tshLista);
    grid.setDataSource(&dts);
    grid.addColumn("NUMERO", "Delivery", 80);
    grid.addColumn("SGCIA", "Cia.", 50).buttonStyle = ColumnButton::Ellipsis;
    grid.addColumn("IDSITDEL", "Sit.", 40);
    grid.onDrawColumnCell = [](DBGrid& g, Canvas& canvas, const Rect& rect, int, Column& col,
                               DrawState state) {
      // A selected row keeps its own colours; of the sample rows only 1002 gets the red text, in
      // this one column.
      if (col.fieldName == "IDSITDEL" && g.rowValue("IDSITDEL").toText() == "3" && !state.selected) {
        canvas.fontColor = clRed;
        g.defaultDrawColumnCell(canvas, rect, col, state);
      }
    };
    grid.onEditButtonClick = [this](DBGrid&) { journal.push_back("cell button"); };
    auto& nav = form.add<DBNavigator>("dbnPadrao", &tshLista);
    nav.setDataSource(&dts);

    auto& panObs = form.add<Panel>("panObs", &tshDel);
    auto& dbe = form.add<DBEdit>("dbeNumero", &panObs);
    dbe.setDataSource(&dts);
    dbe.setDataField("NUMERO");
    auto& dbt = form.add<DBText>("dbtSituacao", &panObs);
    dbt.setDataSource(&dts);
    dbt.setDataField("IDSITDEL");
    auto& dbr = form.add<DBRichEdit>("dbrObs", &tshDel);
    dbr.setDataSource(&dts);
    dbr.setDataField("TXOBSDEL");
    form.show();
  }
  // Declared before the form: its controls let go of the data source when the form goes.
  std::vector<std::string> journal;
  // Read at each exit, so a test can refuse one exit and allow the next.
  bool refuseExit = false;
  // Members go in reverse order: the form, then dts, then the data set that dts points to.
  ClientDataSet cds{"cdsDelivery"};
  DataSource dts{"dtsDelivery"};
  forms::Form form;
};

}  // namespace dlv::qt::test
