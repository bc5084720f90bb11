// QtDialogs: the dialogs seam shown with real Qt dialogs. Messages and questions are message
// boxes (a question carries the screen's own button captions), a pick list is a modal table over
// the data set's visible fields, file dialogs take the classic filter list, the progress window
// floats over the active window, modal forms run in a nested event loop through a FormBinder,
// and report runs are rendered (preview, printer or PDF file). GUI thread only.
#pragma once

#include "qt/keywords.h"

#include <QPointer>
#include <QWidget>
#include <string>

#include "forms/dialogs.h"
#include "qt/help_window.h"

class QPrinter;
class QLabel;

namespace dlv::qt {

class QtDialogs : public forms::Dialogs {
 public:
  // `mainWindow` is the parent of the dialogs (the host's main window), may be null.
  explicit QtDialogs(QWidget* mainWindow = nullptr) : mainWindow_(mainWindow) {}
  ~QtDialogs() override;
  void setMainWindow(QWidget* w) { mainWindow_ = w; }

  void showMessage(forms::MessageKind kind, std::string_view text) override;
  int question(std::string_view text, const std::vector<std::string>& buttons) override;
  std::optional<int> pickList(ClientDataSet& rows, std::string_view title) override;
  std::optional<std::string> openFile(const forms::FileDialogOptions& options) override;
  std::optional<std::string> saveFile(const forms::FileDialogOptions& options) override;
  void showModal(forms::Form& form) override;
  void showProgress(std::string_view text) override;
  void hideProgress() override;
  void setCursor(forms::Cursor cursor) override;
  forms::ScreenSize screenSize() const override;
  void runReport(const forms::ReportRun& run) override;
  void showHelp(std::string_view helpFile, int context) override;

  // The help window once opened (tests look at it), or null.
  HelpWindow* helpWindow() const { return help_; }
  // The progress window while shown (tests look at it), or null.
  QWidget* progressWindow() const { return progress_; }
  // Renders a report run's document on a printer (or a PDF writer behind one).
  static void renderReport(const forms::ReportRun& run, QPrinter& printer);
  // Writes the report as a PDF file; throws std::runtime_error naming the file when it cannot.
  static void writeReportPdf(const forms::ReportRun& run, const std::string& path);

 private:
  QWidget* parentWidget() const;
  QPointer<QWidget> mainWindow_;
  QPointer<QWidget> progress_;
  QPointer<HelpWindow> help_;
  QLabel* progressText_ = nullptr;
  int cursorDepth_ = 0;
};

}  // namespace dlv::qt
