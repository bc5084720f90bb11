/*
 * Keeps records in memory with a cursor, an edit buffer, a filter, a sort order and a log of
 * changes. rows_ owns the records, including loaded ones marked as deleted; view_ holds plain
 * pointers to those that show, so it must be patched or rebuilt whenever rows_ loses a row. Field
 * writes go through assign into buffer_, post copies the buffer into the row, and changePacket
 * compares rows with what was loaded. Moves first settle an open edit through checkBrowseMode.
 * Handlers and observers run in the middle of these steps and may throw, so the order of events
 * and state changes matters.
 */
#include "core/client_data_set.h"

#include <algorithm>

#include "core/abort.h"
#include "core/display_format.h"
#include "core/filter_expression.h"
#include "core/text_util.h"
#include "core/utf8.h"

namespace dlv {

// One record, held by unique_ptr in rows_ so that its address stays the same while the vector
// grows; view_ and insertedRow_ rely on that. An inserted row has an empty original until
// mergeChangeLog fills it, so original must not be indexed before then. A pending row is skipped
// by counts, searches, snapshots and the change log.
struct ClientDataSet::Row {
  std::int64_t id = 0;
  RowKind kind = RowKind::Unchanged;
  // Kept apart from kind, so a row that was updated and then deleted has both marks; changePacket
  // therefore tests this one first.
  bool deleted = false;
  bool pending = false;  // placed by insert/append, not yet posted
  std::vector<Variant> values;
  std::vector<Variant> original;  // as loaded or last merged
};

// Completed here and held through a shared_ptr, which can be declared while the type is still
// incomplete.
struct ClientDataSet::FilterNode {
  FilterExpression expression;
};

namespace {

// The value getters return references, so "no value" needs an object that outlives the call; a
// temporary would dangle.
const Variant& nullVariant() {
  static const Variant v;
  return v;
}

void fire(const ClientDataSet::Handler& handler, ClientDataSet& ds) {
  if (handler) handler(ds);
}

}  // namespace

const char* dataSetStateName(DataSetState state) {
  switch (state) {
    case DataSetState::Inactive:
      return "inactive";
    case DataSetState::Browse:
      return "browse";
    case DataSetState::Edit:
      return "edit";
    case DataSetState::Insert:
      return "insert";
  }
  // Reached when the value matches no case above. With no default in the switch, a compiler can
  // warn when a state is added and not named.
  return "unknown";
}

// ---- Field ---------------------------------------------------------------------------------

Field::Field(ClientDataSet& owner, FieldDef def, int index)
    : owner_(owner), def_(std::move(def)), index_(index) {}

// A field stores no value. Its index picks the column in the owner's buffer or row, so one Field
// serves whichever record is current, and the reference may not outlive a move or a post.
const Variant& Field::value() const { return owner_.currentValue(index_); }

const Variant& Field::oldValue() const { return owner_.originalValue(index_); }

void Field::setValue(const Variant& v) { owner_.assign(*this, v); }

// A set onGetText handler decides the text alone, for nulls too. Its last argument tells the two
// uses apart: true here, false from editText.
std::string Field::displayText() const {
  if (onGetText) {
    std::string text;
    onGetText(const_cast<Field&>(*this), text, true);
    return text;
  }
  const Variant& v = value();
  // Tested before the conversions, so that a null number shows as blank and not as a zero.
  if (v.isNull()) return {};
  switch (def_.type) {
    case FieldType::Float:
    case FieldType::Integer:
      if (!displayFormat.empty()) return formatFloat(displayFormat, v.toFloat());
      return def_.type == FieldType::Float ? floatToText(v.toFloat()) : v.toText();
    case FieldType::DateTime:
      if (!displayFormat.empty()) return formatDateTime(displayFormat, v.toDateTime());
      return dateToText(v.toDateTime());
    case FieldType::Blob:
      return v.toText();
    case FieldType::String:
      return v.toText();
  }
  return v.toText();
}

// Leaves displayFormat out, so an editor starts from the plain form of the value and not from its
// decorated one.
std::string Field::editText() const {
  if (onGetText) {
    std::string text;
    onGetText(const_cast<Field&>(*this), text, false);
    return text;
  }
  const Variant& v = value();
  if (v.isNull()) return {};
  switch (def_.type) {
    case FieldType::Float:
      return floatToText(v.toFloat());
    case FieldType::DateTime:
      return dateToText(v.toDateTime());
    default:
      return v.toText();
  }
}

void Field::setEditText(std::string_view text) {
  // Numbers and dates are read from the trimmed text, while texts and blobs keep what was typed.
  // Two blanks therefore clear a date field but are stored as two blanks in a String field.
  const std::string t = trim(text);
  if (t.empty() && def_.type != FieldType::String && def_.type != FieldType::Blob) {
    clear();
    return;
  }
  // Returns the error instead of throwing it, so that the throw stands in the branch that needs
  // it. The message quotes the text as typed, before trimming.
  auto invalid = [&](const char* what) {
    return DataSetError(owner_.errorPrefix() + "'" + std::string(text) + "' is not a valid " + what +
                        " for field '" + label() + "'");
  };
  switch (def_.type) {
    case FieldType::Float: {
      auto v = textToFloat(t);
      if (!v) throw invalid("number");
      setValue(Variant(*v));
      return;
    }
    case FieldType::Integer: {
      auto v = textToFloat(t);
      // The cast drops the fraction, so a parsed 2.5 turns into 2, differs from itself and is
      // refused, while 3.0 passes.
      if (!v || *v != static_cast<double>(static_cast<std::int64_t>(*v))) throw invalid("whole number");
      setValue(Variant(static_cast<std::int64_t>(*v)));
      return;
    }
    case FieldType::DateTime: {
      auto v = textToDate(t);
      if (!v) throw invalid("date");
      setValue(Variant(*v));
      return;
    }
    case FieldType::String:
    case FieldType::Blob:
      // An empty text is stored as null, not as an empty string, so a required field left blank is
      // caught by post.
      if (text.empty())
        clear();
      else
        setValue(Variant(std::string(text)));
      return;
  }
}

// ---- ClientDataSet: structure --------------------------------------------------------------

ClientDataSet::ClientDataSet(std::string name) : name_(std::move(name)) {}

// The member list is emptied first and a copy is walked, so an observer that calls removeObserver
// from its callback does not disturb the loop.
ClientDataSet::~ClientDataSet() {
  const auto observers = observers_;
  observers_.clear();
  for (auto* o : observers) o->dataSetDestroyed(*this);
}

std::string ClientDataSet::errorPrefix() const {
  return (name_.empty() ? std::string("data set") : name_) + ": ";
}

// Allowed while closed, because rows already loaded would lack the new column. Declaring a field
// by hand destroys the fields taken from a packet, so pointers to those must not be kept. The
// returned reference survives later additions, as each Field has its own allocation.
Field& ClientDataSet::addField(FieldDef def) {
  if (active()) throw DataSetError(errorPrefix() + "cannot add field '" + def.name + "' while open");
  if (findField(def.name)) throw DataSetError(errorPrefix() + "duplicate field '" + def.name + "'");
  if (!declaredFields_) fields_.clear();  // fields taken from an earlier packet give way
  declaredFields_ = true;
  // The size before the push becomes the index: the first field gets 0, the second 1. Rows and the
  // buffer are addressed by this number.
  fields_.push_back(std::make_unique<Field>(*this, std::move(def), static_cast<int>(fields_.size())));
  return *fields_.back();
}

Field* ClientDataSet::findField(std::string_view name) const {
  for (const auto& f : fields_)
    if (equalsIgnoreCase(f->name(), name)) return f.get();
  return nullptr;
}

Field& ClientDataSet::fieldByName(std::string_view name) const {
  if (Field* f = findField(name)) return *f;
  throw DataSetError(errorPrefix() + "field '" + std::string(name) + "' not found");
}

std::vector<FieldDef> ClientDataSet::fieldDefs() const {
  std::vector<FieldDef> defs;
  for (const auto& f : fields_) defs.push_back(f->def());
  return defs;
}

// One default, and so null, Variant for each field.
std::vector<Variant> ClientDataSet::emptyRecord() const { return std::vector<Variant>(fields_.size()); }

// ---- values --------------------------------------------------------------------------------

const Variant& ClientDataSet::currentValue(int fieldIndex) const {
  const auto i = static_cast<std::size_t>(fieldIndex);
  // displayTextAt sets displayRow_ for the length of one call. It is tested first so that an
  // onGetText handler reading other fields sees the row being drawn, not the cursor's row.
  if (displayRow_ >= 0) return valueAt(displayRow_, fieldIndex);
  // During an edit or insert the values live in the buffer; the row itself still holds what was
  // last posted.
  if (editing()) return buffer_.at(i);
  if (current_ < 0 || !active()) return nullVariant();
  return view_[static_cast<std::size_t>(current_)]->values.at(i);
}

// Reads the row's original and not the buffer, so the answer stays the same through edits and
// posts until the log is merged. Inserted rows have no original to read and answer null.
const Variant& ClientDataSet::originalValue(int fieldIndex) const {
  if (current_ < 0 || !active()) return nullVariant();
  const Row* r = view_[static_cast<std::size_t>(current_)];
  if (r->pending || r->kind == RowKind::Inserted) return nullVariant();
  return r->original.at(static_cast<std::size_t>(fieldIndex));
}

// A position outside the view answers null instead of throwing. The row under edit is read from
// the buffer, so a grid shows what is being typed.
const Variant& ClientDataSet::valueAt(int viewRow, int fieldIndex) const {
  if (viewRow < 0 || viewRow >= static_cast<int>(view_.size())) return nullVariant();
  if (viewRow == current_ && editing()) return buffer_.at(static_cast<std::size_t>(fieldIndex));
  return view_[static_cast<std::size_t>(viewRow)]->values.at(static_cast<std::size_t>(fieldIndex));
}

std::string ClientDataSet::displayTextAt(int viewRow, const Field& field) const {
  // The earlier value is put back, not -1, so that a handler may itself ask for another row's
  // text. Both exits restore it; otherwise later reads would stay tied to this row.
  const int saved = displayRow_;
  displayRow_ = viewRow;
  try {
    std::string text = field.displayText();
    displayRow_ = saved;
    return text;
  } catch (...) {
    displayRow_ = saved;
    throw;
  }
}

// Null fits any type. A kind the type does not take breaks out of the switch to the throw at the
// end.
Variant ClientDataSet::convertForField(const FieldDef& def, const Variant& value) const {
  if (value.isNull()) return value;
  try {
    switch (def.type) {
      case FieldType::String: {
        std::string text = value.kind() == VariantKind::Text ? value.textRef() : value.toText();
        // The limit counts code points, not bytes: an accented letter stored in two UTF-8 bytes
        // counts as one. A size of 0 means no limit.
        const std::size_t length = codePointCount(text);
        if (def.size > 0 && length > static_cast<std::size_t>(def.size))
          throw DataSetError(errorPrefix() + "field '" + def.name + "' holds at most " +
                             std::to_string(def.size) + " characters; the value has " +
                             std::to_string(length));
        return Variant(std::move(text));
      }
      case FieldType::Integer:
        if (value.kind() == VariantKind::DateTime || value.kind() == VariantKind::Blob ||
            value.kind() == VariantKind::Array || value.kind() == VariantKind::Packet)
          break;
        return Variant(value.toInt());
      case FieldType::Float:
        if (!value.isNumber() && value.kind() != VariantKind::Text && value.kind() != VariantKind::Bool)
          break;
        return Variant(value.toFloat());
      case FieldType::DateTime:
        if (value.kind() != VariantKind::DateTime && value.kind() != VariantKind::Text) break;
        return Variant(value.toDateTime());
      case FieldType::Blob:
        if (value.kind() == VariantKind::Blob) return value;
        if (value.kind() == VariantKind::Text) return Variant(Blob{value.textRef()});
        break;
    }
  } catch (const VariantError& e) {
    // Adds the data set and field names, which the conversion itself does not know.
    throw DataSetError(errorPrefix() + "field '" + def.name + "': " + e.what());
  }
  throw DataSetError(errorPrefix() + "field '" + def.name + "' of type " + fieldTypeName(def.type) +
                     " cannot take a " + variantKindName(value.kind()));
}

// The value is converted before it is stored, so one that does not fit leaves the buffer as it
// was. Observers hear of the change before onChange runs; a handler that sets further fields comes
// back through here for them.
void ClientDataSet::assign(Field& field, Variant value) {
  if (!editing())
    throw DataSetError(errorPrefix() + "not in edit or insert mode (setting field '" + field.name() + "')");
  if (field.readOnly) throw DataSetError(errorPrefix() + "field '" + field.label() + "' cannot be modified");
  buffer_.at(static_cast<std::size_t>(field.index())) = convertForField(field.def(), value);
  // Set even when the new value equals the old one, so assigning the same value still makes post
  // mark a loaded row as updated.
  modified_ = true;
  notify(DataSetEvent::FieldChanged, &field);
  if (field.onChange) field.onChange(field);
}

// ---- notification and state ------------------------------------------------------------------

void ClientDataSet::notify(DataSetEvent event, Field* field) {
  // Events raised while controls are disabled are dropped, not queued, UpdateData included;
  // enableControls makes up for them with a general refresh.
  if (disableCount_ > 0) return;
  const auto observers = observers_;  // an observer may detach itself while notified
  // The live list is checked again before each call, because an earlier observer may have detached
  // this one, which may no longer exist.
  for (auto* o : observers)
    if (std::find(observers_.begin(), observers_.end(), o) != observers_.end())
      o->dataSetEvent(*this, event, field);
}

void ClientDataSet::setState(DataSetState state) {
  if (state_ == state) return;
  state_ = state;
  notify(DataSetEvent::StateChanged);
}

// Adding an observer twice has no effect, so one removal is enough. The pointer is not owned: an
// observer that goes away first must remove itself.
void ClientDataSet::addObserver(DataSetObserver* observer) {
  if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
    observers_.push_back(observer);
}

void ClientDataSet::removeObserver(DataSetObserver* observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

// Calls nest, and the outermost one remembers the state for enableControls to compare with.
void ClientDataSet::disableControls() {
  if (disableCount_++ == 0) disabledState_ = state_;
}

// A call without a matching disableControls is ignored, so the count cannot fall below zero. If an
// edit began and ended in between, the states are equal and the data event alone is sent.
void ClientDataSet::enableControls() {
  if (disableCount_ == 0) return;
  if (--disableCount_ > 0) return;
  if (disabledState_ != state_) notify(DataSetEvent::StateChanged);
  if (active()) notify(DataSetEvent::DataSetChanged);
}

// The operation is worded to complete the message, as in "cannot move in a closed data set".
void ClientDataSet::requireActive(const char* operation) const {
  if (!active()) throw DataSetError(errorPrefix() + "cannot " + operation + " a closed data set");
}

void ClientDataSet::requireBrowse(const char* operation) const {
  requireActive(operation);
  if (editing()) throw DataSetError(errorPrefix() + "cannot " + operation + " while editing");
}

// ---- view ------------------------------------------------------------------------------------

bool ClientDataSet::rowMatchesFilter(const Row& row) const {
  // A pending row passes whatever the filter says, so a record does not vanish while it is being
  // typed. Once posted it is tested like the others.
  if (!filtered_ || !filterTree_ || row.pending) return true;
  return filterTree_->expression.matches(
      [&](int index) -> const Variant& { return row.values.at(static_cast<std::size_t>(index)); });
}

// Filters and sorts afresh, then puts the cursor on the row with the given id, since positions may
// have changed. If that row no longer shows, or the caller passes -1, the cursor goes to the first
// row. It fires no events; callers do that.
void ClientDataSet::rebuildView(std::int64_t keepRowId) {
  view_.clear();
  for (auto& r : rows_)
    if (!r->deleted && rowMatchesFilter(*r)) view_.push_back(r.get());
  if (!indexFieldNames_.empty()) {
    const auto indexes = fieldIndexes(indexFieldNames_);
    // The sort is stable, so rows with equal keys keep their order in rows_.
    std::stable_sort(view_.begin(), view_.end(), [&](const Row* a, const Row* b) {
      for (int i : indexes) {
        const Variant& x = a->values[static_cast<std::size_t>(i)];
        const Variant& y = b->values[static_cast<std::size_t>(i)];
        if (x == y) continue;
        // Two nulls were equal above and went on to the next field, so one side at most is null
        // here; nulls sort first.
        if (x.isNull()) return true;
        if (y.isNull()) return false;
        // Numbers compare by value, so 9 comes before 10; as texts "10" would come before "9".
        if (x.isNumber() && y.isNumber()) return x.toFloat() < y.toFloat();
        if (x.kind() == VariantKind::DateTime && y.kind() == VariantKind::DateTime)
          return x.toDateTime() < y.toDateTime();
        return x.toText() < y.toText();
      }
      return false;
    });
  }
  current_ = view_.empty() ? -1 : 0;
  for (std::size_t i = 0; i < view_.size(); ++i)
    if (view_[i]->id == keepRowId) current_ = static_cast<int>(i);
}

// Splits at semicolons: "CDCIA; NRVOO" gives the two fields' indexes in that order. Blank parts
// are skipped, so a trailing semicolon does no harm, but an unknown name or a list without names
// throws.
std::vector<int> ClientDataSet::fieldIndexes(std::string_view fields) const {
  std::vector<int> out;
  std::size_t pos = 0;
  while (pos <= fields.size()) {
    const auto sep = fields.find(';', pos);
    const std::string name =
        trim(fields.substr(pos, sep == std::string_view::npos ? std::string_view::npos : sep - pos));
    if (!name.empty()) out.push_back(fieldByName(name).index());
    if (sep == std::string_view::npos) break;
    pos = sep + 1;
  }
  if (out.empty()) throw DataSetError(errorPrefix() + "no field named in '" + std::string(fields) + "'");
  return out;
}

// ---- open, close, load -----------------------------------------------------------------------

void ClientDataSet::open() {
  if (active()) return;
  if (fields_.empty()) throw DataSetError(errorPrefix() + "cannot open a data set without fields");
  // Opens without records; loadPacket is the way to open with content. Both end flags are true,
  // since an empty set is at its start and its end at once.
  rows_.clear();
  view_.clear();
  current_ = -1;
  bof_ = eof_ = true;
  setState(DataSetState::Browse);
  fire(afterOpen, *this);
}

// beforeClose runs while the records are still there, so a handler can read them or throw to keep
// the set open. An edit still open after that is dropped, not posted.
void ClientDataSet::close() {
  if (!active()) return;
  fire(beforeClose, *this);
  rows_.clear();
  view_.clear();
  buffer_.clear();
  // The row it pointed to was destroyed with rows_.
  insertedRow_ = nullptr;
  modified_ = false;
  current_ = -1;
  bof_ = eof_ = true;
  setState(DataSetState::Inactive);
  fire(afterClose, *this);
}

// Replaces the content with the packet's rows. With declared fields, columns are matched by name:
// one the packet lacks stays null, one it has in excess is ignored. Without them the packet's own
// fields are taken over, and the old Field objects are destroyed.
void ClientDataSet::loadPacket(const DataPacket& packet) {
  // Build everything first, so that a value that does not fit leaves the content untouched.
  std::vector<FieldDef> defs = declaredFields_ ? fieldDefs() : packet.fields;
  std::vector<int> source(defs.size(), -1);
  for (std::size_t i = 0; i < defs.size(); ++i) source[i] = packet.fieldIndex(defs[i].name);
  for (std::size_t i = 0; i < packet.fields.size(); ++i)
    for (std::size_t j = i + 1; j < packet.fields.size(); ++j)
      if (!declaredFields_ && equalsIgnoreCase(packet.fields[i].name, packet.fields[j].name))
        throw DataSetError(errorPrefix() + "packet names field '" + packet.fields[i].name + "' twice");

  std::vector<std::unique_ptr<Row>> rows;
  // Counted in a local and stored after success. Ids continue from one load to the next, so a
  // bookmark from earlier content does not hit a new row.
  std::int64_t nextId = nextRowId_;
  for (std::size_t r = 0; r < packet.rows.size(); ++r) {
    const PacketRow& pr = packet.rows[r];
    if (pr.kind == RowKind::Deleted) continue;
    auto row = std::make_unique<Row>();
    row->id = nextId++;
    row->values.resize(defs.size());
    for (std::size_t i = 0; i < defs.size(); ++i) {
      const int s = source[i];
      if (s < 0) continue;
      // A row may be shorter than the field list. The message counts rows from 1.
      if (static_cast<std::size_t>(s) >= pr.values.size())
        throw DataSetError(errorPrefix() + "packet row " + std::to_string(r + 1) + " has " +
                           std::to_string(pr.values.size()) + " values for " +
                           std::to_string(packet.fields.size()) + " fields");
      row->values[i] = convertForField(defs[i], pr.values[static_cast<std::size_t>(s)]);
    }
    // Values and original start equal; this is the state that changePacket and cancelUpdates refer
    // back to.
    row->original = row->values;
    rows.push_back(std::move(row));
  }

  // Runs after the conversions and before the fields are replaced, so beforeClose and afterClose
  // handlers still see the old fields.
  close();
  if (!declaredFields_) {
    fields_.clear();
    for (std::size_t i = 0; i < defs.size(); ++i)
      fields_.push_back(std::make_unique<Field>(*this, defs[i], static_cast<int>(i)));
  }
  if (fields_.empty()) throw DataSetError(errorPrefix() + "cannot open a data set without fields");
  rows_ = std::move(rows);
  nextRowId_ = nextId;
  rebuildView(-1);
  bof_ = true;
  // With rows, the cursor stands on the first one and the end flag is false; an empty packet sets
  // both flags.
  eof_ = view_.empty();
  setState(DataSetState::Browse);
  fire(afterOpen, *this);
  if (!view_.empty()) {
    notify(DataSetEvent::RecordChanged);
    fire(afterScroll, *this);
  }
}

// Takes posted values in rows_ order, including rows that the filter hides. An open edit is not in
// it, and rows are marked unchanged whatever their kind.
DataPacket ClientDataSet::snapshot() const {
  DataPacket p;
  p.fields = fieldDefs();
  for (const auto& r : rows_)
    if (!r->deleted && !r->pending) p.rows.push_back(PacketRow{RowKind::Unchanged, r->values, {}});
  return p;
}

// ---- moves -----------------------------------------------------------------------------------

int ClientDataSet::recNo() const { return current_ + 1; }

// Counts what the filter lets through, without the pending row. While appending to three records,
// recNo is 4 and this is 3.
int ClientDataSet::recordCount() const {
  int n = 0;
  for (const Row* r : view_) n += r->pending ? 0 : 1;
  return n;
}

// The caller must pass a valid view position. A beforeScroll handler that throws leaves the cursor
// where it was. Both end flags are cleared, even when the target is the first or last row.
void ClientDataSet::scrollTo(int viewIndex) {
  fire(beforeScroll, *this);
  current_ = viewIndex;
  bof_ = eof_ = false;
  notify(DataSetEvent::RecordChanged);
  fire(afterScroll, *this);
}

void ClientDataSet::first() {
  requireActive("move in");
  // Settling the edit may re-sort or shrink the view, so it has to come before view_ is read.
  checkBrowseMode();
  fire(beforeScroll, *this);
  current_ = view_.empty() ? -1 : 0;
  bof_ = true;
  eof_ = view_.empty();
  notify(DataSetEvent::RecordChanged);
  fire(afterScroll, *this);
}

void ClientDataSet::last() {
  requireActive("move in");
  checkBrowseMode();
  fire(beforeScroll, *this);
  // Gives -1, no current row, for an empty view.
  current_ = static_cast<int>(view_.size()) - 1;
  eof_ = true;
  bof_ = view_.empty();
  notify(DataSetEvent::RecordChanged);
  fire(afterScroll, *this);
}

void ClientDataSet::next() { moveBy(1); }
void ClientDataSet::prior() { moveBy(-1); }

// The end flags are set by a move that tries to pass an end, not by reaching the last row. With 3
// rows and current_ 1, moveBy(1) gives 2 with eof_ false; a second moveBy(1) leaves 2 and sets
// eof_. A loop of next() until the end thus visits the last row as well. The scroll events fire
// even if the cursor stays.
void ClientDataSet::moveBy(int distance) {
  requireActive("move in");
  checkBrowseMode();
  fire(beforeScroll, *this);
  const int count = static_cast<int>(view_.size());
  if (distance > 0 && !eof_) {
    const int target = current_ + distance;
    bof_ = false;
    if (target >= count) {
      current_ = count - 1;
      eof_ = true;
    } else {
      current_ = target;
    }
  } else if (distance < 0 && !bof_) {
    const int target = current_ + distance;
    eof_ = false;
    if (target < 0) {
      current_ = count > 0 ? 0 : -1;
      bof_ = true;
    } else {
      current_ = target;
    }
  }
  notify(DataSetEvent::RecordChanged);
  fire(afterScroll, *this);
}

void ClientDataSet::setRecNo(int recNo) {
  requireActive("move in");
  checkBrowseMode();
  // Record numbers start at 1. The range is checked after the edit is settled, because that may
  // change the number of rows.
  if (recNo < 1 || recNo > static_cast<int>(view_.size()))
    throw DataSetError(errorPrefix() + "no record " + std::to_string(recNo));
  scrollTo(recNo - 1);
}

// The row's id, not its position, so it stays good when the view is sorted or filtered again.
std::int64_t ClientDataSet::bookmark() const {
  if (current_ < 0) return -1;
  return view_[static_cast<std::size_t>(current_)]->id;
}

// Returns false, with the cursor left in place, when the row is gone or hidden by the filter; an
// open edit has been settled by then all the same.
bool ClientDataSet::gotoBookmark(std::int64_t bookmark) {
  requireActive("move in");
  checkBrowseMode();
  for (std::size_t i = 0; i < view_.size(); ++i)
    if (view_[i]->id == bookmark) {
      scrollTo(static_cast<int>(i));
      return true;
    }
  return false;
}

// ---- editing ---------------------------------------------------------------------------------

void ClientDataSet::beginInsert(bool atEnd) {
  requireActive("insert into");
  checkBrowseMode();
  // Both "before" events come ahead of the changes, so a handler that throws prevents the insert
  // without leaving a half-made row.
  fire(beforeInsert, *this);
  fire(beforeScroll, *this);
  auto row = std::make_unique<Row>();
  row->id = nextRowId_++;
  row->kind = RowKind::Inserted;
  row->pending = true;
  row->values = emptyRecord();
  Row* raw = row.get();
  auto pos = rows_.end();
  if (!atEnd && current_ >= 0) {
    const Row* before = view_[static_cast<std::size_t>(current_)];
    // The place is looked up in rows_, because under a filter or an index a view position is not a
    // rows_ position. The new row goes in front of the current one.
    pos = std::find_if(rows_.begin(), rows_.end(), [&](const auto& r) { return r.get() == before; });
  }
  rows_.insert(pos, std::move(row));
  // The new row stands where it was placed, also under an index, until it is posted.
  if (indexFieldNames_.empty()) {
    rebuildView(raw->id);
  } else {
    // The view is patched by hand here; a rebuild would sort the new row by its null keys and move
    // it away from the cursor.
    const int at = atEnd || current_ < 0 ? static_cast<int>(view_.size()) : current_;
    view_.insert(view_.begin() + at, raw);
    current_ = at;
  }
  insertedRow_ = raw;
  // Must be filled before the state changes and onNewRecord runs, since handlers read and write
  // fields through it.
  buffer_ = emptyRecord();
  bof_ = eof_ = false;
  setState(DataSetState::Insert);
  fire(onNewRecord, *this);
  // Reset after onNewRecord, so that defaults set there do not count as input. Moving off a new
  // record nobody touched then cancels it, as checkBrowseMode posts only when modified_ is set.
  modified_ = false;
  notify(DataSetEvent::DataSetChanged);
  fire(afterInsert, *this);
  fire(afterScroll, *this);
}

void ClientDataSet::append() { beginInsert(true); }
void ClientDataSet::insert() { beginInsert(false); }

void ClientDataSet::edit() {
  requireActive("edit");
  if (editing()) return;
  // There is no row to copy, so editing an empty view starts a new record.
  if (view_.empty()) {
    insert();
    return;
  }
  fire(beforeEdit, *this);
  // Works on a copy, so cancel has nothing to undo in the row.
  buffer_ = view_[static_cast<std::size_t>(current_)]->values;
  modified_ = false;
  setState(DataSetState::Edit);
  fire(afterEdit, *this);
}

// Stores the buffer in its row. A beforePost handler that throws, or a required field without a
// value, leaves the edit open with the buffer intact, so the user can correct it and post again.
void ClientDataSet::post() {
  requireActive("post");
  if (!editing()) return;
  // Lets observers write input they still hold into the fields. It comes first so that beforePost
  // and the required check see it.
  notify(DataSetEvent::UpdateData);
  fire(beforePost, *this);
  for (const auto& f : fields_) {
    const Variant& v = buffer_[static_cast<std::size_t>(f->index())];
    if (f->required() && v.isNull())
      throw DataSetError(errorPrefix() + "field '" + f->label() + "' must have a value");
  }
  Row* row = state_ == DataSetState::Insert ? insertedRow_ : view_[static_cast<std::size_t>(current_)];
  if (state_ == DataSetState::Insert) {
    row->values = buffer_;
    row->pending = false;
    insertedRow_ = nullptr;
  } else if (modified_) {
    row->values = buffer_;
    // An inserted row that is edited again stays Inserted, so the log sends it as one insert with
    // its final values.
    if (row->kind == RowKind::Unchanged) row->kind = RowKind::Updated;
  }
  buffer_.clear();
  modified_ = false;
  // The new values may move the row in the sort order or hide it through the filter; if hidden,
  // the cursor goes to the first row. This reads the rows, not the buffer just cleared.
  rebuildView(row->id);
  setState(DataSetState::Browse);
  notify(DataSetEvent::DataSetChanged);
  fire(afterPost, *this);
}

// Drops the buffer, and for an insert the pending row too. Scroll events are fired for an insert
// alone, because there the cursor leaves the row it stood on.
void ClientDataSet::cancel() {
  if (!editing()) return;
  fire(beforeCancel, *this);
  const bool wasInsert = state_ == DataSetState::Insert;
  if (wasInsert) fire(beforeScroll, *this);
  std::int64_t keep = -1;
  if (wasInsert && insertedRow_) {
    // The row that followed the cancelled one takes its place, as it held it before.
    const int at = current_;
    const Row* gone = insertedRow_;
    rows_.erase(std::remove_if(rows_.begin(), rows_.end(), [&](const auto& r) { return r.get() == gone; }),
                rows_.end());
    insertedRow_ = nullptr;
    // Takes out the pointer to the row just destroyed before the view is read for a neighbour.
    view_.erase(view_.begin() + at);
    if (!view_.empty())
      keep = view_[static_cast<std::size_t>(std::min<int>(at, static_cast<int>(view_.size()) - 1))]->id;
  } else if (current_ >= 0) {
    keep = view_[static_cast<std::size_t>(current_)]->id;
  }
  buffer_.clear();
  modified_ = false;
  rebuildView(keep);
  eof_ = bof_ = view_.empty();
  setState(DataSetState::Browse);
  notify(DataSetEvent::DataSetChanged);
  fire(afterCancel, *this);
  if (wasInsert) fire(afterScroll, *this);
}

// On a record being inserted, deleting means cancelling it. Edits open on an existing row are
// discarded along with it.
void ClientDataSet::remove() {
  requireActive("delete from");
  if (state_ == DataSetState::Insert) {
    cancel();
    return;
  }
  if (view_.empty()) throw DataSetError(errorPrefix() + "cannot delete from an empty data set");
  fire(beforeDelete, *this);
  fire(beforeScroll, *this);
  const int at = current_;
  Row* row = view_[static_cast<std::size_t>(at)];
  // A row inserted since the last load or merge is destroyed outright, so the log has no trace of
  // it. A loaded row is merely marked, because changePacket must still report it.
  if (row->kind == RowKind::Inserted) {
    rows_.erase(std::remove_if(rows_.begin(), rows_.end(), [&](const auto& r) { return r.get() == row; }),
                rows_.end());
  } else {
    row->deleted = true;
    row->values = row->original;  // the log sends what the row was loaded with
  }
  buffer_.clear();
  modified_ = false;
  view_.erase(view_.begin() + at);
  // The row that followed takes the cursor, or the new last row if the deleted one stood at the
  // end. Of three rows, deleting position 2 leaves two, and min(2, 1) picks position 1.
  const std::int64_t keep =
      view_.empty()
          ? -1
          : view_[static_cast<std::size_t>(std::min<int>(at, static_cast<int>(view_.size()) - 1))]->id;
  rebuildView(keep);
  bof_ = eof_ = view_.empty();
  setState(DataSetState::Browse);
  notify(DataSetEvent::DataSetChanged);
  fire(afterDelete, *this);
  fire(afterScroll, *this);
}

// Ends an open edit before a move or another operation. UpdateData goes out before modified_ is
// tested, since an observer's late input is what may set it. If post throws, the caller's
// operation does not take place.
void ClientDataSet::checkBrowseMode() {
  if (!editing()) return;
  notify(DataSetEvent::UpdateData);
  if (modified_)
    post();
  else
    cancel();
}

// Reports the logged kind, so a loaded row under its first edit is still Unchanged until posted.
RowKind ClientDataSet::currentRowKind() const {
  if (current_ < 0) return RowKind::Unchanged;
  const Row* r = view_[static_cast<std::size_t>(current_)];
  return r->pending ? RowKind::Inserted : r->kind;
}

// ---- change log ------------------------------------------------------------------------------

int ClientDataSet::changeCount() const {
  // A row counts once, however often it was edited, and whether or not the filter shows it.
  int n = 0;
  for (const auto& r : rows_) {
    if (r->pending) continue;
    if (r->deleted || r->kind != RowKind::Unchanged) ++n;
  }
  return n;
}

// Lists posted changes in rows_ order, hidden rows included. An update carries both new and loaded
// values, an insert no old ones, and a deletion the loaded values twice.
DataPacket ClientDataSet::changePacket() const {
  DataPacket p;
  p.fields = fieldDefs();
  for (const auto& r : rows_) {
    if (r->pending) continue;
    if (r->deleted)
      p.rows.push_back(PacketRow{RowKind::Deleted, r->original, r->original});
    else if (r->kind == RowKind::Updated)
      p.rows.push_back(PacketRow{RowKind::Updated, r->values, r->original});
    else if (r->kind == RowKind::Inserted)
      p.rows.push_back(PacketRow{RowKind::Inserted, r->values, {}});
  }
  return p;
}

// Makes the present values the new starting point, after which changeCount is 0. Destroying the
// deleted rows leaves view_ valid, since remove and rebuildView keep them out of it. A pending row
// keeps its mark as an insert.
void ClientDataSet::mergeChangeLog() {
  rows_.erase(std::remove_if(rows_.begin(), rows_.end(), [](const auto& r) { return r->deleted; }),
              rows_.end());
  for (auto& r : rows_) {
    if (r->pending) continue;
    r->kind = RowKind::Unchanged;
    r->original = r->values;
  }
}

void ClientDataSet::cancelUpdates() {
  if (!active()) return;
  // Removes a pending row first, so that view_ and insertedRow_ do not refer to it when the
  // inserted rows are erased.
  cancel();
  // Read before the erase, because it follows a pointer in view_ that may dangle until the
  // rebuild.
  const std::int64_t before = bookmark();
  rows_.erase(
      std::remove_if(rows_.begin(), rows_.end(), [](const auto& r) { return r->kind == RowKind::Inserted; }),
      rows_.end());
  // Safe to copy original back now: inserted rows, whose original may be empty, are gone. Deleted
  // rows return to view.
  for (auto& r : rows_) {
    r->deleted = false;
    r->kind = RowKind::Unchanged;
    r->values = r->original;
  }
  rebuildView(before);
  bof_ = current_ <= 0;
  eof_ = view_.empty();
  notify(DataSetEvent::DataSetChanged);
  if (bookmark() != before) fire(afterScroll, *this);
}

// ---- locate, filter, index -------------------------------------------------------------------

bool ClientDataSet::rowMatches(const Row& row, const std::vector<int>& indexes, const Variant& value,
                               LocateOptions options) const {
  for (std::size_t k = 0; k < indexes.size(); ++k) {
    // A single field is compared with the value itself, several with the array's elements in the
    // same order.
    const Variant& wanted = indexes.size() == 1 ? value : value.arrayRef().at(k);
    const Variant& have = row.values[static_cast<std::size_t>(indexes[k])];
    // Null matches null and nothing else.
    if (wanted.isNull() || have.isNull()) {
      if (wanted.isNull() != have.isNull()) return false;
      continue;
    }
    if (have.isNumber() && wanted.isNumber()) {
      if (have.toFloat() != wanted.toFloat()) return false;
      continue;
    }
    if (have.kind() == VariantKind::DateTime || wanted.kind() == VariantKind::DateTime) {
      // A date and a text can still match if their text forms agree.
      if (!(have == wanted) && have.toText() != wanted.toText()) return false;
      continue;
    }
    std::string a = have.toText(), b = wanted.toText();
    if (options.caseInsensitive) {
      a = upperCase(a);
      b = upperCase(b);
    }
    // With partialKey the wanted text has to be a prefix: "AB" finds "ABC" but not "A".
    if (options.partialKey ? a.compare(0, b.size(), b) != 0 : a != b) return false;
  }
  return true;
}

// Searches the view in its order without moving the cursor, so rows hidden by the filter are not
// found. It reads posted values, not the buffer. A closed set answers -1, but several fields
// without an array of as many values throw.
std::int64_t ClientDataSet::lookup(std::string_view fields, const Variant& value,
                                   LocateOptions options) const {
  if (!active()) return -1;
  const auto indexes = fieldIndexes(fields);
  if (indexes.size() > 1 && (value.kind() != VariantKind::Array || value.arrayRef().size() != indexes.size()))
    throw DataSetError(errorPrefix() + "locate on '" + std::string(fields) + "' needs " +
                       std::to_string(indexes.size()) + " values");
  for (const Row* r : view_)
    if (!r->pending && rowMatches(*r, indexes, value, options)) return r->id;
  return -1;
}

bool ClientDataSet::locate(std::string_view fields, const Variant& value, LocateOptions options) {
  requireActive("locate in");
  // Posting first lets the search see the values just typed.
  checkBrowseMode();
  const std::int64_t id = lookup(fields, value, options);
  // When nothing matches, the cursor stays on its row and no scroll event fires.
  if (id < 0) return false;
  for (std::size_t i = 0; i < view_.size(); ++i)
    if (view_[i]->id == id) scrollTo(static_cast<int>(i));
  return true;
}

// The text is parsed before anything is stored, so a faulty filter throws and leaves the old one
// in force. While filtering is off, or there are no fields yet, the text is kept unparsed.
void ClientDataSet::setFilter(std::string text) {
  std::shared_ptr<FilterNode> tree;
  if (filtered_ && !fields_.empty() && !trim(text).empty()) {
    tree = std::make_shared<FilterNode>(FilterNode{FilterExpression::parse(text, [&](std::string_view name) {
      // Names are turned into indexes once, at parsing, so testing a row needs no search by name.
      if (Field* f = findField(name)) return f->index();
      throw DataSetError(errorPrefix() + "filter names unknown field '" + std::string(name) + "'");
    })});
  }
  filterText_ = std::move(text);
  filterTree_ = tree;
  if (filtered_ && active()) {
    checkBrowseMode();
    rebuildView(-1);
    // The rebuild is silent; first() tells observers and handlers about the new position.
    first();
  }
}

void ClientDataSet::setFiltered(bool on) {
  if (filtered_ == on) return;
  if (active()) checkBrowseMode();
  // Set before setFilter, which parses the stored text only when filtering is on.
  filtered_ = on;
  try {
    setFilter(filterText_);
  } catch (...) {
    // A text that cannot be parsed leaves filtering off, so no row is tested against a missing or
    // stale expression.
    filtered_ = false;
    filterTree_.reset();
    throw;
  }
  // With filtering off, setFilter leaves the view alone, so the hidden rows are brought back here.
  if (!on && active()) {
    rebuildView(-1);
    first();
  }
}

void ClientDataSet::setIndexFieldNames(std::string names) {
  if (!trim(names).empty() && !fields_.empty()) (void)fieldIndexes(names);  // refuse unknown fields up front
  if (active()) checkBrowseMode();
  indexFieldNames_ = std::move(names);
  if (active()) {
    // The cursor stays on the same record at its new position, which is why no scroll event
    // follows.
    rebuildView(bookmark());
    notify(DataSetEvent::DataSetChanged);
  }
}

}  // namespace dlv
