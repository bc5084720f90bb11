// Data-aware controls other than the grid.
// - DBEdit: shows its field (the edit text while focused, the display text otherwise); the first
//   keystroke that changes the text puts the data set into edit state; the text is written into
//   the field when the editor is left and when the record is posted; a change of record shows the
//   new record's value. Escape gives back the field's value.
// - DBDateEdit: a DBEdit for dates, refusing to be left with a text that is no date.
// - DBText: shows its field's display text.
// - DBNavigator: first/prior/next/last/insert/delete/edit/post/cancel on its data source, each
//   enabled by the data set's state and position. Moving while editing posts a modified record
//   and cancels an untouched insertion (the data set's own rule).
// - DBRichEdit: a rich-text field (RTF held as text) shown as a document with its plain text and
//   lines; typing (at the end, in the format of the last run) puts the data set into edit state;
//   the content is written into the field on exit and on post, as RTF.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "forms/data_link.h"
#include "forms/edits.h"
#include "forms/richtext/document.h"

namespace dlv::forms {

class DBEdit : public MaskEdit {
 public:
  DBEdit();
  DataSource* dataSource() const { return link_.dataSource(); }
  void setDataSource(DataSource* source) { link_.setDataSource(source); }
  const std::string& dataField() const { return link_.fieldName(); }
  void setDataField(std::string name) { link_.setFieldName(std::move(name)); }
  Field* field() const { return link_.field(); }
  bool modified() const { return modified_; }
  // The edit mask used while the field has none of its own.
  void setDefaultEditMask(std::string mask);

  // Writes a pending text into the field (errors of the field go on to the caller). A post asks
  // for it too; an editor with a check of its own on leaving runs it here first.
  virtual void updateRecord();
  // Shows the field's value again, dropping what was typed.
  void reset();

  void doEnter() override;
  void doExit() override;
  void handleChar(char32_t ch) override;

 protected:
  bool beforeUserChange() override;
  void textChanged() override;

 private:
  void dataEvent(DataSetEvent event, Field* field);
  void showField();
  FieldLink link_;
  std::string defaultMask_;
  bool modified_ = false;
  bool loading_ = false;
  bool writing_ = false;
};

// A data-aware date editor: a DBEdit with the date mask whose exit refuses a text that is no date
// before anything is written into the field.
class DBDateEdit : public DBEdit {
 public:
  DBDateEdit();
  std::optional<DateTime> date() const;  // none for an empty or invalid text
  bool empty() const;
  void checkValidDate() const;  // throws FormsError with the user's message
  void doExit() override;
};

class DBText : public Control {
 public:
  bool takesFocus() const override { return false; }
  DataSource* dataSource() const { return link_.dataSource(); }
  void setDataSource(DataSource* source) { link_.setDataSource(source); }
  const std::string& dataField() const { return link_.fieldName(); }
  void setDataField(std::string name) { link_.setFieldName(std::move(name)); }
  std::string text() const override;

 private:
  FieldLink link_{nullptr};
};

enum class NavButton { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel };
const char* navButtonName(NavButton button);
std::optional<NavButton> navButtonByName(std::string_view name);  // "Next", "next", "nbNext"

class DBNavigator : public Control {
 public:
  DBNavigator();
  bool takesFocus() const override { return false; }
  DataSource* dataSource() const { return link_.dataSource(); }
  void setDataSource(DataSource* source) { link_.setDataSource(source); }

  bool buttonVisible(NavButton b) const;
  void setButtonVisible(NavButton b, bool on);
  bool buttonEnabled(NavButton b) const;  // also false when the navigator is disabled or hidden
  // The hint each button shows: its name unless the screen gives another.
  const std::string& buttonHint(NavButton b) const { return hints_[static_cast<std::size_t>(b)]; }
  void setButtonHint(NavButton b, std::string hint) { hints_[static_cast<std::size_t>(b)] = std::move(hint); }
  bool confirmDelete = true;

  // Runs before the action (may refuse with Abort) and after it.
  std::function<void(DBNavigator&, NavButton)> beforeAction, onClick;
  // Presses the button; throws FormsError naming it when it is hidden or disabled.
  void press(NavButton b);

 private:
  FieldLink link_{nullptr};
  unsigned hidden_ = 0;
  std::array<std::string, 9> hints_;
};

class DBRichEdit : public Control {
 public:
  DBRichEdit();
  DataSource* dataSource() const { return link_.dataSource(); }
  void setDataSource(DataSource* source) { link_.setDataSource(source); }
  const std::string& dataField() const { return link_.fieldName(); }
  void setDataField(std::string name) { link_.setFieldName(std::move(name)); }
  Field* field() const { return link_.field(); }

  bool readOnly() const { return readOnly_; }
  void setReadOnly(bool on) { readOnly_ = on; }
  bool modified() const { return modified_; }

  // The content as stored: the field's text as loaded, or RTF written from the document once
  // it was changed.
  const std::string& richText() const { return rich_; }
  const richtext::Document& document() const { return doc_; }
  std::string plainText() const { return doc_.plainText(); }
  std::string text() const override { return plainText(); }
  std::vector<std::string> lines() const { return doc_.lines(); }

  // From code (loading a file, the format bar, clearing): counts as a change to write when the
  // data set edits. setRichText reads RTF or plain text (richtext::readDocument).
  void setRichText(std::string_view rich);
  void setDocument(richtext::Document doc);
  void setPlainText(std::string_view plain);
  void clear() { setDocument({}); }

  std::function<void(Control&)> onChange;

  void updateRecord();
  void doExit() override;
  bool wantsDialogKeys() const override { return true; }
  bool ownsKey(int key, ShiftState shift) const override { return isTextEditingKey(key, shift); }
  // A key that changes the text (paste, cut, undo) first puts the record into edit, as typing
  // does; where the record may not change, the key is discarded.
  bool beforeOwnKey(int key, ShiftState shift) override {
    return !isTextChangingKey(key, shift) || beforeUserChange();
  }
  void handleChar(char32_t ch) override;
  void userClear() override;

 private:
  bool beforeUserChange();
  void changed(bool byUser);
  void dataEvent(DataSetEvent event, Field* field);
  void showField();
  FieldLink link_;
  std::string rich_;
  richtext::Document doc_;
  bool readOnly_ = false;
  bool modified_ = false;
  bool writing_ = false;
};

}  // namespace dlv::forms
