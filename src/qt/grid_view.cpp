/*
 * Shows a forms::DBGrid in a Qt table view. GridView::sync() pulls the grid's state into Qt: the
 * model compares a snapshot of the grid's shape and resets or repaints, then the view applies
 * widths, current cell and editor text. Painting goes from the delegate through two canvases, one
 * mapping the grid's cell coordinates to the view's and one drawing with QPainter. Left clicks
 * only reach the owner's callbacks, so a change in the grid shows fully after the next sync(). The
 * one thing written back to the grid here is a column width the user drags.
 */
#include "qt/grid_view.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QStyleOptionFocusRect>
#include <QWidget>

#include "core/client_data_set.h"
#include "forms/mask.h"
#include "qt/convert.h"

namespace dlv::qt {

// ---- PainterCanvas

QRect PainterCanvas::toQ(const forms::Rect& r) const {
  return QRect(QPoint(r.left, r.top) + offset_, QSize(r.width(), r.height()));
}

void PainterCanvas::fillRect(const forms::Rect& rect) {
  painter_.fillRect(toQ(rect), toQColor(brushColor, palette_));
}

void PainterCanvas::textRect(const forms::Rect& clip, int x, int y, std::string_view text) {
  // The clip and pen set here last until restore(), so later drawing is not cut to this cell.
  painter_.save();
  const QRect c = toQ(clip);
  painter_.setClipRect(c);
  painter_.setPen(toQColor(fontColor, palette_));
  const QFontMetrics fm = painter_.fontMetrics();
  const QPoint at = QPoint(x, y) + offset_;
  // The classic canvas places text by its top-left corner; QPainter by the baseline.
  painter_.drawText(QPoint(at.x(), at.y() + fm.ascent()), qt::toQ(text));
  painter_.restore();
}

void PainterCanvas::drawFocusRect(const forms::Rect& rect) {
  painter_.save();
  QPen pen(toQColor(forms::clWindowText, palette_));
  pen.setStyle(Qt::DotLine);
  painter_.setPen(pen);
  painter_.setBrush(Qt::NoBrush);
  // A one-pixel outline reaches one pixel past the QRect on the right and bottom, hence the shrink
  // by 1 to stay inside the cell.
  painter_.drawRect(toQ(rect).adjusted(0, 0, -1, -1));
  painter_.restore();
}

// ---- GridTableModel

GridTableModel::GridTableModel(forms::DBGrid& grid, QObject* parent)
    : QAbstractTableModel(parent), grid_(grid), shape_(currentShape()) {}

// Takes the snapshot that sync() compares. A missing or closed data set counts as 0 rows, and the
// data set is compared by address only.
GridTableModel::Shape GridTableModel::currentShape() const {
  Shape s;
  const ClientDataSet* ds = grid_.dataSet();
  s.dataSet = ds;
  s.active = ds && ds->active();
  s.rows = s.active ? ds->viewRowCount() : 0;
  s.columns = grid_.columnFields();
  return s;
}

// Both counts come from the snapshot, not the live grid: Qt must not see them change outside a
// model reset. A valid parent has no children in a table.
int GridTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shape_.rows; }

int GridTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(shape_.columns.size());
}

QVariant GridTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
  const ClientDataSet* ds = grid_.dataSet();
  // The bounds are checked against the live grid, which may have shrunk since the last sync: with
  // 10 rows in the snapshot and 8 in the data set, rows 8 and 9 read as empty.
  if (!ds || !ds->active() || index.row() >= ds->viewRowCount() || index.column() >= grid_.columnCount())
    return {};
  const Field* f = ds->findField(grid_.column(index.column()).fieldName);
  if (!f) return {};
  ++reads_;
  return toQ(ds->displayTextAt(index.row(), *f));
}

