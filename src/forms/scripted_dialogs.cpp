#include "forms/scripted_dialogs.h"

#include <fstream>
#include <stdexcept>

#include "core/client_data_set.h"
#include "core/text_util.h"
#include "forms/form.h"
#include "forms/forms_error.h"

namespace dlv::forms {
namespace {

std::string withoutAccelerators(std::string_view caption) {
  std::string out;
  for (char c : caption)
    if (c != '&') out += c;
  return out;
}

// "&Yes" and "&No" give "Yes/No", the form used in the error messages.
std::string buttonList(const std::vector<std::string>& buttons) {
  std::string out;
  for (const auto& b : buttons) out += (out.empty() ? "" : "/") + withoutAccelerators(b);
  return out;
}

}  // namespace

const char* messageKindName(MessageKind kind) {
  switch (kind) {
    case MessageKind::Error:
      return "error";
    case MessageKind::Information:
      return "information";
    case MessageKind::Warning:
      return "warning";
  }
  // Reached only by a value outside the enumerators.
  return "information";
}

const char* reportActionName(ReportAction action) {
  switch (action) {
    case ReportAction::Preview:
      return "preview";
    case ReportAction::Print:
      return "print";
    case ReportAction::SaveAs:
      return "save";
  }
  return "preview";
}

std::vector<std::string> ScriptedDialogs::messageTexts() const {
  std::vector<std::string> out;
  for (const auto& e : log_)
    if (e.kind == Kind::Message || e.kind == Kind::Question) out.push_back(e.text);
  return out;
}

void ScriptedDialogs::showMessage(MessageKind kind, std::string_view text) {
  Entry e;
  e.kind = Kind::Message;
  e.messageKind = kind;
  e.text = std::string(text);
  log_.push_back(std::move(e));
}

int ScriptedDialogs::question(std::string_view text, const std::vector<std::string>& buttons) {
  Entry e;
  e.kind = Kind::Question;
  e.text = std::string(text);
  e.buttons = buttons;
  log_.push_back(e);
  if (answers_.empty())
    throw HarnessError("Question without a scripted answer: \"" + std::string(text) + "\" [" +
                       buttonList(buttons) + "]");
  // The answer is used up even if it then proves not to fit the question.
  const auto answer = answers_.front();
  answers_.pop_front();
  int index = -1;
  if (const int* i = std::get_if<int>(&answer)) {
    index = *i;
  } else {
    const std::string& caption = std::get<std::string>(answer);
    // Marks are removed from the button only, so a caption must be queued without "&". If two
    // buttons share a caption, the last one wins.
    for (std::size_t b = 0; b < buttons.size(); ++b)
      if (equalsIgnoreCase(withoutAccelerators(buttons[b]), caption)) index = static_cast<int>(b);
    if (index < 0)
      throw HarnessError("Scripted answer '" + caption + "' is no button of the question \"" +
                         std::string(text) + "\" [" + buttonList(buttons) + "]");
  }
  // Concerns queued indexes, since a matched caption is always in range. They are zero-based and
  // the message adds 1: index 2 on two buttons is reported as 3.
  if (index < 0 || index >= static_cast<int>(buttons.size()))
    throw HarnessError("Scripted answer " + std::to_string(index + 1) +
                       " is out of the buttons of the question \"" + std::string(text) + "\" [" +
                       buttonList(buttons) + "]");
  log_.back().answer = index;
  return index;
}

std::optional<int> ScriptedDialogs::pickList(ClientDataSet& rows, std::string_view title) {
  Entry e;
  e.kind = Kind::PickList;
  e.text = std::string(title);
  log_.push_back(e);
  if (picks_.empty())
    throw HarnessError("Pick list without a scripted choice: \"" + std::string(title) + "\" (" +
                       std::to_string(rows.recordCount()) + " rows)");
  const auto pick = picks_.front();
  picks_.pop_front();
  // Rows count from 1. An empty pick means no row was chosen; it skips the range check, is logged
  // as -1, and is the only pick an empty list accepts.
  if (pick && (*pick < 1 || *pick > rows.recordCount()))
    throw HarnessError("Scripted pick " + std::to_string(*pick) + " is out of the " +
                       std::to_string(rows.recordCount()) + " rows of the pick list \"" + std::string(title) +
                       "\"");
  log_.back().answer = pick.value_or(-1);
  return pick;
}

std::optional<std::string> ScriptedDialogs::fileAnswer(Kind kind, const FileDialogOptions& options) {
  Entry e;
  e.kind = kind;
  e.text = options.title;
  log_.push_back(e);
  if (files_.empty())
    throw HarnessError(std::string(kind == Kind::OpenFile ? "Open" : "Save") +
                       " dialog without a scripted file: \"" + options.title + "\"");
  auto path = files_.front();
  files_.pop_front();
  // An empty path is a valid answer and is handed on as nullopt; whether the file exists is not
  // checked.
  log_.back().path = path;
  return path;
}

std::optional<std::string> ScriptedDialogs::openFile(const FileDialogOptions& options) {
  return fileAnswer(Kind::OpenFile, options);
}

std::optional<std::string> ScriptedDialogs::saveFile(const FileDialogOptions& options) {
  return fileAnswer(Kind::SaveFile, options);
}

void ScriptedDialogs::showModal(Form& form) {
  Entry e;
  e.kind = Kind::Modal;
  e.text = form.name();
  log_.push_back(e);
  if (modals_.empty()) throw HarnessError("Modal form '" + form.name() + "' shown without scripted steps");
  // Taken off the queue before running, because the steps may show another modal form, which must
  // find its own steps at the front.
  auto steps = std::move(modals_.front());
  modals_.pop_front();
  steps(form);
  // The steps may have closed the form already. If they throw, this line is not reached and the
  // form stays as they left it.
  if (form.visible()) form.close();  // as by the window's close button
}

void ScriptedDialogs::showProgress(std::string_view text) {
  Entry e;
  e.kind = Kind::Progress;
  e.text = std::string(text);
  log_.push_back(std::move(e));
  // A flag, not a count: one hideProgress ends any number of showProgress calls.
  progressShown_ = true;
}

void ScriptedDialogs::hideProgress() {
  Entry e;
  e.kind = Kind::HideProgress;
  log_.push_back(std::move(e));
  progressShown_ = false;
}

void ScriptedDialogs::runReport(const ReportRun& run) {
  Entry e;
  e.kind = Kind::Report;
  e.text = run.report;
  e.report = run;
  log_.push_back(std::move(e));
  if (run.action != ReportAction::SaveAs) return;
  std::ofstream out(run.path, std::ios::binary | std::ios::trunc);
  out << run.document.plainText();
  out.flush();
  if (!out)
    throw std::runtime_error("Report '" + run.report + "': the file '" + run.path + "' cannot be written");
}

void ScriptedDialogs::showHelp(std::string_view helpFile, int context) {
  Entry e;
  e.kind = Kind::Help;
  e.text = std::string(helpFile);
  e.helpContext = context;
  log_.push_back(std::move(e));
}

}  // namespace dlv::forms
