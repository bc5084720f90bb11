#include "qt/binding/make_binding.h"

#include "forms/buttons.h"
#include "forms/combo_box.h"
#include "forms/containers.h"
#include "forms/db_controls.h"
#include "forms/edits.h"
#include "forms/grid.h"
#include "forms/page_control.h"
#include "house/controls.h"
#include "qt/binding/button_bindings.h"
#include "qt/binding/combo_binding.h"
#include "qt/binding/format_bar_binding.h"
#include "qt/binding/grid_binding.h"
#include "qt/binding/line_edit_binding.h"
#include "qt/binding/navigator_binding.h"
#include "qt/binding/rich_edit_binding.h"
#include "qt/binding/static_bindings.h"
#include "qt/binding/tabs_binding.h"

namespace dlv::qt {

std::unique_ptr<Binding> makeBinding(BindingHost& host, forms::Control& c, QWidget* widget) {
  // The order matters where one kind derives from another (a data text is no label, a format
  // bar is a panel, the bar's tools are buttons and boxes of their own kind).
  if (c.parent() && dynamic_cast<const house::TFormatPanel*>(c.parent()))
    return std::make_unique<FormatToolBinding>(host, c, widget);
  if (dynamic_cast<forms::DBGrid*>(&c)) return std::make_unique<GridBinding>(host, c, widget);
  if (dynamic_cast<house::TFormatPanel*>(&c)) return std::make_unique<FormatBarBinding>(host, c, widget);
  if (dynamic_cast<forms::DBRichEdit*>(&c)) return std::make_unique<RichEditBinding>(host, c, widget);
  if (dynamic_cast<forms::DBNavigator*>(&c)) return std::make_unique<NavigatorBinding>(host, c, widget);
  if (dynamic_cast<forms::DBText*>(&c)) return std::make_unique<LabelBinding>(host, c, widget);
  if (dynamic_cast<forms::Edit*>(&c)) return std::make_unique<LineEditBinding>(host, c, widget);
  if (dynamic_cast<forms::ComboBox*>(&c)) return std::make_unique<ComboBinding>(host, c, widget);
  if (dynamic_cast<forms::Button*>(&c)) return std::make_unique<PushButtonBinding>(host, c, widget);
  if (dynamic_cast<forms::SpeedButton*>(&c)) return std::make_unique<SpeedButtonBinding>(host, c, widget);
  if (dynamic_cast<forms::PageControl*>(&c)) return std::make_unique<TabsBinding>(host, c, widget);
  if (dynamic_cast<forms::Image*>(&c)) return std::make_unique<ImageBinding>(host, c, widget);
  if (dynamic_cast<forms::Label*>(&c)) return std::make_unique<LabelBinding>(host, c, widget);
  // Panels, group boxes, tab sheets and any other kind of container.
  return std::make_unique<ContainerBinding>(host, c, widget);
}

}  // namespace dlv::qt
