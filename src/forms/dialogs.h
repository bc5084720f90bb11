// The dialogs seam: everything a screen shows outside its own window goes through here
// (message boxes, questions, pick lists, file dialogs, modal forms, the progress window, the
// cursor, the screen size, report runs). The Qt layer shows real ones; tests use ScriptedDialogs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/variant.h"
#include "forms/report_document.h"

namespace dlv {
class ClientDataSet;
}

namespace dlv::forms {

class Form;

enum class MessageKind { Error, Information, Warning };
const char* messageKindName(MessageKind kind);  // "error", "information", "warning"

struct FileDialogOptions {
  std::string title;
  std::string filter;      // "Arquivos Rich Text(*.rtf)|*.rtf|Todos os Arquivos(*.*)|*.*"
  int filterIndex = 1;     // 1 = first filter
  std::string defaultExt;  // ".rtf"
  // A help button that opens this help (showHelp) over the dialog; none when helpFile is empty.
  std::string helpFile;
  int helpContext = 0;
};

enum class ReportAction { Preview, Print, SaveAs };
const char* reportActionName(ReportAction action);

struct ReportRun {
  std::string report;  // "Dlv022"
  ReportAction action = ReportAction::Preview;
  std::vector<std::pair<std::string, Variant>> parameters;  // query parameters, in the order set
  std::string path;                                         // target of a save-as
  ReportDocument document;                                  // what the report laid out
};

enum class Cursor { Default, Hourglass };

struct ScreenSize {
  int width = 1024;
  int height = 768;
  bool operator==(const ScreenSize&) const = default;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual void showMessage(MessageKind kind, std::string_view text) = 0;
  // Returns the index of the button the user chose.
  virtual int question(std::string_view text, const std::vector<std::string>& buttons) = 0;
  // Modal pick list over the data set's rows; returns the chosen row (1 = first) or none.
  virtual std::optional<int> pickList(ClientDataSet& rows, std::string_view title) = 0;
  virtual std::optional<std::string> openFile(const FileDialogOptions& options) = 0;
  virtual std::optional<std::string> saveFile(const FileDialogOptions& options) = 0;
  // Runs the nested loop of a modal form; returns once the form has closed.
  virtual void showModal(Form& form) = 0;
  virtual void showProgress(std::string_view text) = 0;
  virtual void hideProgress() = 0;
  virtual void setCursor(Cursor cursor) = 0;
  virtual ScreenSize screenSize() const = 0;
  // Previews, prints or saves (to run.path) the run's document.
  virtual void runReport(const ReportRun& run) = 0;
  // Opens the help `helpFile` (as the screens name it: "DlvHelp.hlp") at the topic `context`.
  virtual void showHelp(std::string_view helpFile, int context) = 0;
};

// The question a grid or navigator asks before it deletes a record, and its buttons ("OK" deletes),
// in the screens' language.
inline constexpr std::string_view kConfirmDeleteText = "Excluir registro?";
inline const std::vector<std::string>& confirmDeleteButtons() {
  static const std::vector<std::string> buttons{"OK", "Cancelar"};
  return buttons;
}

// The hourglass for the life of a scope, back to the default cursor on every way out.
class HourglassCursor {
 public:
  explicit HourglassCursor(Dialogs& dialogs) : dialogs_(dialogs) { dialogs_.setCursor(Cursor::Hourglass); }
  ~HourglassCursor() { dialogs_.setCursor(Cursor::Default); }
  HourglassCursor(const HourglassCursor&) = delete;
  HourglassCursor& operator=(const HourglassCursor&) = delete;

 private:
  Dialogs& dialogs_;
};

}  // namespace dlv::forms
