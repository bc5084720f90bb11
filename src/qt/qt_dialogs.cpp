/*
 * Carries out the application's dialog requests with Qt windows. Messages, questions, lists and
 * file choices run as dialogs that block the caller and return its answer; showModal does the same
 * for a form with its own event loop. The progress and help windows outlive the call that opens
 * them and are held in QPointers, because deleting their Qt parent deletes them as well. Preview,
 * printer and PDF output share renderReport. The wait cursor is counted, so each request for it
 * needs a matching release.
 */
#include "qt/qt_dialogs.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>
#include <functional>
#include <stdexcept>

#include "core/client_data_set.h"
#include "forms/form.h"
#include "qt/convert.h"
#include "qt/form_binder.h"
#include "qt/help_window.h"
#include "qt/layouts.h"
#include "qt/report_printer.h"

namespace dlv::qt {
namespace {

// The rows of a data set for the pick list: its visible fields, read only for the rows shown.
class DataSetTableModel : public QAbstractTableModel {
 public:
  // The visible fields are gathered once, so column n is the nth visible field, and a later change
  // of visibility is not seen. The model keeps a reference and pointers into the data set, which
  // must outlive it.
  explicit DataSetTableModel(ClientDataSet& ds, QObject* parent) : QAbstractTableModel(parent), ds_(ds) {
    for (int i = 0; i < ds.fieldCount(); ++i)
      if (ds.field(i).visible) fields_.push_back(&ds.field(i));
  }
  int rowCount(const QModelIndex& parent) const override {
    // A valid parent means the view asks for the children of a cell; a table has none. A closed
    // data set counts as empty.
    return parent.isValid() || !ds_.active() ? 0 : ds_.viewRowCount();
  }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(fields_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return toQ(ds_.displayTextAt(index.row(), *fields_[static_cast<std::size_t>(index.column())]));
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    // The range check guards the index into fields_ below; row headers get no text.
    if (role != Qt::DisplayRole || o != Qt::Horizontal || section < 0 || section >= columnCount({}))
      return {};
    return toQ(fields_[static_cast<std::size_t>(section)]->label());
  }

