// The data-aware grid on Qt: a table model that reads the grid's data set row by row (only the
// rows the view asks for, so large data sets scroll without being read up front), a delegate
// that paints each cell as the grid's own drawing (default drawing and the screen's draw step)
// paints it, an in-place editor that shows the grid's editor text, and the cell button.
// The view holds no rule: clicks and keys are reported to the owner, which forwards them to the
// control model.
#pragma once

#include "qt/keywords.h"

#include <QAbstractTableModel>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>
#include <string>
#include <vector>

#include "forms/canvas.h"
#include "forms/grid.h"

namespace dlv::qt {

// The abstract canvas painted with QPainter. Model coordinates are moved by `offset` onto the
// widget; system colours come from the palette.
class PainterCanvas : public forms::Canvas {
 public:
  PainterCanvas(QPainter& painter, const QPalette& palette, QPoint offset)
      : painter_(painter), palette_(palette), offset_(offset) {}
  void fillRect(const forms::Rect& rect) override;
  void textRect(const forms::Rect& clip, int x, int y, std::string_view text) override;
  void drawFocusRect(const forms::Rect& rect) override;

 private:
  QRect toQ(const forms::Rect& r) const;
  QPainter& painter_;
  const QPalette& palette_;
  QPoint offset_;
};

class GridTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit GridTableModel(forms::DBGrid& grid, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  forms::DBGrid& grid() const { return grid_; }
  // Follows the grid: a reset when the data set, its row count or the columns changed,
  // otherwise a repaint of the cells. Returns true when the model was reset.
  bool sync();
  // How many cell texts were read since the last call (the view asks only for what it shows).
  long long takeReads() const {
    const long long n = reads_;
    reads_ = 0;
    return n;
  }

 private:
  struct Shape {
    const void* dataSet = nullptr;
    bool active = false;
    int rows = 0;
    std::vector<std::string> columns;
    bool operator==(const Shape&) const = default;
  };
  Shape currentShape() const;
  forms::DBGrid& grid_;
  Shape shape_;
  mutable long long reads_ = 0;
};

class GridDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit GridDelegate(forms::DBGrid& grid, QObject* parent = nullptr)
      : QStyledItemDelegate(parent), grid_(grid) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // The cell button's rectangle inside a cell's rectangle.
  static QRect buttonRect(const QRect& cell);
  // Whether the cell at (row, column) shows its button now.
  bool showsButton(int row, int column) const;

 private:
  forms::DBGrid& grid_;
};

class GridView : public QTableView {
  Q_OBJECT
 public:
  explicit GridView(forms::DBGrid& grid, QWidget* parent = nullptr);
  forms::DBGrid& grid() const { return grid_; }
  GridTableModel* tableModel() const { return model_; }
  // The width a column title needs in the header's font, with the header's margins.
  int titleWidth(const std::string& title) const;
  QLineEdit* inPlaceEditor() const { return editor_; }

  // The user's mouse: a click on a cell (row and column 0-based) or on its button.
  std::function<void(int row, int column)> onCellClicked;
  std::function<void()> onButtonClicked;
  // A click beside the cells (an empty or closed grid, below the last row): the grid is clicked,
  // so it takes the focus, as any control the user clicks.
  std::function<void()> onAreaClicked;

  // Follows the grid: rows, columns, widths, current cell, in-place editor.
  void sync();
  // The view's rectangle of a cell, for tests and for the editor.
  QRect cellRect(int row, int column) const { return visualRect(model_->index(row, column)); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void placeEditor();
  forms::DBGrid& grid_;
  GridTableModel* model_;
  GridDelegate* delegate_;
  QLineEdit* editor_;
  int shownRow_ = -1;
  bool syncing_ = false;  // the current row the view last scrolled to
};

}  // namespace dlv::qt
