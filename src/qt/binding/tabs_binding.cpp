#include "qt/binding/tabs_binding.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>

#include "forms/page_control.h"
#include "forms/user_input.h"
#include "qt/convert.h"

namespace dlv::qt {

TabsBinding::TabsBinding(BindingHost& host, forms::Control& control, QWidget* widget)
    : Binding(host, control, widget), tabs_(qobject_cast<QTabWidget*>(widget)) {
  tabs_->setFocusPolicy(Qt::TabFocus);
  tabs_->tabBar()->setFocusPolicy(Qt::NoFocus);
  host.watch(*tabs_->tabBar(), *this);  // the page control's focus sits on its tab bar
  QObject::connect(tabs_, &QTabWidget::currentChanged, host_.signalContext(), [this](int index) {
    if (host_.syncing() || index < 0) return;
    if (forms::TabSheet* sheet = sheetAt(index))
      host_.act([this, sheet] { return host_.input().pickTab(sheet->name()); });
  });
}

void TabsBinding::attachParts() {
  for (forms::TabSheet* sheet : static_cast<forms::PageControl&>(control()).pages()) {
    host_.attach(*sheet, host_.layoutWidget(sheet->name()));
    sheets_.push_back(sheet);
  }
}

forms::TabSheet* TabsBinding::sheetAt(int index) const {
  for (forms::TabSheet* sheet : sheets_) {
    Binding* page = host_.bindingOf(*sheet);
    if (page && tabs_->indexOf(page->widget()) == index) return sheet;
  }
  return nullptr;
}

bool TabsBinding::keyPressed(QKeyEvent& event) {
  if (event.key() == Qt::Key_Left || event.key() == Qt::Key_Right) return false;
  return keyToModel(event);
}

bool TabsBinding::mousePressed(QObject& part, QMouseEvent& event) {
  if (&part != tabs_->tabBar()) return false;
  // The model decides first: left to itself, Qt would hide the page that holds the focus and hand
  // the focus to a widget of its choice (a focus move the user never made, with its enter and exit
  // steps) before it reports the new page. The widget follows the model's page on refresh.
  if (event.button() != Qt::LeftButton) return true;
  const int index = tabs_->tabBar()->tabAt(event.position().toPoint());
  forms::TabSheet* picked = index < 0 ? nullptr : sheetAt(index);
  if (!picked || !tabs_->isTabEnabled(index)) return true;
  const std::string sheet = picked->name();
  host_.act([this, sheet] { return host_.input().pickTab(sheet); });
  return true;
}

void TabsBinding::applyOwn() {
  auto& pages = static_cast<forms::PageControl&>(control());
  for (forms::TabSheet* sheet : sheets_) {
    Binding* page = host_.bindingOf(*sheet);
    const int index = page ? tabs_->indexOf(page->widget()) : -1;
    if (index < 0) continue;
    const QString caption = toQ(sheet->caption());
    if (tabs_->tabText(index) != caption) tabs_->setTabText(index, caption);
    tabs_->setTabVisible(index, sheet->tabVisible() && sheet->visible());
    tabs_->setTabEnabled(index, sheet->enabled());
    tabs_->setTabToolTip(index, toQ(sheet->hint()));
  }
  if (forms::TabSheet* active = pages.activePage()) {
    Binding* page = host_.bindingOf(*active);
    const int index = page ? tabs_->indexOf(page->widget()) : -1;
    if (index >= 0 && tabs_->currentIndex() != index) tabs_->setCurrentIndex(index);
  }
}

}  // namespace dlv::qt