 private:
  ClientDataSet& ds_;
  std::vector<const Field*> fields_;
};

QString messageTitle(forms::MessageKind kind) {
  switch (kind) {
    case forms::MessageKind::Error:
      return QStringLiteral("Erro");
    case forms::MessageKind::Warning:
      return QString::fromUtf8("Aten\xC3\xA7\xC3\xA3o");
    case forms::MessageKind::Information:
      break;
  }
  return QString::fromUtf8("Informa\xC3\xA7\xC3\xA3o");
}

// Settings shared by the open and save dialogs; the accept mode and file mode are left to the
// caller.
void prepareFileDialog(QFileDialog& dialog, const forms::FileDialogOptions& options) {
  dialog.setWindowTitle(toQ(options.title));
  const QString filter = toQtFilter(options.filter);
  if (!filter.isEmpty()) {
    dialog.setNameFilter(filter);
    const QString selected = qtFilterAt(options.filter, options.filterIndex);
    // Selecting works only among filters already installed, so this follows setNameFilter.
    if (!selected.isEmpty()) dialog.selectNameFilter(selected);
  }
  QString ext = toQ(options.defaultExt);
  // ".pdf" becomes "pdf". With that suffix, a name typed as "report" is saved as "report.pdf".
  if (ext.startsWith(QLatin1Char('.'))) ext.remove(0, 1);
  if (!ext.isEmpty()) dialog.setDefaultSuffix(ext);
  dialog.setOption(QFileDialog::ReadOnly, false);
}

// The help button a file dialog offers when the screen names its help: Qt's own dialog (a native
// one has no room for it) with "Ajuda" beside its buttons.
void addHelpButton(QFileDialog& dialog, const forms::FileDialogOptions& options,
                   const std::function<void()>& showHelp) {
  if (options.helpFile.empty()) return;
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  // The button box is a child widget of Qt's own dialog, so it is looked up after the option is
  // set. Without one the dialog opens with no help button.
  auto* buttons = dialog.findChild<QDialogButtonBox*>();
  if (!buttons) return;
  QPushButton* help = buttons->addButton(QString::fromUtf8("Aj&uda"), QDialogButtonBox::HelpRole);
  help->setObjectName(QStringLiteral("dlvFileDialogHelp"));
  // With the dialog as context, the connection ends when the dialog does.
  QObject::connect(help, &QPushButton::clicked, &dialog, showHelp);
}

}  // namespace

// The page is looked up first: if helpPage throws, a help window already open keeps its page and
// its owner.
void QtDialogs::showHelp(std::string_view helpFile, int context) {
  const QString page = helpPage(helpFile, context);  // a help that is not installed says so
  // A window of its own beside the host's, kept while the host runs; over a modal dialog it
  // belongs to the dialog, so that the dialog does not block it (and it goes with the dialog).
  QWidget* owner = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : mainWindow_.data();
  if (!help_) {
    help_ = new HelpWindow(owner);
  } else if (help_->parentWidget() != owner) {
    // Qt::Window must be given again, or the help would be embedded in its new owner. Changing the
    // parent also hides the window; showPage shows it again.
    help_->setParent(owner, Qt::Window);
  }
  help_->showPage(page);
}

// Override cursors are a stack of the whole application, so those still pushed would outlive this
// object. The two windows may already be gone with their parents; their pointers are then null and
// the deletes do nothing.
QtDialogs::~QtDialogs() {
  while (cursorDepth_ > 0) {
    QApplication::restoreOverrideCursor();
    --cursorDepth_;
  }
  delete progress_.data();
  delete help_.data();
}

// No window is active while the user works in another application; the main window then serves as
// parent. The result can still be null, which gives a dialog without a parent.
QWidget* QtDialogs::parentWidget() const {
  if (QWidget* active = QApplication::activeWindow()) return active;
  return mainWindow_.data();
}

void QtDialogs::showMessage(forms::MessageKind kind, std::string_view text) {
  const QMessageBox::Icon icon = kind == forms::MessageKind::Error     ? QMessageBox::Critical
                                 : kind == forms::MessageKind::Warning ? QMessageBox::Warning
                                                                       : QMessageBox::Information;
  QMessageBox box(icon, messageTitle(kind), toQ(text), QMessageBox::Ok, parentWidget());
  box.setObjectName(QStringLiteral("dlvMessage"));
  box.exec();
}

// Returns the position of the chosen button, counted from 0. Enter takes the first button and
// Escape the last: with three captions they return 0 and 2. An empty list gets a single OK button
// and returns 0.
int QtDialogs::question(std::string_view text, const std::vector<std::string>& buttons) {
  QMessageBox box(QMessageBox::Question, QString(), toQ(text), QMessageBox::NoButton, parentWidget());
  box.setWindowTitle(QString::fromUtf8("Confirma\xC3\xA7\xC3\xA3o"));
  box.setObjectName(QStringLiteral("dlvQuestion"));
  std::vector<QPushButton*> added;
  for (const auto& caption : buttons) added.push_back(box.addButton(toQ(caption), QMessageBox::ActionRole));
  if (added.empty()) added.push_back(box.addButton(QMessageBox::Ok));
  box.setDefaultButton(added.front());
  box.setEscapeButton(added.back());
  box.exec();
  // Compares the buttons themselves, so two buttons with the same caption are still told apart.
  for (std::size_t i = 0; i < added.size(); ++i)
    if (box.clickedButton() == added[i]) return static_cast<int>(i);
  return static_cast<int>(added.size()) - 1;  // closed by its window: as the last button (the refusal)
}

// Returns the chosen row counted from 1, or nothing when the dialog is cancelled or no row is
// selected.
std::optional<int> QtDialogs::pickList(ClientDataSet& rows, std::string_view title) {
  QDialog dialog(parentWidget());
  dialog.setObjectName(QStringLiteral("dlvPickList"));
  dialog.setWindowTitle(toQ(title));
  auto* layout = new QVBoxLayout(&dialog);
  QWidget* body = loadLayout(QStringLiteral("dlvPickList"), &dialog);
  layout->addWidget(body);
  auto* view = body->findChild<QTableView*>(QStringLiteral("dlvPickListRows"));
  auto* buttons = body->findChild<QDialogButtonBox*>(QStringLiteral("dlvPickListButtons"));
  if (!view || !buttons) throw std::runtime_error("Layout 'dlvPickList' lacks its rows or its buttons");
  // The view owns the model, so it goes with the dialog when this call ends; `rows` only has to
  // last that long.
  auto* model = new DataSetTableModel(rows, view);
  view->setModel(model);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->verticalHeader()->hide();
  view->horizontalHeader()->setStretchLastSection(true);
  // Needs the model in place, since the widths come from its headers and cells.
  view->resizeColumnsToContents();
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(view, &QTableView::doubleClicked, &dialog, &QDialog::accept);
  // A negative current row, meaning none, falls back to the first. With no rows nothing is
  // selected, and accepting the dialog then returns nothing.
  if (rows.active() && rows.viewRowCount() > 0) view->selectRow(std::max(0, rows.currentViewRow()));
  dialog.resize(body->size().expandedTo(dialog.minimumSizeHint()));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QModelIndexList picked = view->selectionModel()->selectedRows();
  if (picked.isEmpty()) return std::nullopt;
  // The view counts rows from 0, the caller from 1: the top row returns 1.
  return picked.front().row() + 1;
}

std::optional<std::string> QtDialogs::openFile(const forms::FileDialogOptions& options) {
  QFileDialog dialog(parentWidget());
  dialog.setObjectName(QStringLiteral("dlvOpenFile"));
  prepareFileDialog(dialog, options);
  // The lambda holds `options` by reference, which is enough because the dialog runs and ends
  // within this call.
  addHelpButton(dialog, options, [this, &options] { showHelp(options.helpFile, options.helpContext); });
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return fromQ(dialog.selectedFiles().front());
}

std::optional<std::string> QtDialogs::saveFile(const forms::FileDialogOptions& options) {
  QFileDialog dialog(parentWidget());
  dialog.setObjectName(QStringLiteral("dlvSaveFile"));
  prepareFileDialog(dialog, options);
  addHelpButton(dialog, options, [this, &options] { showHelp(options.helpFile, options.helpContext); });
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // Keeps Qt's question before an existing file is replaced.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return fromQ(dialog.selectedFiles().front());
}

// Blocks the caller until the form is no longer visible in the model; the window follows the
// form's state and does not decide it.
void QtDialogs::showModal(forms::Form& form) {
  if (!form.visible()) return;  // its show step closed it already
  auto* binder = new FormBinder(form, parentWidget(), Qt::Dialog);
  QWidget* window = binder->window();
  // Must be set before show to take effect. It also makes this window the active modal one, so
  // help opened from the form is attached to it and stays usable.
  window->setWindowModality(Qt::ApplicationModal);
  QEventLoop loop;
  // Checked after the binder's actions: an action that closes the form ends the loop and lets this
  // call return.
  binder->afterAction = [&form, &loop] {
    if (!form.visible()) loop.quit();
  };
  window->show();
  window->activateWindow();
  binder->refresh();
  // Quitting a loop that is not running yet has no effect. If the form was closed while it was
  // being shown or refreshed, entering the loop would leave nothing to end it.
  if (form.visible()) loop.exec();
  window->hide();
  delete window;
}

// Loads the window on first use and reuses it afterwards, so repeated calls only change the text
// and position. If its parent was deleted meanwhile, progress_ is null and the window is loaded
// again.
void QtDialogs::showProgress(std::string_view text) {
  if (!progress_) {
    QWidget* frame = loadLayout(QStringLiteral("dlvProgress"), parentWidget());
    // Turns the loaded child into a floating window of its own. Changing the flags hides it, so
    // the show below is needed.
    frame->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // A plain pointer to a label inside the frame: it is valid only while progress_ is not null,
    // so the two are set together.
    progressText_ = frame->findChild<QLabel*>(QStringLiteral("dlvProgressText"));
    if (!progressText_) throw std::runtime_error("Layout 'dlvProgress' lacks its text");
    progress_ = frame;
  }
  progressText_->setText(toQ(text));
  progressText_->setVisible(!text.empty());
  // Fits the window to the new text before its width and height are used to centre it.
  progress_->adjustSize();
  // Over the screen it belongs to, or over the main window when it shows no text of a screen.
  QWidget* over = text.empty() && mainWindow_ ? mainWindow_.data() : parentWidget();
  const QRect area = over ? over->frameGeometry() : QGuiApplication::primaryScreen()->availableGeometry();
  // Puts the middle of the window on the middle of the area: with the centre at (500, 400) and a
  // window of 200 by 60, the corner goes to (400, 370).
  progress_->move(area.center() - QPoint(progress_->width() / 2, progress_->height() / 2));
  progress_->show();
  progress_->raise();
  // The caller goes on working without returning to the event loop, so the window is painted here.
  // User input stays queued, so that a click cannot start another action in the middle of the
  // work.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void QtDialogs::hideProgress() {
  if (progress_) progress_->hide();
}

// Calls nest: two Hourglass requests need two calls with another cursor before the normal one
// returns. At depth 0 such a call does nothing, so an override set elsewhere is not removed.
void QtDialogs::setCursor(forms::Cursor cursor) {
  if (cursor == forms::Cursor::Hourglass) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ++cursorDepth_;
  } else if (cursorDepth_ > 0) {
    QApplication::restoreOverrideCursor();
    --cursorDepth_;
  }
}

