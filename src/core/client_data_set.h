// ClientDataSet: the in-memory table the screens work on (fields by name, a current row,
// the states browse/edit/insert, a change log with its change packet, merge and undo,
// locate, a text filter and the before/after events).
//
// Event rules the screens rely on:
// - a "before" event refuses by throwing Abort; the pending operation is cancelled and the
//   data set stays in the state it was in;
// - after-scroll runs after open (when there is a row) and after every move, a locate included,
//   also when the locate finds the row that was already current;
// - a field's change event runs on every assignment, also when the value does not change;
// - moving to another row while editing posts a modified record and cancels an untouched insert;
// - loading a packet replaces the whole content and makes the first row current.
// Data sources observe the data set (state, record, field and layout changes); suspending
// display updates silences them until resumed.
//
// Thread-compatible: one thread at a time, like the screens that own them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/data_packet.h"
#include "core/variant.h"

namespace dlv {

class ClientDataSet;

enum class DataSetState { Inactive, Browse, Edit, Insert };
const char* dataSetStateName(DataSetState state);

// A failure of a data set operation; the text names the data set and, where one is involved, the field.
class DataSetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Field {
 public:
  Field(ClientDataSet& owner, FieldDef def, int index);
  Field(const Field&) = delete;
  Field& operator=(const Field&) = delete;

  const std::string& name() const { return def_.name; }
  FieldType type() const { return def_.type; }
  int size() const { return def_.size; }
  const FieldDef& def() const { return def_; }
  int index() const { return index_; }
  ClientDataSet& dataSet() const { return owner_; }

  // Presentation and editing properties the screens set on their field components.
  std::string displayLabel;  // empty: the field name
  bool visible = true;
  bool readOnly = false;
  std::string displayFormat;  // "#,###,##0.00", "0.00%", or a date format such as "dd/mm/yyyy"
  std::string editMask;
  int tag = 0;
  bool required() const { return def_.required; }
  void setRequired(bool on) { def_.required = on; }
  const std::string& origin() const { return def_.origin; }
  const std::string& label() const { return displayLabel.empty() ? def_.name : displayLabel; }

  // Value of the current row (the edit buffer while editing); null on an empty data set.
  const Variant& value() const;
  // Value of the current row as it was loaded or last merged; null for a row inserted since.
  const Variant& oldValue() const;
  bool isNull() const { return value().isNull(); }
  std::string asString() const { return value().toText(); }
  double asFloat() const { return value().toFloat(); }
  std::int64_t asInteger() const { return value().toInt(); }
  DateTime asDateTime() const { return value().toDateTime(); }

  // Assignment: only in the edit or insert state; converts to the field's type or throws
  // DataSetError naming the field. A text longer than the field's size is refused, not cut.
  void setValue(const Variant& v);
  void setAsString(std::string_view text) { setValue(Variant(std::string(text))); }
  void setAsFloat(double v) { setValue(Variant(v)); }
  void setAsInteger(std::int64_t v) { setValue(Variant(v)); }
  void setAsDateTime(DateTime v) { setValue(Variant(v)); }
  void clear() { setValue(Variant()); }

  // The text shown for the value: the get-text handler when set, else the display format.
  std::string displayText() const;
  // The text an editor starts from: the get-text handler (with display=false) when set, else
  // the plain value with the user's decimal separator.
  std::string editText() const;
  // Reads an editor's text into the field: empty text is null; numbers and dates in the user's format.
  void setEditText(std::string_view text);

  // Runs on every assignment, after the value is stored, also when it did not change.
  std::function<void(Field&)> onChange;
  // Supplies the shown text; `display` is false when an editor asks for its starting text.
  std::function<void(Field&, std::string& text, bool display)> onGetText;

