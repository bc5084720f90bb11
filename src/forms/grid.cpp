/*
 * Shows a data set's records as rows and columns and edits one cell at a time. Typing builds up
 * editorText_ and puts the data set into edit state; commitEditor writes the text to the field
 * when the selection moves, the grid is left or the data set asks for it with UpdateData.
 * dataEvent is the way back: it refreshes or closes the editor on outside changes and uses
 * writing_ to ignore events raised by the grid's own write. Painting reads values by row number
 * through drawRow_, without moving the data set's current record.
 */
#include "forms/grid.h"

#include "core/text_util.h"
#include "core/utf8.h"
#include "forms/dialogs.h"
#include "forms/flag_guard.h"
#include "forms/form.h"
#include "forms/forms_error.h"
#include "forms/mask.h"
#include "forms/utf.h"

namespace dlv::forms {

DBGrid::DBGrid() : link_([this](DataSetEvent e, Field* f) { dataEvent(e, f); }) { setColor(clWindow); }

Column& DBGrid::addColumn(std::string fieldName, std::string title, int width) {
  Column c;
  c.fieldName = std::move(fieldName);
  c.title = title.empty() ? c.fieldName : std::move(title);
  c.width = width;
  columns_.push_back(std::move(c));
  return columns_.back();
}

void DBGrid::clearColumns() {
  closeEditor();
  columns_.clear();
  selected_ = 0;
}

Column& DBGrid::column(int index) {
  if (index < 0 || index >= columnCount())
    throw FormsError("Grid '" + name() + "' has no column " + std::to_string(index));
  return columns_[static_cast<std::size_t>(index)];
}

const Column& DBGrid::column(int index) const { return const_cast<DBGrid*>(this)->column(index); }

int DBGrid::columnIndex(std::string_view fieldName) const {
  for (int i = 0; i < columnCount(); ++i)
    if (equalsIgnoreCase(columns_[static_cast<std::size_t>(i)].fieldName, fieldName)) return i;
  return -1;
}

std::vector<std::string> DBGrid::columnFields() const {
  std::vector<std::string> out;
  for (const auto& c : columns_) out.push_back(c.fieldName);
  return out;
}

Field* DBGrid::columnField(int index) const {
  if (index < 0 || index >= columnCount() || !link_.active()) return nullptr;
  return dataSet()->findField(columns_[static_cast<std::size_t>(index)].fieldName);
}

Column* DBGrid::selectedColumn() {
  return selected_ >= 0 && selected_ < columnCount() ? &columns_[static_cast<std::size_t>(selected_)]
                                                     : nullptr;
}

Field* DBGrid::selectedField() const { return columnField(selected_); }

// True guarantees that selectedField() is not null, which handleChar relies on when it reads the
// field's mask and size without a check.
bool DBGrid::canEditCell() const {
  if (!options.editing || readOnly || !link_.active()) return false;
  if (selected_ < 0 || selected_ >= columnCount() || columns_[static_cast<std::size_t>(selected_)].readOnly)
    return false;
  const Field* f = selectedField();
  return f && !f->readOnly;
}

// ---- data events

void DBGrid::dataEvent(DataSetEvent event, Field* field) {
  // commitEditor sets writing_ while it stores its text; events raised by that must not close or
  // refresh the editor in the middle of the write.
  if (writing_) return;
  ClientDataSet* ds = dataSet();
  switch (event) {
    case DataSetEvent::UpdateData:
      commitEditor();
      break;
    case DataSetEvent::StateChanged:
      if (!ds || !ds->editing()) closeEditor();
      break;
    case DataSetEvent::FieldChanged:
      if (editorOpen_ && !editorModified_ && field && field == selectedField())
        editorText_ = field->editText();
      break;
    case DataSetEvent::RecordChanged:
    case DataSetEvent::DataSetChanged: {
      const int row = ds && ds->active() ? ds->currentViewRow() : -1;
      const int rows = ds && ds->active() ? ds->viewRowCount() : -1;
      // A RecordChanged with the same row and row count leaves the editor open; a different
      // position or a DataSetChanged drops its text without writing it.
      if (event == DataSetEvent::DataSetChanged || row != seenRow_ || rows != seenRows_) closeEditor();
      seenRow_ = row;
      seenRows_ = rows;
      break;
    }
  }
}

// ---- editor

bool DBGrid::ensureEdit() {
  if (!canEditCell()) return false;
  ClientDataSet* ds = dataSet();
  if (!ds->editing()) {
    ds->edit();
    // Remembers the position edit() left, so that a later RecordChanged for the same row is not
    // taken for a move that closes the editor.
    seenRow_ = ds->currentViewRow();
    seenRows_ = ds->viewRowCount();
  }
  return ds->editing();
}

void DBGrid::commitEditor() {
  if (!editorOpen_ || !editorModified_) return;
  Field* f = selectedField();
  if (!f) return;
  {
    FlagGuard guard(writing_);
    // If the field refuses the text with an error, the lines below are skipped: the editor keeps
    // the text and stays modified, and the guard still clears writing_.
    f->setEditText(editorText_);
  }
  editorModified_ = false;
  editorText_ = f->editText();
}

void DBGrid::closeEditor() {
  editorOpen_ = false;
  editorModified_ = false;
  editorText_.clear();
}

// Opening only shows the field's text; the data set enters edit state with the first change,
// through ensureEdit. Closing writes first, so a text refused with an error leaves the editor
// open.
void DBGrid::setEditorMode(bool open) {
  if (open) {
    if (editorOpen_ || !canEditCell()) return;
    const Field* f = selectedField();
    editorText_ = f ? f->editText() : std::string();
    editorOpen_ = true;
    editorModified_ = false;
  } else {
    commitEditor();
    closeEditor();
  }
}

void DBGrid::handleChar(char32_t ch) {
  if (ch == 13) {
    setEditorMode(!editorOpen_);
    return;
  }
  if (ch == 9 || ch == 27) return;  // moved or cancelled by the key-down handling
  if (ch == 8) {
    if (!canEditCell() || !ensureEdit()) return;
    // Backspace on a closed cell opens the editor empty, so the whole old value is replaced rather
    // than its last character removed.
    if (!editorOpen_) {
      editorOpen_ = true;
      editorText_.clear();
    } else if (const Field* f = selectedField(); f && !f->editMask.empty()) {
      MaskedText masked{EditMask(f->editMask)};
      masked.assign(editorText_);
      masked.backspace();
      editorText_ = masked.text();
    } else {
      std::u32string t = toUtf32(editorText_);
      if (!t.empty()) t.pop_back();
      editorText_ = toUtf8(t);
    }
    editorModified_ = true;
    return;
  }
  if (ch < 32 || !canEditCell()) return;
  const Field* f = selectedField();
  // Typing into a closed cell starts from nothing: over Smith, J gives J, while in an open editor
  // showing Smith it gives SmithJ.
  const std::string base = editorOpen_ ? editorText_ : std::string();
  std::string next;
  if (!f->editMask.empty()) {
    // The in-place editor takes the field's edit mask.
    MaskedText masked{EditMask(f->editMask)};
    masked.assign(base);
    if (!masked.type(ch)) return;
    next = masked.text();
  } else {
    // The limit counts code points, not bytes: with size 3, äöü is full although it takes six
    // bytes in UTF-8.
    if (f->type() == FieldType::String && f->size() > 0 &&
        static_cast<int>(codePointCount(base)) >= f->size())
      return;
    next = base + toUtf8(ch);
  }
  // Asked last, so a refused character does not put the data set into edit state. Events during
  // edit() may close the editor and clear editorText_, hence next is built before and the editor
  // is set up after.
  if (!ensureEdit()) return;
  editorOpen_ = true;
  editorText_ = std::move(next);
  editorModified_ = true;
}

void DBGrid::userClear() {
  if (!ensureEdit()) return;
  editorOpen_ = true;
  editorText_.clear();
  editorModified_ = true;
}

// ---- moves

void DBGrid::setSelectedIndex(int index) {
  if (index == selected_) return;
  if (index < 0 || index >= columnCount())
    throw FormsError("Grid '" + name() + "' has no column " + std::to_string(index));
  // The write comes first, so onColExit runs after it with the old column still selected, and an
  // error from either leaves the selection where it was.
  commitEditor();
  if (onColExit) onColExit(*this);
  closeEditor();
  selected_ = index;
  if (onColEnter) onColEnter(*this);
}

// The start may lie just outside the columns: -1 with step 1 finds the first visible column,
// columnCount() with step -1 the last. moveTab wraps this way.
int DBGrid::nextVisibleColumn(int from, int step) const {
  for (int i = from + step; i >= 0 && i < columnCount(); i += step)
    if (columns_[static_cast<std::size_t>(i)].visible) return i;
  return -1;
}

void DBGrid::moveRow(int delta) {
  ClientDataSet* ds = dataSet();
  if (!ds || !ds->active()) return;
  commitEditor();
  closeEditor();
  const bool canAppend = options.editing && !readOnly;
  if (delta > 0) {
    // View rows count from 0: in 5 rows, row 4 is the last. With no rows the limit is -1, so Down
    // goes on to the append branch.
    const bool atLast = ds->currentViewRow() >= ds->viewRowCount() - 1;
    if (!atLast) {
      ds->next();
    } else if (canAppend && !(ds->state() == DataSetState::Insert && !ds->modified())) {
      // Not reached from an inserted record that is still unmodified, so repeated Down does not
      // pile up blank records.
      ds->append();
    }
  } else if (delta < 0) {
    ds->prior();
  }
}

void DBGrid::moveTab(bool forward) {
  const int next = nextVisibleColumn(selected_, forward ? 1 : -1);
  if (next >= 0) {
    setSelectedIndex(next);
    return;
  }
  ClientDataSet* ds = dataSet();
  const bool hasRow =
      ds && ds->active() &&
      (forward ? (ds->currentViewRow() < ds->viewRowCount() - 1 || (options.editing && !readOnly))
               : ds->currentViewRow() > 0);
  // In an editable grid the last row counts as having a next one, since moveRow can append it, so
  // Tab moves on inside the grid; otherwise Tab past the last cell gives the focus to the next
  // control.
  if (!hasRow) {
    if (Form* f = form()) f->selectNext(this, forward);
    return;
  }
  moveRow(forward ? 1 : -1);
  const int wrap = nextVisibleColumn(forward ? -1 : columnCount(), forward ? 1 : -1);
  if (wrap >= 0) setSelectedIndex(wrap);
}

bool DBGrid::handleKeyDown(int key, ShiftState shift) {
  ClientDataSet* ds = dataSet();
  switch (key) {
    case vk::Tab:
      if (!options.tabs || shift.ctrl || shift.alt) return Control::handleKeyDown(key, shift);
      moveTab(!shift.shift);
      return true;
    case vk::F2:
      setEditorMode(true);
      return true;
    case vk::Escape:
      if (editorOpen_)
        closeEditor();
      else if (ds && ds->editing())
        ds->cancel();
      return true;
    case vk::Up:
      moveRow(-1);
      return true;
    case vk::Down:
      moveRow(1);
      return true;
    case vk::Left:
    case vk::Right:
      if (editorOpen_) return false;
      if (const int c = nextVisibleColumn(selected_, key == vk::Right ? 1 : -1); c >= 0) setSelectedIndex(c);
      return true;
    case vk::Insert:
      if (ds && ds->active() && options.editing && !readOnly) ds->insert();
      return true;
    case vk::Delete:
      if (shift.ctrl && !editorOpen_ && ds && ds->active() && !ds->isEmpty() && options.editing &&
          !readOnly) {
        if (options.confirmDelete) {
          // Answer 0 confirms; any other answer, or a grid without a form to ask through, keeps
          // the record.
          Form* f = form();
          if (!f || f->dialogs().question(kConfirmDeleteText, confirmDeleteButtons()) != 0) return true;
        }
        ds->remove();
      }
      return true;
    default:
      return false;
  }
}

// An inserted record left untouched is cancelled when cancelOnExit is set; otherwise the editor's
// text is written. If that write throws, the editor stays open and Form::moveFocus keeps the focus
// here.
void DBGrid::doExit() {
  if (ClientDataSet* ds = dataSet(); ds && ds->active()) {
    if (options.cancelOnExit && ds->state() == DataSetState::Insert && !ds->modified() && !editorModified_)
      ds->cancel();
    else
      commitEditor();
  }
  closeEditor();
  Control::doExit();
}

void DBGrid::userSelectColumn(int index) {
  Column& c = column(index);
  setSelectedIndex(index);
  if (onCellClick) onCellClick(*this, c);
}

void DBGrid::userSelectRow(int row) {
  ClientDataSet* ds = dataSet();
  if (!ds || !ds->active()) throw FormsError("Grid '" + name() + "' shows no open data set");
  if (row < 1 || row > ds->viewRowCount())
    throw FormsError("Grid '" + name() + "' has no row " + std::to_string(row) + " (" +
                     std::to_string(ds->viewRowCount()) + " rows)");
  if (row - 1 != ds->currentViewRow()) {
    commitEditor();
    closeEditor();
    ds->setRecNo(row);
  }
  if (onCellClick && selectedColumn()) onCellClick(*this, *selectedColumn());
}

void DBGrid::userPressCellButton() {
  const Column* c = selectedColumn();
  if (!c || c->buttonStyle != ColumnButton::Ellipsis)
    throw FormsError("The selected column of grid '" + name() + "' has no cell button");
  if (onEditButtonClick) onEditButtonClick(*this);
}

// ---- drawing

Rect DBGrid::cellRect(int viewRow, int columnIndexValue) const {
  // A gap of 1 follows each visible column and each row. With titles, rowHeight 16 and visible
  // widths 50 and 30, column 1 of view row 2 starts at x = 51 and y = 17 + 2 * 17 = 51, and ends
  // at 81 and 67.
  int x = 0;
  for (int i = 0; i < columnIndexValue && i < columnCount(); ++i)
    if (columns_[static_cast<std::size_t>(i)].visible) x += columns_[static_cast<std::size_t>(i)].width + 1;
  const int top = (options.titles ? rowHeight + 1 : 0) + viewRow * (rowHeight + 1);
  const int w = columnIndexValue >= 0 && columnIndexValue < columnCount()
                    ? columns_[static_cast<std::size_t>(columnIndexValue)].width
                    : 0;
  return Rect{x, top, x + w, top + rowHeight};
}

// While a cell is painted this is its row, so rowValue called from a drawing handler reads that
// record; at other times it is the current record, or -1 without an open data set.
int DBGrid::drawingRow() const {
  if (drawRow_ >= 0) return drawRow_;
  const ClientDataSet* ds = dataSet();
  return ds && ds->active() ? ds->currentViewRow() : -1;
}

Variant DBGrid::rowValue(std::string_view fieldName) const {
  const ClientDataSet* ds = dataSet();
  const int row = drawingRow();
  if (!ds || !ds->active() || row < 0) return Variant();
  const Field& f = ds->fieldByName(fieldName);
  return ds->valueAt(row, f.index());
}

std::string DBGrid::rowText(const Column& c) const {
  const ClientDataSet* ds = dataSet();
  const int row = drawingRow();
  if (!ds || !ds->active() || row < 0) return {};
  const Field* f = ds->findField(c.fieldName);
  return f ? ds->displayTextAt(row, *f) : std::string();
}

void DBGrid::defaultDrawColumnCell(Canvas& canvas, const Rect& rect, const Column& c, DrawState state) {
  canvas.fillRect(rect);
  canvas.textRect(rect, rect.left + 2, rect.top + 2, rowText(c));
  if (state.focused) canvas.drawFocusRect(rect);
}

void DBGrid::paintCellAt(Canvas& canvas, int viewRow, int col) {
  Column& c = columns_[static_cast<std::size_t>(col)];
  const ClientDataSet* ds = dataSet();
  const bool currentRow = ds && ds->active() && ds->currentViewRow() == viewRow;
  const bool hasFocus = focused();
  DrawState state;
  state.selected =
      currentRow && (options.rowSelect || col == selected_) && (hasFocus || options.alwaysShowSelection);
  state.focused = currentRow && col == selected_ && hasFocus && !options.rowSelect;
  canvas.brushColor = state.selected ? clHighlight : color();
  canvas.fontColor = state.selected ? clHighlightText : fontColor();
  const Rect rect = cellRect(viewRow, col);
  // Clears drawRow_ even when a drawing handler throws; left set, drawingRow would go on naming
  // the painted row.
  struct RowGuard {
    int& row;
    ~RowGuard() { row = -1; }
  } guard{drawRow_};
  drawRow_ = viewRow;
  if (defaultDrawing) defaultDrawColumnCell(canvas, rect, c, state);
  // Runs after the default drawing and so paints over it; with defaultDrawing off it still finds
  // the cell's colours set on the canvas.
  if (onDrawColumnCell) onDrawColumnCell(*this, canvas, rect, col, c, state);
}

void DBGrid::paint(Canvas& canvas) {
  const ClientDataSet* ds = dataSet();
  if (options.titles) {
    for (int col = 0; col < columnCount(); ++col) {
      if (!columns_[static_cast<std::size_t>(col)].visible) continue;
      Rect r = cellRect(0, col);
      r.top = 0;
      r.bottom = rowHeight;
      canvas.brushColor = clBtnFace;
      canvas.fontColor = clBtnText;
      canvas.fillRect(r);
      canvas.textRect(r, r.left + 2, r.top + 2, columns_[static_cast<std::size_t>(col)].title);
    }
  }
  if (!ds || !ds->active()) return;
  for (int row = 0; row < ds->viewRowCount(); ++row)
    for (int col = 0; col < columnCount(); ++col)
      if (columns_[static_cast<std::size_t>(col)].visible) paintCellAt(canvas, row, col);
}

PaintedCell DBGrid::paintCell(int row, std::string_view fieldName) {
  const ClientDataSet* ds = dataSet();
  if (!ds || !ds->active()) throw FormsError("Grid '" + name() + "' shows no open data set");
  if (row < 1 || row > ds->viewRowCount())
    throw FormsError("Grid '" + name() + "' has no row " + std::to_string(row) + " (" +
                     std::to_string(ds->viewRowCount()) + " rows)");
  const int col = columnIndex(fieldName);
  if (col < 0)
    throw FormsError("Grid '" + name() + "' has no column of field '" + std::string(fieldName) + "'");
  RecordingCanvas canvas;
  paintCellAt(canvas, row - 1, col);
  PaintedCell out;
  out.color = color();
  out.fontColor = canvas.fontColor;
  bool sawText = false;
  // Sums up the recorded drawing: the last fill decides the colour, while texts add up, so a
  // handler that draws its own text over the default one yields both.
  for (const auto& d : canvas.drawn()) {
    switch (d.op) {
      case RecordingCanvas::Op::Fill:
        out.color = d.color;
        break;
      case RecordingCanvas::Op::Text:
        out.text += d.text;
        out.fontColor = d.color;
        sawText = true;
        break;
      case RecordingCanvas::Op::FocusRect:
        out.focusRect = true;
        break;
    }
  }
  if (!sawText) out.fontColor = canvas.fontColor;
  return out;
}

}  // namespace dlv::forms