// The full size of the primary screen, including the parts taken by task bars, or a default
// ScreenSize when there is no screen.
forms::ScreenSize QtDialogs::screenSize() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  const QSize s = screen->size();
  return {s.width(), s.height()};
}

void QtDialogs::renderReport(const forms::ReportRun& run, QPrinter& printer) {
  printReportDocument(run.document, printer, "Report '" + run.report + "'");
}

// The format and file name are set before rendering, because the printer opens its output when
// painting begins. An existing file is replaced without a question; that question belongs to
// saveFile.
void QtDialogs::writeReportPdf(const forms::ReportRun& run, const std::string& path) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(toQ(path));
  printer.setDocName(toQ(run.report));
  renderReport(run, printer);
}

void QtDialogs::runReport(const forms::ReportRun& run) {
  switch (run.action) {
    case forms::ReportAction::Preview: {
      QPrinter printer(QPrinter::HighResolution);
      QPrintPreviewDialog preview(&printer, parentWidget());
      preview.setObjectName(QStringLiteral("dlvReportPreview"));
      preview.setWindowTitle(toQ(run.report));
      // Room for a whole page to be read: most of the screen, not the dialog's small default.
      if (const QScreen* screen =
              parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen())
        preview.resize(screen->availableGeometry().size() * 0.85);
      // The preview asks for painting again when its page setup changes, so the document is
      // rendered anew for the printer it passes. `run` is held by reference and lasts until exec
      // returns.
      QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                       [&run](QPrinter* target) { renderReport(run, *target); });
      preview.exec();
      break;
    }
    case forms::ReportAction::Print: {
      QPrinter printer(QPrinter::HighResolution);
      QPrintDialog dialog(&printer, parentWidget());
      dialog.setObjectName(QStringLiteral("dlvReportPrint"));
      // The dialog stores the user's choices in `printer`, so rendering comes after it; cancelling
      // prints nothing.
      if (dialog.exec() == QDialog::Accepted) renderReport(run, printer);
      break;
    }
    case forms::ReportAction::SaveAs: {
      std::string path = run.path;
      // A run that brings its own path is written without asking; otherwise the user chooses, and
      // cancelling leaves no file.
      if (path.empty()) {
        forms::FileDialogOptions options;
        options.title = "Salvar relat\xC3\xB3rio";
        options.filter = "Documento PDF(*.pdf)|*.pdf";
        options.defaultExt = ".pdf";
        const auto chosen = saveFile(options);
        if (!chosen) return;
        path = *chosen;
      }
      writeReportPdf(run, path);
      break;
    }
  }
}

}  // namespace dlv::qt
