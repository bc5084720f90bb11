// The house format bar rendered by the binder: the model's tools on the bar's widgets.
#include "qt/keywords.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontComboBox>
#include <QImage>
#include <QLineEdit>
#include <QTextEdit>
#include <QToolButton>
#include <memory>

#include "house/controls.h"
#include "house/padrao_grid.h"
#include "qt/form_binder.h"
#include "qt/format_bar.h"
#include "qt/show_form.h"
#include "qt_test_support.h"

namespace dlv::qt {
namespace {

struct PanelForm {
  std::vector<std::string> journal;
  ClientDataSet cds{"cdsDelivery"};
  DataSource dts;
  forms::ScriptedDialogs dialogs;
  forms::Form form{dialogs, "frmPainel"};
  house::TFormatPanel& panel = form.add<house::TFormatPanel>("fpnObsDelivery");
  forms::DBRichEdit& dbr = form.add<forms::DBRichEdit>("dbrObsDelivery");
  PanelForm() {
    DataPacket p;
    p.fields = {FieldDef{"TXOBSDEL", FieldType::Blob, 0, false, {}}};
    PacketRow r;
    r.values = {Variant(std::string("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 texto\\par }"))};
    p.rows.push_back(r);
    cds.loadPacket(p);
    dts.setDataSet(&cds);
    dbr.setDataSource(&dts);
    dbr.setDataField("TXOBSDEL");
    form.show();
  }
};

// The bar on screen, bound to the model's panel, with the editor focused in the model.
struct ShownPanel {
  PanelForm t;
  FormBinder* binder = new FormBinder(t.form);
  std::unique_ptr<QWidget> window{binder->window()};
  FormatBar* bar = nullptr;
  QTextEdit* edit = nullptr;
  ShownPanel() {
    window->show();
    QApplication::setActiveWindow(window.get());
    test::pump();
    bar = binder->widgetAs<FormatBar>("fpnObsDelivery");
    edit = binder->widgetAs<QTextEdit>("dbrObsDelivery");
  }
  void attachAndEdit() {
    t.panel.SetRichEdit(&t.dbr);
    t.cds.edit();
    binder->act([this] { return binder->input().focus("dbrObsDelivery"); });
  }
};

TEST(HouseFormatPanel, ShowsTheModelsToolsWithTheirHintsCaptionsAndVisibility) {
  test::app();
  ShownPanel s;
  ASSERT_NE(s.bar, nullptr);
  EXPECT_TRUE(s.window->findChildren<FormatBar*>().size() == 1);  // the screen's bar, no second one
  // Every tool of the model is a widget of the bar, named after it, with the model's hint.
  for (forms::Control* tool : s.t.panel.controls()) {
    QWidget* part = s.binder->widget(tool->name());
    ASSERT_NE(part, nullptr) << tool->name();
    EXPECT_TRUE(s.bar->isAncestorOf(part)) << tool->name();
    EXPECT_EQ(part->toolTip().toStdString(), tool->hint()) << tool->name();
    EXPECT_EQ(part->isHidden(), !tool->visible()) << tool->name();
  }
  EXPECT_TRUE(s.binder->widget("sbtRecortar")->isHidden());
  EXPECT_EQ(s.binder->widgetAs<QToolButton>("sbtNegrito")->text().toStdString(), "N");
  EXPECT_EQ(s.binder->widgetAs<QToolButton>("sbtItalico")->toolTip().toStdString(), "It\xC3\xA1lico");
  EXPECT_EQ(s.binder->widget("cbbFonte"), s.bar->box(house::FormatAction::FontName));
  // The size box lists the model's sizes; the font box the platform's fonts, which the model took.
  auto* sizes = s.binder->widgetAs<QComboBox>("cbbTamanho");
  auto& sizeModel = s.t.form.get<forms::ComboBox>("cbbTamanho");
  ASSERT_EQ(sizes->count(), sizeModel.itemCount());
  EXPECT_EQ(sizes->itemText(0).toStdString(), sizeModel.itemText(0));
  auto* fonts = s.binder->widgetAs<QFontComboBox>("cbbFonte");
  EXPECT_EQ(s.t.form.get<forms::ComboBox>("cbbFonte").itemCount(), fonts->count());

  // What the screen changes, the bar shows: the Qt layer keeps no hint or visibility of its own.
  s.t.form.get<forms::SpeedButton>("sbtRecortar").setVisible(true);
  s.t.form.get<forms::SpeedButton>("sbtCores").setHint("Cor do texto");
  s.binder->refresh();
  EXPECT_FALSE(s.binder->widget("sbtRecortar")->isHidden());
  EXPECT_EQ(s.binder->widget("sbtCores")->toolTip().toStdString(), "Cor do texto");
}

TEST(HouseFormatPanel, AClickRunsTheModelsStepAndTheEditorFormats) {
  test::app();
  ShownPanel s;
  auto* bold = s.bar->button(house::FormatAction::Bold);
  // Without an editor attached, a click does nothing.
  s.edit->selectAll();
  test::click(bold);
  EXPECT_EQ(s.t.dbr.richText().find("\\b"), std::string::npos);

  // Attached, and in edit state: the click runs the model's step, the editor formats.
  s.attachAndEdit();
  s.edit->selectAll();
  test::click(bold);
  EXPECT_NE(s.t.dbr.richText().find("\\b"), std::string::npos) << s.t.dbr.richText();
  EXPECT_EQ(s.t.dbr.plainText(), "texto");
  EXPECT_TRUE(bold->isChecked());
  EXPECT_EQ(QApplication::focusWidget(), s.edit);  // the bar's buttons leave the focus in the editor
  test::click(s.bar->button(house::FormatAction::AlignCenter));
  test::click(s.bar->button(house::FormatAction::Bullets));
  EXPECT_TRUE(s.edit->alignment().testFlag(Qt::AlignHCenter));
  EXPECT_NE(s.edit->textCursor().currentList(), nullptr);
  EXPECT_TRUE(s.bar->button(house::FormatAction::AlignCenter)->isChecked());
  EXPECT_TRUE(s.bar->button(house::FormatAction::Bullets)->isChecked());

  // Disabled by the screen (SetChildEnabled on the bar): the buttons follow.
  forms::SetChildEnabled(s.t.panel, false);
  s.binder->refresh();
  EXPECT_FALSE(bold->isEnabled());
  EXPECT_FALSE(s.bar->box(house::FormatAction::FontName)->isEnabled());

  s.window.reset();
  EXPECT_FALSE(s.t.panel.onAction);  // the bar's widgets are gone; the model no longer calls them
}

// A pick in a box is the user's choice in the model: the model's box holds it, the editor takes
// the font or the size, and the focus stays in the editor.
TEST(HouseFormatPanel, APickInABoxIsTheUsersChoiceInTheModel) {
  test::app();
  ShownPanel s;
  s.attachAndEdit();
  const struct {
    const char* typed;
    double points;
  } sizes[] = {{"14", 14}, {"10,5", 10.5}, {"12.5", 12.5}};
  auto* sizeBox = s.bar->box(house::FormatAction::FontSize);
  for (const auto& c : sizes) {
    s.edit->selectAll();
    Q_EMIT sizeBox->textActivated(QString::fromLatin1(c.typed));
    EXPECT_EQ(s.t.form.get<forms::ComboBox>("cbbTamanho").text(), c.typed);
    EXPECT_DOUBLE_EQ(s.edit->textCursor().charFormat().fontPointSize(), c.points) << c.typed;
    EXPECT_EQ(s.t.form.focused(), &s.t.dbr) << c.typed;
  }
  EXPECT_EQ(sizeBox->count(), s.t.form.get<forms::ComboBox>("cbbTamanho").itemCount());  // typed, not listed
  auto* fonts = qobject_cast<QFontComboBox*>(s.bar->box(house::FormatAction::FontName));
  ASSERT_GT(fonts->count(), 0);
  const QString family = fonts->itemText(fonts->count() - 1);
  s.edit->selectAll();
  Q_EMIT fonts->textActivated(family);
  EXPECT_TRUE(s.edit->textCursor().charFormat().fontFamilies().toStringList().contains(family));
  EXPECT_NE(s.t.dbr.richText().find(family.toStdString()), std::string::npos) << s.t.dbr.richText();
  EXPECT_EQ(QApplication::focusWidget(), s.edit);
}

// A half-point size is shown whole in the size box, its start in sight.
TEST(HouseFormatPanel, ShowsAHalfPointSizeWhole) {
  test::app();
  ShownPanel s;
  s.attachAndEdit();
  s.binder->refresh();
  QTextCursor cursor = s.edit->textCursor();
  cursor.select(QTextCursor::Document);
  QTextCharFormat half;
  half.setFontPointSize(10.5);
  cursor.mergeCharFormat(half);
  cursor.setPosition(2);
  s.edit->setTextCursor(cursor);
  test::pump();
  QLineEdit* box = s.bar->box(house::FormatAction::FontSize)->lineEdit();
  EXPECT_EQ(box->text().toStdString(), "10.5");
  EXPECT_LE(box->fontMetrics().horizontalAdvance(box->text()), box->contentsRect().width());
  EXPECT_EQ(box->cursorPosition(), 0);
}

TEST(HouseBaseScreen, ThePictureOfTheBaseMaintenanceScreenIsWritten) {
  test::app();
  forms::ScriptedDialogs dialogs;
  auto form = house::createForm<house::TfrmPadraoGrid>(dialogs);
  form->setCaption("Manuten\xC3\xA7\xC3\xA3o");
  form->lblCodTela.setCaption("DLV25200");
  form->setName("frmPadraoGrid");
  form->show();
  const std::string path = std::string(DLV_BINARY_DIR) + "/qt-padrao.png";
  grabToPng(*form, path, QSize(800, 500));
  EXPECT_FALSE(QImage(QString::fromStdString(path)).isNull());
}

}  // namespace
}  // namespace dlv::qt
