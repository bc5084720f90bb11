/*
 * Keeps the list of tab sheets and the active one in step as children come and go, and changes the
 * active sheet from code or on a user's pick. The sheets hold no page state of their own beyond
 * the tab's visibility: they find their parent and read its list and active page. setActivePage
 * and userPickTab make any needed focus move before they touch active_, so when the focus will not
 * move the old sheet stays active.
 */
#include "forms/page_control.h"

#include <algorithm>

#include "forms/form.h"
#include "forms/forms_error.h"

namespace dlv::forms {

PageControl* TabSheet::pageControl() const { return dynamic_cast<PageControl*>(parent()); }

bool TabSheet::showing() const {
  const PageControl* pc = pageControl();
  if (!pc) return Control::showing();
  return tabVisible_ && pc->activePage() == this && pc->showing();
}

int TabSheet::pageIndex() const {
  const PageControl* pc = pageControl();
  if (!pc) return -1;
  const auto& pages = pc->pages();
  const auto it = std::find(pages.begin(), pages.end(), this);
  return it == pages.end() ? -1 : static_cast<int>(it - pages.begin());
}

void PageControl::childAdded(Control& child) {
  if (auto* sheet = dynamic_cast<TabSheet*>(&child)) {
    pages_.push_back(sheet);
    if (!active_) active_ = sheet;
  }
}

void PageControl::childRemoved(Control& child) {
  // Comparing addresses needs no cast, and a child that is no sheet matches nothing. If the active
  // sheet goes, the first one left takes over without onChanging or onChange.
  pages_.erase(std::remove(pages_.begin(), pages_.end(), &child), pages_.end());
  if (active_ == &child) active_ = pages_.empty() ? nullptr : pages_.front();
}

int PageControl::activePageIndex() const { return active_ ? active_->pageIndex() : -1; }

void PageControl::setActivePage(TabSheet* page) {
  if (page == active_) return;
  if (page && page->pageControl() != this)
    throw FormsError("'" + page->name() + "' is not a page of '" + name() + "'");
  Form* f = form();
  if (f && active_ && f->focused() && active_->contains(*f->focused()) && canFocus()) {
    f->moveFocus(*this);
    if (f->focused() != this) return;
  }
  active_ = page;
}

bool PageControl::userPickTab(TabSheet& page) {
  if (page.pageControl() != this) throw FormsError("'" + page.name() + "' is not a page of '" + name() + "'");
  Form* f = form();
  if (f && canFocus()) {
    f->moveFocus(*this);
    if (f->focused() != this) return false;
  }
  if (&page == active_) return true;
  bool allow = true;
  if (onChanging) onChanging(*this, allow);
  if (!allow) return false;
  active_ = &page;
  if (onChange) onChange(*this);
  return true;
}

}  // namespace dlv::forms
