// Looking at a screen before the host exists: a window for any form of the model, and an
// offscreen picture of it.
#pragma once

#include "qt/keywords.h"

#include <QWidget>
#include <string>

#include "forms/form.h"

namespace dlv::qt {

class FormBinder;

// Builds the form's window (with its FormBinder as a child of it) and shows it. The caller owns
// the window; the form must outlive it. `binder` receives the binder when given.
QWidget* showForm(forms::Form& form, FormBinder** binder = nullptr);

// Builds the form's window without putting it on screen, lays it out at `size` (its own size
// hint when empty) and writes a PNG picture of it. Throws std::runtime_error naming the file when
// it cannot be written.
void grabToPng(forms::Form& form, const std::string& path, QSize size = {});
// The same for a window already built.
void grabToPng(QWidget& window, const std::string& path);

}  // namespace dlv::qt
