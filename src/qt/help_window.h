// The system's help: HTML pages for operators, one folder per help file as the screens name it
// ("DlvHelp.hlp" is the folder DlvHelp/), one page per help context (10125200.html) beside an
// index.html, shown in one help window (a QTextBrowser whose links move between the pages).
//
// Where the folders are found, first match wins: the folders in DLV_HELP (separated by ':'),
// <program folder>/../share/dlv/help (an installed tree), the build tree's copy and the install
// prefix's. A context without a page of its own opens the file's index.
// One thread: the GUI thread.
#pragma once

#include "qt/keywords.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <string_view>

class QTextBrowser;

namespace dlv::qt {

QStringList helpDirectories();
// The page of `context` in `helpFile`; throws std::runtime_error in the user's words, naming the
// help file and the folders searched, when the help is not installed.
QString helpPage(std::string_view helpFile, int context);

// The help window: created on first use, then brought to the front at each topic asked.
class HelpWindow : public QWidget {
  Q_OBJECT
 public:
  explicit HelpWindow(QWidget* parent = nullptr);
  void showPage(const QString& path);
  QTextBrowser* browser() const { return browser_; }

 private:
  QTextBrowser* browser_;
};

}  // namespace dlv::qt
