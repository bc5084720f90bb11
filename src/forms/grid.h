// DBGrid: rows of a data source in columns bound to fields by name.
//
// Rules kept here:
// - the in-place editor: with the editor closed, the first typed character replaces the cell's
//   text; F2 or Enter open it keeping the text; Enter on an open editor writes its text into the
//   field and closes it; Escape closes it dropping the text (or cancels the record's edit when it
//   is closed); the first keystroke that changes a cell puts the data set into edit state;
// - the editor's value reaches the field before the column-exit step runs, and when the record
//   is posted or the grid is left;
// - moving to another row while editing posts a modified record and cancels an untouched
//   insertion; leaving the grid cancels an untouched insertion (cancelOnExit);
// - the key-down and key-press steps (Control::onKeyDown/onKeyPress) run first and cancel the
//   key by setting it to 0;
// - drawing: for each cell the canvas gets the grid's colours (the highlight for the selected
//   cell), the default drawing runs when defaultDrawing is on, then the draw step.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/variant.h"
#include "forms/canvas.h"
#include "forms/control.h"
#include "forms/data_link.h"

namespace dlv::forms {

enum class ColumnButton { Auto, Ellipsis };

struct Column {
  std::string fieldName;
  std::string title;
  int width = 64;
  bool readOnly = false;
  ColumnButton buttonStyle = ColumnButton::Auto;
  bool visible = true;
};

struct DrawState {
  bool selected = false;
  bool focused = false;
};

struct GridOptions {
  bool editing = true;  // dgEditing
  bool tabs = false;    // Tab moves between cells
  bool rowSelect = false;
  bool alwaysShowSelection = false;
  bool cancelOnExit = true;
  bool titles = true;
  bool confirmDelete = true;
};

// What one cell's drawing left on the canvas.
struct PaintedCell {
  std::string text;  // the texts written, joined
  Color color;       // brush of the last fill
  Color fontColor;   // font of the last text
  bool focusRect = false;
};

class DBGrid : public Control {
 public:
  using GridStep = std::function<void(DBGrid&)>;
  using DrawStep = std::function<void(DBGrid&, Canvas&, const Rect&, int column, Column&, DrawState)>;

  DBGrid();

  DataSource* dataSource() const { return link_.dataSource(); }
  void setDataSource(DataSource* source) { link_.setDataSource(source); }
  ClientDataSet* dataSet() const { return link_.dataSet(); }

  Column& addColumn(std::string fieldName, std::string title = {}, int width = 64);
  void clearColumns();
  int columnCount() const { return static_cast<int>(columns_.size()); }
  Column& column(int index);
  const Column& column(int index) const;
  int columnIndex(std::string_view fieldName) const;  // -1 when no column shows the field
  std::vector<std::string> columnFields() const;
  Field* columnField(int index) const;

  GridOptions options;
  bool readOnly = false;
  bool defaultDrawing = true;
  int rowHeight = 18;

  int selectedIndex() const { return selected_; }
  // Moves to another column: the editor's value reaches the field, the column-exit step runs
  // (and may refuse), then the column-enter step.
  void setSelectedIndex(int index);
  Column* selectedColumn();
  Field* selectedField() const;

  bool editorMode() const { return editorOpen_; }
  const std::string& editorText() const { return editorText_; }
  void setEditorMode(bool open);  // opening keeps the cell's text; closing writes it
  bool canEditCell() const;

  GridStep onColEnter, onColExit, onEditButtonClick;
  std::function<void(DBGrid&, Column&)> onCellClick;
  DrawStep onDrawColumnCell;

  // Drawing.
  void paint(Canvas& canvas);
  // Paints one cell (row 1 = first row) on a recording canvas and tells what was drawn; throws
  // FormsError naming the grid for a row or field it does not show.
  PaintedCell paintCell(int row, std::string_view fieldName);
  // Paints one cell of a view row (0 = first) on any canvas, in the grid's own coordinates
  // (cellRect); a rendering layer maps them onto its cell.
  void paintCellAt(Canvas& canvas, int viewRow, int column);
  void defaultDrawColumnCell(Canvas& canvas, const Rect& rect, const Column& column, DrawState state);
  Rect cellRect(int viewRow, int column) const;
  // The row being drawn (the current row outside drawing), for the draw step.
  int drawingRow() const;
  Variant rowValue(std::string_view fieldName) const;
  std::string rowText(const Column& column) const;

  // The user's mouse on the grid (the focus is brought to it first, see user_input.h).
  void userSelectColumn(int index);  // a click on a cell of the current row
  void userSelectRow(int row);       // a click on a row, 1 = first; keeps the column
  void userPressCellButton();

  bool handleKeyDown(int key, ShiftState shift) override;
  // Tab reaches the key-press step only when the grid takes Tab itself.
  bool wantsKeyChar(int key) const override { return key != vk::Tab || options.tabs; }
  bool wantsDialogKeys() const override { return true; }
  void handleChar(char32_t ch) override;
  void userClear() override;
  void doExit() override;

 private:
  void dataEvent(DataSetEvent event, Field* field);
  bool ensureEdit();
  void commitEditor();
  void closeEditor();
  void moveRow(int delta);
  void moveTab(bool forward);
  int nextVisibleColumn(int from, int step) const;
  std::vector<Column> columns_;
  FieldLink link_;
  int selected_ = 0;
  bool editorOpen_ = false;
  bool editorModified_ = false;
  std::string editorText_;
  bool writing_ = false;
  int drawRow_ = -1;
  int seenRow_ = -1;
  int seenRows_ = -1;
};

}  // namespace dlv::forms
