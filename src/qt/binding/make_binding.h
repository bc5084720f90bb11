// The binding of each kind of control, on the widget the layout holds for it (layouts.h names
// the widget class each kind takes).
#pragma once

#include <memory>

#include "qt/binding/binding.h"

namespace dlv::qt {

std::unique_ptr<Binding> makeBinding(BindingHost& host, forms::Control& control, QWidget* widget);

}  // namespace dlv::qt
