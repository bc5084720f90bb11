/*
 * Passes clicks in the grid's cells, empty area and cell button to the model as user actions, and
 * redraws from the model through the view's sync. The row moves before the column, and a refused
 * row move leaves the column alone.
 */
#include "qt/binding/grid_binding.h"

#include "forms/grid.h"
#include "forms/user_input.h"
#include "qt/grid_view.h"

namespace dlv::qt {

GridBinding::GridBinding(BindingHost& host, forms::Control& control, QWidget* widget)
    : Binding(host, control, widget), view_(qobject_cast<GridView*>(widget)) {
  auto* grid = static_cast<forms::DBGrid*>(&control);
  view_->setFocusPolicy(Qt::TabFocus);  // a click reaches the model first, which moves the focus
  host.watch(*view_->viewport(), *this);
  view_->onCellClicked = [this, grid](int row, int column) {
    host_.act([this, grid, row, column] {
      forms::UserInput& input = host_.input();
      ClientDataSet* ds = grid->dataSet();
      const std::string name = grid->name();
      bool ok = true;
      const bool otherRow = !ds || !ds->active() || ds->currentViewRow() != row;
      if (otherRow) ok = input.gridRow(name, row + 1);
      // From row 2, column 1, a click on row 4, column 1 sends only gridRow with 5, as the model
      // counts rows from 1. A click on the current cell still sends its column, so it is not lost.
      if (ok && (!otherRow || column != grid->selectedIndex()))
        ok = input.gridColumn(name, grid->column(column).fieldName);
      return ok;
    });
  };
  view_->onAreaClicked = [this] {
    if (this->control().canFocus()) host_.act([this] { return host_.input().focus(this->control().name()); });
  };
  view_->onButtonClicked = [this, grid] {
    host_.act([this, grid] { return host_.input().gridButton(grid->name()); });
  };
}

bool GridBinding::keyPressed(QKeyEvent& event) { return keyToModel(event); }

void GridBinding::applyOwn() { view_->sync(); }

}  // namespace dlv::qt
