#include "qt/binding/rich_edit_binding.h"

#include <QKeyEvent>
#include <QTextCursor>
#include <QTextEdit>

#include "forms/db_controls.h"
#include "forms/dispatcher.h"
#include "forms/form.h"
#include "forms/user_input.h"
#include "forms/utf.h"
#include "qt/convert.h"
#include "qt/rich_text_bridge.h"

namespace dlv::qt {
namespace {

// While a key is applied, the editor's content is its own; the model's is shown again after it.
class HoldContent {
 public:
  HoldContent(bool& hold, BindingHost& host) : hold_(hold), host_(host) { hold_ = true; }
  ~HoldContent() {
    hold_ = false;
    host_.refresh();
  }
  HoldContent(const HoldContent&) = delete;
  HoldContent& operator=(const HoldContent&) = delete;

 private:
  bool& hold_;
  BindingHost& host_;
};

}  // namespace

RichEditBinding::RichEditBinding(BindingHost& host, forms::Control& control, QWidget* widget)
    : Binding(host, control, widget), edit_(qobject_cast<QTextEdit*>(widget)) {
  edit_->setAcceptRichText(true);
  edit_->setContextMenuPolicy(Qt::NoContextMenu);
  edit_->setAcceptDrops(false);
  host.watch(*edit_->viewport(), *this);
}

void RichEditBinding::applyOwn() {
  auto& rich = static_cast<forms::DBRichEdit&>(control());
  if (!holdContent_ && rich.richText() != shownRich_) {
    loadRichText(*edit_->document(), rich.richText());
    shownRich_ = rich.richText();
  }
}

void RichEditBinding::writeBack() {
  auto& rich = static_cast<forms::DBRichEdit&>(control());
  rich.setRichText(saveRichText(*edit_->document()));
  shownRich_ = rich.richText();
}

bool RichEditBinding::keyPressed(QKeyEvent& event) {
  auto& rich = static_cast<forms::DBRichEdit&>(control());
  if (!takeFocus()) return true;
  const std::string name = rich.name();
  const std::string plainBefore = rich.plainText();
  const std::string richBefore = rich.richText();
  bool taken = false;
  HoldContent hold(holdContent_, host_);
  if (const char32_t ch = typedChar(event)) {
    const std::string text = forms::toUtf8(ch);
    host_.act([this, name, text] { return host_.input().typeText(name, text); });
    taken = rich.richText() != richBefore;
  } else {
    const auto stroke = toKeyStroke(event);
    if (!stroke) return false;
    const std::string keyName = forms::keyText(*stroke);
    forms::KeyReport report;
    host_.act([this, name, keyName, &report] {
      report = host_.input().key(name, keyName);
      return report.completed;
    });
    if (stroke->key == forms::vk::Tab)
      taken = false;
    else if (stroke->key == forms::vk::Back || stroke->key == forms::vk::Return)
      taken = rich.richText() != richBefore;
    else
      taken = report.completed && report.fate != forms::KeyFate::Discarded;
  }
  if (!taken || host_.form().focused() != &rich) return true;
  const QString before = edit_->toHtml();
  applyTakenKey(event);
  if (edit_->toHtml() != before || rich.plainText() != plainBefore)
    forms::Dispatcher(host_.form().dialogs()).run([this] { writeBack(); });
  return true;
}

void RichEditBinding::applyTakenKey(QKeyEvent& event) {
  const bool enter = event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
  const bool shifted = event.modifiers().testFlag(Qt::ShiftModifier);
  const bool newParagraph = enter && !(event.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) &&
                            (shifted || !edit_->textCursor().currentList());
  if (newParagraph) {
    // Qt would take Enter in an empty aligned paragraph as "back to the default alignment" and
    // start no new one, losing the blank line the model just added. Outside a list (where Enter
    // on an empty item ends the list, as the user expects) the paragraph is started here.
    // Shift+Enter too: the model starts a paragraph for it, where Qt would break the line inside
    // the paragraph, which the stored text has no place for (it would come back as a space).
    QTextCursor cursor = edit_->textCursor();
    cursor.insertBlock();
    edit_->setTextCursor(cursor);
    edit_->ensureCursorVisible();
    return;
  }
  QKeyEvent copy(event.type(), event.key(), event.modifiers(), event.text(), event.isAutoRepeat(),
                 static_cast<quint16>(event.count()));
  host_.sendPastModel(*edit_, copy);
}

}  // namespace dlv::qt