 private:
  friend class ClientDataSet;
  ClientDataSet& owner_;
  FieldDef def_;
  int index_;
};

// What a data set tells its observers (data sources, and through them the data-aware controls).
enum class DataSetEvent {
  StateChanged,    // state() changed, open and close included
  DataSetChanged,  // content replaced, filtered or reordered; the current row may differ
  RecordChanged,   // the current row moved or its values changed
  FieldChanged,    // one field of the current row was assigned (field given)
  UpdateData,      // about to post: controls write their pending text into their fields
};

class DataSource;

class DataSetObserver {
 public:
  virtual ~DataSetObserver() = default;
  virtual void dataSetEvent(ClientDataSet& dataSet, DataSetEvent event, Field* field) = 0;
  // The observed data set, or the data source a link hangs on, is being destroyed: forget it.
  // Whoever outlives the other must not be left pointing at freed memory.
  virtual void dataSetDestroyed(ClientDataSet&) {}
  virtual void dataSourceDestroyed(DataSource&) {}
};

struct LocateOptions {
  bool caseInsensitive = false;
  bool partialKey = false;  // the field's text starts with the searched text
};

class ClientDataSet {
 public:
  using Handler = std::function<void(ClientDataSet&)>;

  explicit ClientDataSet(std::string name = {});
  ~ClientDataSet();
  ClientDataSet(const ClientDataSet&) = delete;
  ClientDataSet& operator=(const ClientDataSet&) = delete;

  const std::string& name() const { return name_; }

  // Structure. Declared fields are kept across loads and take the packet's columns by name,
  // converted to their types; a data set without declared fields takes its fields from each packet.
  Field& addField(FieldDef def);
  Field& fieldByName(std::string_view name) const;  // throws DataSetError naming the field
  Field* findField(std::string_view name) const;
  int fieldCount() const { return static_cast<int>(fields_.size()); }
  Field& field(int index) const { return *fields_.at(static_cast<std::size_t>(index)); }
  bool hasDeclaredFields() const { return declaredFields_; }
  std::vector<FieldDef> fieldDefs() const;

  // Open and close. open() creates an empty data set from the declared fields.
  void open();
  void close();
  bool active() const { return state_ != DataSetState::Inactive; }
  DataSetState state() const { return state_; }
  bool editing() const { return state_ == DataSetState::Edit || state_ == DataSetState::Insert; }

  // Replaces the content with the packet (its change log becomes empty), opens and makes the
  // first row current. Throws DataSetError (content unchanged) when a value does not fit a field.
  void loadPacket(const DataPacket& packet);
  // The whole current content as a plain packet (pending changes included, unfiltered).
  DataPacket snapshot() const;

  // Moves. Each runs after-scroll; moving while editing posts a modified record first.
  void first();
  void last();
  void next();
  void prior();
  void moveBy(int distance);
  void setRecNo(int recNo);  // 1 = first visible row
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  int recNo() const;  // 0 when empty
  int recordCount() const;
  bool isEmpty() const { return recordCount() == 0; }

  // Row access for grids, which show rows other than the current one without moving to them.
  // View rows include an insert not yet posted; the current one reads from the edit buffer.
  int viewRowCount() const { return static_cast<int>(view_.size()); }
  int currentViewRow() const { return current_; }
  const Variant& valueAt(int viewRow, int fieldIndex) const;
  // The field's display text in another row; its get-text handler sees that row as current.
  std::string displayTextAt(int viewRow, const Field& field) const;

  // Stable identity of the current row, for returning to it later.
  std::int64_t bookmark() const;
  bool gotoBookmark(std::int64_t bookmark);

  // Editing.
  void append();
  void insert();
  void edit();    // on an empty data set this inserts, as the classic data set does
  void post();    // runs before-post, asks controls for their text, checks required fields
  void cancel();  // discards the edit buffer; an unposted insert disappears
  void remove();  // deletes the current row; the next one (or the last) takes its place
  bool modified() const { return modified_; }
  // Posts a modified record, cancels an untouched one; nothing in browse state.
  void checkBrowseMode();
  // Row kind of the current row in the change log.
  RowKind currentRowKind() const;

  // Change log.
  bool hasChanges() const { return changeCount() > 0; }
  int changeCount() const;
  DataPacket changePacket() const;  // updated, inserted and deleted rows, with the loaded values
  void mergeChangeLog();            // what was logged counts as stored
  void cancelUpdates();             // undoes every change since the last load or merge

