/*
 * Finds a help page on disk and shows it in a browser window. helpPage walks the folders of
 * helpDirectories and returns a file path or throws; HelpWindow::showPage takes such a path, so a
 * failed lookup ends before the window is touched. Once a page is open, links and the two buttons
 * move within the browser without going through helpPage again.
 */
#include "qt/help_window.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <stdexcept>

#include "qt/convert.h"
#include "qt/layouts.h"
#include "qt/resource_directories.h"

namespace dlv::qt {

QStringList helpDirectories() {
  QStringList builtIn;
#ifdef DLV_BUILD_HELP
  builtIn << QStringLiteral(DLV_BUILD_HELP);
#endif
#ifdef DLV_INSTALL_HELP
  builtIn << QStringLiteral(DLV_INSTALL_HELP);
#endif
  return resourceDirectories("DLV_HELP", QStringLiteral("help"), builtIn);
}

// One folder is tried completely before the next: for context 10125200 its 10125200.html, then its
// index.html. So an index in an earlier folder wins over the context's own page in a later one. A
// context of 0 or less goes straight to the index.
QString helpPage(std::string_view helpFile, int context) {
  // "DlvHelp.hlp" names the folder DlvHelp; only a plain name is taken, never a path.
  const QString file = QFileInfo(toQ(std::string(helpFile))).completeBaseName();
  const QStringList dirs = helpDirectories();
  // An empty name would resolve to the help folder itself, so it skips the search and reaches the
  // throw.
  if (!file.isEmpty()) {
    for (const QString& d : dirs) {
      const QDir folder(QDir(d).filePath(file));
      if (!folder.exists()) continue;
      const QString page = folder.filePath(QString::number(context) + QStringLiteral(".html"));
      if (context > 0 && QFileInfo::exists(page)) return QFileInfo(page).canonicalFilePath();
      const QString index = folder.filePath(QStringLiteral("index.html"));
      if (QFileInfo::exists(index)) return QFileInfo(index).canonicalFilePath();
    }
  }
  throw std::runtime_error("A ajuda \"" + std::string(helpFile) +
                           "\" n\xC3\xA3o foi encontrada (procurada em " +
                           fromQ(dirs.join(QStringLiteral(", "))) + ").");
}

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("dlvHelp"));
  setWindowTitle(QStringLiteral("Ajuda"));
  // The page and its buttons are the layout's; the window finds them by name.
  QWidget* body = loadLayout(QStringLiteral("dlvHelp"), this);
  browser_ = body->findChild<QTextBrowser*>(QStringLiteral("dlvHelpPage"));
  auto* back = body->findChild<QPushButton*>(QStringLiteral("btnVoltar"));
  auto* home = body->findChild<QPushButton*>(QStringLiteral("btnIndice"));
  if (!browser_ || !back || !home) throw std::runtime_error("Layout 'dlvHelp' lacks its page or its buttons");
  browser_->setOpenExternalLinks(false);
  connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
  connect(browser_, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
  // Nothing has been visited yet; backwardAvailable enables the button later.
  back->setEnabled(false);
  connect(home, &QPushButton::clicked, this, [this] {
    // Resolved against the page on show, so from DlvHelp/10125200.html it leads to
    // DlvHelp/index.html and stays within the same help file.
    const QUrl index = browser_->source().resolved(QUrl(QStringLiteral("index.html")));
    browser_->setSource(index);
  });
  connect(browser_, &QTextBrowser::sourceChanged, this,
          [this] { setWindowTitle(QStringLiteral("Ajuda - ") + browser_->documentTitle()); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(body);
  resize(body->size().expandedTo(minimumSizeHint()));
}

void HelpWindow::showPage(const QString& path) {
  browser_->setSource(QUrl::fromLocalFile(path));
  setWindowTitle(QStringLiteral("Ajuda - ") + browser_->documentTitle());
  show();
  raise();
  activateWindow();
}

}  // namespace dlv::qt