QVariant GridTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) {
    if (section < 0 || section >= grid_.columnCount()) return {};
    return toQ(grid_.column(section).title);
  }
  const ClientDataSet* ds = grid_.dataSet();
  if (ds && ds->active() && ds->currentViewRow() == section) {
    // The row indicator of the classic grid: an arrow, or a marker while the row is edited.
    if (ds->state() == DataSetState::Insert) return QStringLiteral("*");
    if (ds->state() == DataSetState::Edit) return QStringLiteral("I");
    return QString(QChar(0x25B6));
  }
  // The empty string keeps the other rows blank, where Qt's default would show row numbers.
  return QString();
}

bool GridTableModel::sync() {
  Shape now = currentShape();
  if (now == shape_) {
    // With no rows or no columns, the last index would be built from -1 and be invalid, so no cell
    // change is reported.
    if (shape_.rows > 0 && !shape_.columns.empty())
      Q_EMIT dataChanged(index(0, 0), index(shape_.rows - 1, static_cast<int>(shape_.columns.size()) - 1));
    if (shape_.rows > 0) Q_EMIT headerDataChanged(Qt::Vertical, 0, shape_.rows - 1);
    return false;
  }
  // The snapshot may change only between these two calls, so the counts the view reads always
  // match what it was told.
  beginResetModel();
  shape_ = std::move(now);
  endResetModel();
  return true;
}

// ---- GridDelegate

QRect GridDelegate::buttonRect(const QRect& cell) {
  // A cell narrower than 16 is filled by its button. QRect::right() is the last pixel inside,
  // hence the + 1: a cell at 0 with width 50 has right() 49, and its button covers 34 to 49.
  const int w = std::min(16, cell.width());
  return QRect(cell.right() - w + 1, cell.top(), w, cell.height());
}

// True only for the selected column of the current row while the grid has the focus. Painting and
// mouse handling both ask here, so a click counts as a button click only where the button is due
// to be drawn.
bool GridDelegate::showsButton(int row, int column) const {
  const ClientDataSet* ds = grid_.dataSet();
  if (!ds || !ds->active() || ds->currentViewRow() != row || grid_.selectedIndex() != column) return false;
  if (column < 0 || column >= grid_.columnCount()) return false;
  return grid_.column(column).buttonStyle == forms::ColumnButton::Ellipsis && grid_.focused();
}

namespace {

// Maps the grid's cell rectangle onto the view's: the rectangle itself becomes the view's cell,
// other rectangles and text positions move with the cell's corner.
class CellCanvas : public forms::Canvas {
 public:
  CellCanvas(PainterCanvas& target, const forms::Rect& model, const forms::Rect& view)
      : target_(target), model_(model), view_(view) {}
  void fillRect(const forms::Rect& rect) override {
    sync();
    target_.fillRect(map(rect));
  }
  void textRect(const forms::Rect& clip, int x, int y, std::string_view text) override {
    sync();
    target_.textRect(map(clip), x - model_.left + view_.left, y - model_.top + view_.top, text);
  }
  void drawFocusRect(const forms::Rect& rect) override { target_.drawFocusRect(map(rect)); }

