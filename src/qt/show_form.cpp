/*
 * Builds a window for a form through a FormBinder and either shows it or paints it into a PNG
 * file. The offscreen variant goes through the same show and refresh as the visible one, then
 * hands its window to the overload that takes the picture.
 */
#include "qt/show_form.h"

#include <QApplication>
#include <QLayout>
#include <QPixmap>
#include <memory>
#include <stdexcept>

#include "qt/convert.h"
#include "qt/form_binder.h"

namespace dlv::qt {

QWidget* showForm(forms::Form& form, FormBinder** binder) {
  auto* b = new FormBinder(form);
  QWidget* window = b->window();
  window->show();
  window->activateWindow();
  b->refresh();
  if (binder) *binder = b;
  return window;
}

void grabToPng(QWidget& window, const std::string& path) {
  // Pending layout work and queued events are settled first, so the picture has the final
  // geometry.
  if (window.layout()) window.layout()->activate();
  QCoreApplication::processEvents();
  const QPixmap picture = window.grab();
  if (picture.isNull() || !picture.save(toQ(path), "PNG"))
    throw std::runtime_error("Cannot write the picture of form window '" + fromQ(window.objectName()) +
                             "' to '" + path + "'");
}

void grabToPng(forms::Form& form, const std::string& path, QSize size) {
  auto* binder = new FormBinder(form);
  // Owns the window on every way out, also when the picture cannot be written.
  std::unique_ptr<QWidget> window(binder->window());
  // Laid out and painted as on screen, without appearing on it.
  window->setAttribute(Qt::WA_DontShowOnScreen);
  // QSize counts as empty when either side is zero or less, so 800 x 0 also keeps the window's own
  // size.
  window->resize(size.isEmpty() ? window->size() : size);
  window->show();
  binder->refresh();
  grabToPng(*window, path);
  window->hide();
}

}  // namespace dlv::qt
