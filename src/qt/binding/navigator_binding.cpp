/*
 * Fills a frame with a row of tool buttons and sends each press to the model under a compound
 * name. The constructor builds the buttons once and keeps them with their enum values; applyOwn
 * then uses those pairs to copy hint, visibility and enabled state. The frame owns the buttons as
 * their Qt parent, so the stored pointers are not deleted here.
 */
#include "qt/binding/navigator_binding.h"

#include <QHBoxLayout>
#include <QToolButton>

#include "forms/user_input.h"
#include "qt/convert.h"
#include "qt/glyphs.h"
#include "qt/layouts.h"

namespace dlv::qt {
namespace {

// The navigator's buttons show the glyph files kept beside the layouts.
QIcon navigatorIcon(forms::NavButton nb, QStyle* style) {
  // The enum value is the index, so the files must stay in the enum's order, with an entry for
  // each value up to Cancel.
  static const char* files[] = {"go-first.svg",      "go-previous.svg",   "go-next.svg",
                                "go-last.svg",       "list-add.svg",      "list-remove.svg",
                                "document-edit.svg", "object-select.svg", "process-stop.svg"};
  const QString file = glyphFile(QString::fromLatin1(files[static_cast<int>(nb)]));
  // When no file is found, the icon comes from the button's name and the style instead.
  return file.isEmpty() ? glyphIcon(forms::navButtonName(nb), style) : QIcon(file);
}

}  // namespace

NavigatorBinding::NavigatorBinding(BindingHost& host, forms::Control& control, QWidget* widget)
    : Binding(host, control, widget) {
  auto* row = qobject_cast<QBoxLayout*>(widget->layout());
  if (!row) {
    row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
  }
  for (int i = 0; i <= static_cast<int>(forms::NavButton::Cancel); ++i) {
    const auto nb = static_cast<forms::NavButton>(i);
    auto* tb = new QToolButton(widget);
    const QString buttonName = QString::fromLatin1(forms::navButtonName(nb));
    tb->setObjectName(toQ(control.name()) + QLatin1Char('.') + buttonName);
    tb->setIcon(navigatorIcon(nb, widget->style()));
    tb->setFocusPolicy(Qt::NoFocus);
    tb->setAutoRaise(false);
    row->addWidget(tb);
    buttons_.emplace_back(nb, tb);
    // The target is the control's name, a dot and the button's name, so a control "nav" gives
    // "nav." plus that name. The lambda holds its own copy, as it outlives this loop.
    const std::string target = control.name() + "." + forms::navButtonName(nb);
    QObject::connect(tb, &QToolButton::clicked, host_.signalContext(),
                     [this, target] { host_.act([this, target] { return host_.input().click(target); }); });
  }
}

void NavigatorBinding::applyOwn() {
  auto& nav = static_cast<forms::DBNavigator&>(control());
  for (auto& [nb, tb] : buttons_) {
    const QString hint = toQ(nav.buttonHint(nb));
    if (tb->toolTip() != hint) tb->setToolTip(hint);
    tb->setVisible(nav.buttonVisible(nb));
    tb->setEnabled(nav.buttonEnabled(nb));
  }
}

}  // namespace dlv::qt