 private:
  // The grid sets its colours on this canvas, not on the target, so they are copied before each
  // fill or text. The focus rectangle uses a fixed colour and needs no copy.
  void sync() {
    target_.brushColor = brushColor;
    target_.fontColor = fontColor;
  }
  // The sizes can differ, since the view widens a column to fit its title. With a model cell from
  // 0 to 40 and a view cell from 100 to 180, the full cell becomes 100 to 180, while a part from 2
  // to 38 moves to 102 to 138 without stretching.
  forms::Rect map(const forms::Rect& r) const {
    if (r == model_) return view_;
    const int dx = view_.left - model_.left, dy = view_.top - model_.top;
    return forms::Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
  }
  PainterCanvas& target_;
  forms::Rect model_, view_;
};

}  // namespace

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
  const int row = index.row();
  const int col = index.column();
  if (col < 0 || col >= grid_.columnCount()) return;
  const QRect cell = option.rect;
  const QPalette& pal = option.palette;
  PainterCanvas canvas(*painter, pal, QPoint(0, 0));
  // The canvas rectangle ends one past the last pixel, QRect on it: a cell at 10 with width 50 has
  // right() 59 and becomes 10 to 60.
  const forms::Rect r{cell.left(), cell.top(), cell.right() + 1, cell.bottom() + 1};
  try {
    // The grid paints in its own cell coordinates; the cell it names is this view's cell, and
    // every position is taken relative to it.
    const forms::Rect model = grid_.cellRect(row, col);
    CellCanvas mapped(canvas, model, r);
    grid_.paintCellAt(mapped, row, col);
  } catch (const std::exception& e) {
    // A draw step that fails must not take the view down; the cell shows the failure.
    canvas.brushColor = forms::clWindow;
    canvas.fillRect(r);
    canvas.fontColor = forms::clRed;
    canvas.textRect(r, r.left + 2, r.top + 2, std::string("! ") + e.what());
  }
  // Drawn after the cell's content so that it lies on top.
  if (showsButton(row, col)) {
    QStyleOptionButton button;
    button.rect = buttonRect(cell);
    button.text = QStringLiteral("...");
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    const QWidget* w = option.widget;
    (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_PushButton, &button, painter, w);
  }
}

// ---- GridView

GridView::GridView(forms::DBGrid& grid, QWidget* parent)
    : QTableView(parent),
      grid_(grid),
      model_(new GridTableModel(grid, this)),
      delegate_(new GridDelegate(grid, this)),
      editor_(new QLineEdit(viewport())) {
  // The model, delegate and editor belong to their Qt parents. The editor is a child of the
  // viewport because visualRect() gives viewport coordinates.
  setModel(model_);
  setItemDelegate(delegate_);
  // The grid paints the selection itself (its highlight); Qt's selection stays out of the way.
  setSelectionMode(QAbstractItemView::NoSelection);
  // Qt's own cell editing stays off; the grid decides when its editor is open, and sync() shows
  // it.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setTabKeyNavigation(false);
  setWordWrap(false);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setSectionsClickable(false);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setHighlightSections(false);
  verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
  editor_->setFocusPolicy(Qt::NoFocus);  // the grid keeps the focus; its keys fill the editor
  editor_->setFrame(false);
  editor_->setReadOnly(true);
  editor_->setObjectName(toQ(grid.name() + "_editor"));
  editor_->hide();
  // A column the user widens keeps its width in the model (no step runs for it).
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
    // The syncing_ test keeps widths set by sync() out of the grid. Otherwise a column of 30 whose
    // title needs 52 would be stored as 52.
    if (!syncing_ && section >= 0 && section < grid_.columnCount()) grid_.column(section).width = size;
  });
  sync();
}

int GridView::titleWidth(const std::string& title) const {
  if (title.empty()) return 0;
  const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, horizontalHeader());
  // A text of 40 with margins of 4 gives 40 + 8 + 4 = 52.
  return horizontalHeader()->fontMetrics().horizontalAdvance(qt::toQ(title)) + 2 * margin + 4;
}