  // Locate by one field ("NUMERO") or several ("CDCIA;NRVOO" with an array of values).
  bool locate(std::string_view fields, const Variant& value, LocateOptions options = {});
  // Finds without moving: the bookmark of the first matching row, or -1.
  std::int64_t lookup(std::string_view fields, const Variant& value, LocateOptions options = {}) const;

  // Filter text: comparisons of a field with a quoted text or a number (=, <>, <, <=, >, >=),
  // joined by AND and OR, with parentheses: "NRVOO = '1234'", "NUMERO = '1001' or IDSITDEL='4'".
  // Throws DataSetError for a malformed text or an unknown field when it is switched on.
  void setFilter(std::string text);
  const std::string& filter() const { return filterText_; }
  void setFiltered(bool on);
  bool filtered() const { return filtered_; }

  // Order of the rows by one or more fields ("CDCIA;NRVOO"); empty restores load order.
  void setIndexFieldNames(std::string names);
  const std::string& indexFieldNames() const { return indexFieldNames_; }

  // Display updates: while suspended, observers hear nothing; on resume they hear one
  // DataSetChanged (and a StateChanged when the state differs from when it was suspended).
  void disableControls();
  void enableControls();
  bool controlsDisabled() const { return disableCount_ > 0; }

  // An observer removes itself before it is destroyed; a data set destroyed first tells its
  // observers (dataSetDestroyed) and forgets them.
  void addObserver(DataSetObserver* observer);
  void removeObserver(DataSetObserver* observer);

  // Events. "before" events refuse by throwing Abort.
  Handler beforeInsert, afterInsert, onNewRecord;
  Handler beforeEdit, afterEdit;
  Handler beforePost, afterPost;
  Handler beforeCancel, afterCancel;
  Handler beforeDelete, afterDelete;
  Handler afterOpen, beforeClose, afterClose;
  Handler beforeScroll, afterScroll;

 private:
  friend class Field;
  struct Row;
  const Variant& currentValue(int fieldIndex) const;
  const Variant& originalValue(int fieldIndex) const;
  void assign(Field& field, Variant value);
  Variant convertForField(const FieldDef& def, const Variant& value) const;
  void rebuildView(std::int64_t keepRowId);
  void notify(DataSetEvent event, Field* field = nullptr);
  void setState(DataSetState state);
  void requireActive(const char* operation) const;
  void requireBrowse(const char* operation) const;
  void scrollTo(int viewIndex);
  void beginInsert(bool atEnd);
  bool rowMatchesFilter(const Row& row) const;
  std::vector<int> fieldIndexes(std::string_view fields) const;
  bool rowMatches(const Row& row, const std::vector<int>& indexes, const Variant& value,
                  LocateOptions options) const;
  std::vector<Variant> emptyRecord() const;
  std::string errorPrefix() const;

  std::string name_;
  std::vector<std::unique_ptr<Field>> fields_;
  bool declaredFields_ = false;
  DataSetState state_ = DataSetState::Inactive;

  std::vector<std::unique_ptr<Row>> rows_;  // storage in load order; deleted rows kept for the log
  std::vector<Row*> view_;                  // visible rows, filtered and ordered
  int current_ = -1;                        // index into view_, -1 when empty
  mutable int displayRow_ = -1;             // set while a grid reads another row's text
  bool eof_ = true;
  bool bof_ = true;
  std::int64_t nextRowId_ = 1;

  std::vector<Variant> buffer_;  // edit buffer while editing
  Row* insertedRow_ = nullptr;   // the row an insert placed in the view, until posted or cancelled
  bool modified_ = false;

  std::string filterText_;
  bool filtered_ = false;
  struct FilterNode;
  std::shared_ptr<FilterNode> filterTree_;
  std::string indexFieldNames_;

  int disableCount_ = 0;
  DataSetState disabledState_ = DataSetState::Inactive;
  std::vector<DataSetObserver*> observers_;
};

}  // namespace dlv
