// ScriptedDialogs: the dialogs seam for tests and the scenario runner. Answers are queued in
// advance; everything shown is logged in order. A question, pick list, file dialog or modal form
// that finds no queued answer throws HarnessError naming what appeared (and stays logged).
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "forms/dialogs.h"

namespace dlv::forms {

class ScriptedDialogs : public Dialogs {
 public:
  enum class Kind {
    Message,
    Question,
    PickList,
    OpenFile,
    SaveFile,
    Modal,
    Progress,
    HideProgress,
    Report,
    Help
  };
  struct Entry {
    Kind kind = Kind::Message;
    MessageKind messageKind = MessageKind::Information;  // for messages
    std::string text;                                    // message, question, title, form name, report
    std::vector<std::string> buttons;                    // question buttons
    int answer = -1;                                     // chosen button or row; -1 none
    std::optional<std::string> path;                     // file dialogs
    ReportRun report;                                    // report runs
    int helpContext = 0;                                 // help (text: the help file)
  };

  // Answers. A question answer is a button index (0 = first) or a caption, matched without
  // letter case and accelerator marks ("yes" matches "&Yes" and "Sim" only when so captioned).
  void queueAnswer(int buttonIndex) { answers_.emplace_back(buttonIndex); }
  void queueAnswer(std::string caption) { answers_.emplace_back(std::move(caption)); }
  void queuePick(std::optional<int> row) { picks_.push_back(row); }
  void queueFile(std::optional<std::string> path) { files_.push_back(std::move(path)); }
  // What happens while a modal form is shown; the form is closed afterwards if still open.
  void queueModal(std::function<void(Form&)> steps) { modals_.push_back(std::move(steps)); }
  void setScreenSize(ScreenSize size) { screen_ = size; }

  const std::vector<Entry>& log() const { return log_; }
  void clearLog() { log_.clear(); }
  // The texts of messages and questions, in order.
  std::vector<std::string> messageTexts() const;
  Cursor cursor() const { return cursor_; }
  bool progressShown() const { return progressShown_; }
  bool answersLeft() const {
    return !answers_.empty() || !picks_.empty() || !files_.empty() || !modals_.empty();
  }

  void showMessage(MessageKind kind, std::string_view text) override;
  int question(std::string_view text, const std::vector<std::string>& buttons) override;
  std::optional<int> pickList(ClientDataSet& rows, std::string_view title) override;
  std::optional<std::string> openFile(const FileDialogOptions& options) override;
  std::optional<std::string> saveFile(const FileDialogOptions& options) override;
  void showModal(Form& form) override;
  void showProgress(std::string_view text) override;
  void hideProgress() override;
  void setCursor(Cursor cursor) override { cursor_ = cursor; }
  ScreenSize screenSize() const override { return screen_; }
  // Logs the run; the stand-in printer takes a print or preview as it is, and a save-as writes
  // the document's plain text to run.path (std::runtime_error naming the file when it cannot).
  void runReport(const ReportRun& run) override;
  void showHelp(std::string_view helpFile, int context) override;

 private:
  std::optional<std::string> fileAnswer(Kind kind, const FileDialogOptions& options);
  std::deque<std::variant<int, std::string>> answers_;
  std::deque<std::optional<int>> picks_;
  std::deque<std::optional<std::string>> files_;
  std::deque<std::function<void(Form&)>> modals_;
  std::vector<Entry> log_;
  ScreenSize screen_;
  Cursor cursor_ = Cursor::Default;
  bool progressShown_ = false;
};

}  // namespace dlv::forms
