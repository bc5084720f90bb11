// PageControl with its TabSheets. A sheet's controls show only while it is the active page.
// Setting the active page from code runs no step; a user's pick of a tab first brings the focus
// to the page control (exit steps of the control that had it, enter step of the page control),
// then runs onChanging (which may refuse), changes the page and runs onChange.
#pragma once

#include <functional>
#include <vector>

#include "forms/control.h"

namespace dlv::forms {

class PageControl;

class TabSheet : public Control {
 public:
  bool takesFocus() const override { return false; }
  bool showing() const override;
  PageControl* pageControl() const;
  // Whether the tab itself is shown; the sheet's enabled state is the tab's.
  bool tabVisible() const { return tabVisible_; }
  void setTabVisible(bool on) { tabVisible_ = on; }
  int pageIndex() const;

 private:
  bool tabVisible_ = true;
};

class PageControl : public Control {
 public:
  const std::vector<TabSheet*>& pages() const { return pages_; }
  TabSheet* activePage() const { return active_; }
  // From code: no step runs. When the focus is on the page being left it moves to the page control.
  void setActivePage(TabSheet* page);
  int activePageIndex() const;

  std::function<void(Control&, bool& allowChange)> onChanging;
  std::function<void(Control&)> onChange;
  // The user picks the tab of `page`; false when the change did not happen.
  bool userPickTab(TabSheet& page);

 protected:
  void childAdded(Control& child) override;
  void childRemoved(Control& child) override;

 private:
  std::vector<TabSheet*> pages_;
  TabSheet* active_ = nullptr;
};

}  // namespace dlv::forms