void GridView::sync() {
  syncing_ = true;
  // Clears the flag on every way out, including an exception from the grid; if it stayed set, the
  // user's column widths would no longer be stored.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{syncing_};
  // Goes first, since the steps below address columns and cells by the model's new shape.
  const bool reset = model_->sync();
  // One more than the row height, for the grid line that Qt takes from each section.
  verticalHeader()->setDefaultSectionSize(grid_.rowHeight + 1);
  // The style's default minimum could be taller than a short row. A rowHeight of 5 gives a minimum
  // of 6, and one of 17 gives 8.
  verticalHeader()->setMinimumSectionSize(std::min(grid_.rowHeight + 1, 8));
  verticalHeader()->setFixedWidth(14);
  horizontalHeader()->setVisible(grid_.options.titles);
  for (int c = 0; c < grid_.columnCount(); ++c) {
    const forms::Column& col = grid_.column(c);
    setColumnHidden(c, !col.visible);
    // The screen's width, widened where the title would be cut in this font.
    const int width = std::max(col.width, titleWidth(col.title));
    if (reset || columnWidth(c) != width) setColumnWidth(c, width);
  }
  setSelectionBehavior(grid_.options.rowSelect ? QAbstractItemView::SelectRows
                                               : QAbstractItemView::SelectItems);
  const ClientDataSet* ds = grid_.dataSet();
  const int row = ds && ds->active() ? ds->currentViewRow() : -1;
  const int col = grid_.selectedIndex();
  // A closed data set gives row -1 and ends in the branch that hides the editor, as does a
  // selection outside the model.
  if (row >= 0 && row < model_->rowCount() && col >= 0 && col < model_->columnCount()) {
    const QModelIndex current = model_->index(row, col);
    // NoUpdate moves the current cell without selecting anything.
    if (currentIndex() != current) selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    // The current row is kept in sight when it moves; a view the user scrolled stays where it is.
    if (reset || row != shownRow_) scrollTo(current);
    shownRow_ = row;
    if (grid_.editorMode()) {
      const Field* f = grid_.selectedField();
      // With an edit mask the editor shows the text formatted by it; without a field or a mask,
      // the raw text.
      const std::string shown = f && !f->editMask.empty()
                                    ? forms::FormatMaskText(f->editMask, grid_.editorText())
                                    : grid_.editorText();
      editor_->setText(toQ(shown));
      editor_->setPalette(palette());
      // Placed after any scrolling, which moves the cell, and before show(), so the editor does
      // not appear at its old position.
      placeEditor();
      editor_->show();
      editor_->setCursorPosition(static_cast<int>(editor_->text().size()));
    } else {
      editor_->hide();
    }
  } else {
    editor_->hide();
  }
  // Highlight, focus, cell button and row indicator are read from the grid while painting and can
  // change without a change of shape, so both areas are repainted each time.
  viewport()->update();
  verticalHeader()->viewport()->update();
}

void GridView::placeEditor() {
  // The inset of 1 leaves the cell's edge visible around the editor.
  if (currentIndex().isValid()) editor_->setGeometry(visualRect(currentIndex()).adjusted(1, 1, -1, -1));
}

void GridView::scrollContentsBy(int dx, int dy) {
  // The base class scrolls first; visualRect() then gives the cell's new position.
  QTableView::scrollContentsBy(dx, dy);
  if (editor_->isVisible()) placeEditor();  // the editor stays on its cell
}

// A left press is not passed to QTableView, so Qt does not move the current cell by itself; it
// follows the grid at the next sync(). Other buttons get Qt's handling.
void GridView::mousePressEvent(QMouseEvent* event) {
  const QModelIndex at = indexAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && !at.isValid()) {
    event->accept();
    if (onAreaClicked) onAreaClicked();
    return;
  }
  if (event->button() != Qt::LeftButton) {
    QTableView::mousePressEvent(event);
    return;
  }
  event->accept();
  // Tested before the cell, so a press on the button is reported as that alone and not also as a
  // cell click.
  if (delegate_->showsButton(at.row(), at.column()) &&
      GridDelegate::buttonRect(visualRect(at)).contains(event->position().toPoint())) {
    if (onButtonClicked) onButtonClicked();
    return;
  }
  if (onCellClicked) onCellClicked(at.row(), at.column());
}

// Qt delivers the second press of a double click as this event instead of a press, so without the
// forwarding that click would be lost.
void GridView::mouseDoubleClickEvent(QMouseEvent* event) {
  // The classic grid takes a double click as two clicks; the screens use no double-click step.
  mousePressEvent(event);
}

}  // namespace dlv::qt
