// The layout check of a window as it is shown: what a user would see as cut, overlapping or out of
// reach. Each fault is one line naming the widget.
//   - every visible widget lies inside its parent, and the window is as large as its layout needs;
//   - no two visible sibling widgets overlap;
//   - scroll bars only on grids, lists and editors;
//   - every label's, button's, tab's and group box's text, the text of every field and every item
//     of a list box fit their widget, and every grid column its title;
//   - every control a user can put the focus on (bound by `binder`) is in the tab order, and Tab
//     visits them in reading order.
#pragma once

#include "qt/keywords.h"

#include <QWidget>
#include <string>
#include <vector>

namespace dlv::qt {
class FormBinder;
}

namespace dlv::qt::test {

std::vector<std::string> layoutCheck(QWidget& window, const FormBinder* binder = nullptr);

}  // namespace dlv::qt::test
