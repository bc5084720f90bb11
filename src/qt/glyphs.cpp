/*
 * Turns a glyph word into an icon. glyphIcon tries its sources in a fixed order: a file or
 * resource of the name as given, then the hand-drawn shapes, then the style's standard icons,
 * ending in a generic file icon. Words match as lowercase substrings, so the first test that hits
 * decides and the order of the tests is part of the behaviour. The small shape functions each pass
 * a paint routine to drawn(), which supplies the canvas.
 */
#include "qt/glyphs.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

#include "qt/convert.h"

namespace dlv::qt {
namespace {

// Runs the routine on a 20 by 20 pixmap, so shapes must keep within 0 to 19, pen width included.
// The transparent fill comes first because a new pixmap's content is undefined.
QIcon drawn(const std::function<void(QPainter&)>& paint) {
  QPixmap pm(20, 20);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  paint(p);
  return QIcon(pm);
}

const QColor kGreen(30, 140, 40), kRed(200, 30, 30), kBlue(30, 80, 170), kInk(50, 50, 50);

QIcon plus() {
  return drawn([](QPainter& p) {
    p.setPen(QPen(kGreen, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(10, 3, 10, 17);
    p.drawLine(3, 10, 17, 10);
  });
}

QIcon cross(const QColor& c) {
  return drawn([c](QPainter& p) {
    p.setPen(QPen(c, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(4, 4, 16, 16);
    p.drawLine(16, 4, 4, 16);
  });
}

QIcon check() {
  return drawn([](QPainter& p) {
    p.setPen(QPen(kGreen, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // One path rather than two lines, so that the round join applies at the corner (8, 16).
    QPainterPath path;
    path.moveTo(3, 11);
    path.lineTo(8, 16);
    path.lineTo(17, 4);
    p.drawPath(path);
  });
}

QIcon pencil() {
  return drawn([](QPainter& p) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(240, 190, 60));
    QPainterPath body;
    body.moveTo(5, 17);
    body.lineTo(3, 17);
    body.lineTo(3, 15);
    body.lineTo(14, 4);
    body.lineTo(16, 6);
    body.closeSubpath();
    p.drawPath(body);
  });
}

QIcon printer() {
  return drawn([](QPainter& p) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(Qt::white);
    p.drawRect(6, 2, 8, 6);
    p.setBrush(QColor(150, 150, 160));
    // The body is painted over the upper sheet's lower edge; the second sheet comes last and lies
    // over the body.
    p.drawRoundedRect(2, 7, 16, 7, 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(6, 12, 8, 6);
  });
}

QIcon magnifier() {
  return drawn([](QPainter& p) {
    p.setPen(QPen(kBlue, 2));
    p.drawEllipse(3, 3, 10, 10);
    p.setPen(QPen(kInk, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(12, 12, 17, 17);
  });
}

QIcon door() {
  return drawn([](QPainter& p) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(160, 110, 60));
    p.drawRect(5, 2, 10, 16);
    p.setBrush(kInk);
    p.drawEllipse(12, 9, 2, 2);
  });
}

QIcon question() {
  return drawn([](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawEllipse(2, 2, 16, 16);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(13);
    p.setFont(f);
    p.drawText(QRect(2, 2, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
  });
}

}  // namespace

QIcon glyphIcon(const std::string& glyph, QStyle* style) {
  // Without this, an empty name would fall through to the generic file icon.
  if (glyph.empty()) return {};
  const QString name = toQ(glyph);
  if (QFile::exists(name)) return QIcon(name);
  const QString lower = name.toLower();
  auto has = [&lower](const char* word) { return lower.contains(QLatin1String(word)); };
  // Drawn glyphs for the commands of the house's toolbars.
  if (has("inclu") || has("novo") || has("new")) return plus();
  // A name holding several words takes the earliest test: "confirma_exclusao" contains "exclu" and
  // gets the red cross, not the check mark.
  if (has("exclu") || has("delet")) return cross(kRed);
  if (has("alter") || has("edit")) return pencil();
  if (has("confirm") || has("ok")) return check();
  if (has("cancel")) return cross(QColor(120, 120, 120));
  // Must stay ahead of the table below, where the shorter "imp" would give "imprimir" the open
  // icon.
  if (has("imprim") || has("print")) return printer();
  if (has("pesq") || has("procur") || has("search") || has("find")) return magnifier();
  if (has("fecha") || has("sai") || has("close")) return door();
  if (has("ajuda") || has("help")) return question();
  struct Pick {
    const char* word;
    QStyle::StandardPixmap pixmap;
  };
  // Searched from the top. "limp" has to precede "imp", which it contains: "limpar" would
  // otherwise get the open icon instead of reset.
  static const Pick picks[] = {
      {"salva", QStyle::SP_DialogSaveButton},  {"save", QStyle::SP_DialogSaveButton},
      {"grava", QStyle::SP_DialogSaveButton},  {"limp", QStyle::SP_DialogResetButton},
      {"clear", QStyle::SP_DialogResetButton}, {"imp", QStyle::SP_DialogOpenButton},
      {"abr", QStyle::SP_DialogOpenButton},    {"open", QStyle::SP_DialogOpenButton},
      {"verific", QStyle::SP_BrowserReload},   {"atualiz", QStyle::SP_BrowserReload},
      {"refresh", QStyle::SP_BrowserReload},   {"recalc", QStyle::SP_FileDialogContentsView},
      {"rel", QStyle::SP_FileDialogInfoView},  {"first", QStyle::SP_MediaSkipBackward},
      {"last", QStyle::SP_MediaSkipForward},   {"next", QStyle::SP_MediaSeekForward},
      {"prior", QStyle::SP_MediaSeekBackward},
  };
  for (const Pick& p : picks)
    if (has(p.word)) return style->standardIcon(p.pixmap);
  return style->standardIcon(QStyle::SP_FileIcon);
}

}  // namespace dlv::qt
