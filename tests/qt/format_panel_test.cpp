// The house format bar rendered by the binder. Needs dlv_house in the qt layer's link; rename to
// format_panel_test.cpp once it is there.
#include "qt/keywords.h"

#include <gtest/gtest.h>

#include <QFontComboBox>
#include <QImage>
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

TEST(HouseFormatPanel, IsRenderedAsTheFormatBarAndActsThroughTheModel) {
  test::app();
  PanelForm t;
  auto* binder = new FormBinder(t.form);
  std::unique_ptr<QWidget> window(binder->window());
  window->show();
  QApplication::setActiveWindow(window.get());
  test::pump();
  FormatBar* bar = binder->widgetAs<FormatBar>("fpnObsDelivery");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(binder->formatBar("dbrObsDelivery"), nullptr);  // the screen's own bar, not a second one
  // The model's tools are the bar's buttons: hints, the hidden cut, enabled state.
  EXPECT_EQ(binder->widget("sbtNegrito"), bar->button(FormatBar::Bold));
  EXPECT_EQ(binder->widget("cbbFonte"), bar->fontBox());
  EXPECT_TRUE(bar->button(FormatBar::Cut)->isHidden());
  EXPECT_EQ(bar->button(FormatBar::Italic)->toolTip().toStdString(), "It\xC3\xA1lico");

  // Without an editor attached, a click does nothing.
  auto* edit = binder->widgetAs<QTextEdit>("dbrObsDelivery");
  ASSERT_NE(edit, nullptr);
  edit->selectAll();
  test::click(bar->button(FormatBar::Bold));
  EXPECT_EQ(t.dbr.richText().find("\\b"), std::string::npos);

  // Attached, and in edit state: the click runs the model's step, the editor formats.
  t.panel.SetRichEdit(&t.dbr);
  t.cds.edit();
  binder->refresh();
  edit->selectAll();
  test::click(bar->button(FormatBar::Bold));
  EXPECT_NE(t.dbr.richText().find("\\b"), std::string::npos) << t.dbr.richText();
  EXPECT_EQ(t.dbr.plainText(), "texto");

  // Disabled by the screen (SetChildEnabled on the bar): the buttons follow.
  forms::SetChildEnabled(t.panel, false);
  binder->refresh();
  EXPECT_FALSE(bar->button(FormatBar::Bold)->isEnabled());
  EXPECT_FALSE(bar->fontBox()->isEnabled());

  window.reset();
  EXPECT_FALSE(t.panel.onAction);  // the bar's widgets are gone; the model no longer calls them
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
