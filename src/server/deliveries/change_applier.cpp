// The change packets of cdsDelivery and cdsPlanoVoo applied to DELIVERY and PLANOVOO (contract in
// delivery_writes.h). Every row goes through the same steps: refuse what is not an update, fit its
// values to the server's own field declarations (never the client's), refuse fields that may not
// change, read the stored row, apply the table's rules, compare the loaded values with the stored
// ones, and update matching the row version that was read.
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "contract/display_texts.h"
#include "core/house_routines.h"
#include "core/text_util.h"
#include "rpc/errors.h"
#include "server/deliveries/delivery_writes.h"
#include "server/deliveries/write_rules.h"
#include "server/delivery_server.h"
#include "server/packet_shape.h"
#include "server/stored_value.h"
#include "server/value_limits.h"

namespace dlv::server {
namespace {

using rpc::CallError;

constexpr const char* kRowVersion = "ROWVERSION";
// A leg holds a handful of deliveries and one plan; a packet far larger than that is not the screen's.
constexpr std::size_t kMaxPacketRows = 1000;

// Tells which values the updates store as NULL: a null, an empty text or an empty blob. Text made
// of blanks still counts as a value: "" gives true, " " gives false.
bool blankValue(const Variant& v) {
  if (v.isNull()) return true;
  if (v.kind() == VariantKind::Text) return v.textRef().empty();
  if (v.kind() == VariantKind::Blob) return v.blobRef().bytes.empty();
  return false;
}

// A field of the server's declaration and where it sits in the client's packet (-1: not sent).
struct Slot {
  const FieldDef* def;
  int index;
};

// Key columns locate the stored row and may not change; editable ones may be written. Names in
// editable are matched by exact spelling, so they must be written as the server's field
// declarations spell them.
struct TableRules {
  const char* table;
  const char* dataSet;
  std::vector<std::string> key;
  std::set<std::string> editable;
};

// Both rule sets are function statics, so the returned reference stays valid after the call; Row
// keeps it as a member.
const TableRules& rulesOf(ChangeTable table) {
  static const TableRules delivery{
      "DELIVERY", "cdsDelivery", {"CDFILIAL", "NRDELIVERY"}, {"DTEMISDEL", "TXOBSDEL", "IDSITDEL"}};
  static const TableRules plan{"PLANOVOO",
                               "cdsPlanoVoo",
                               {"CDFILIAL", "CDCIA", "NRVOO", "CDTRECHO", "DTHRPLAVOOPV"},
                               {"DTHRABASTPV", "CDEQUIP", "SGEQUIP", "SGPREFIXO"}};
  return table == ChangeTable::Delivery ? delivery : plan;
}

// One updated row, fitted to the server's declaration.
class Row {
 public:
  // Pairs the packet's fields with the server's declaration by name and fills parallel vectors:
  // index i means the same field in names_, types_, sizes_, origins_, values_ and original_. A
  // declared field the packet omits gets no entry, so later lookups by name decide whether its
  // absence matters. A throw here refuses the row before a query is made for it.
  Row(const DataPacket& packet, const PacketRow& row, const TableRules& rules, std::size_t number)
      : rules_(rules), number_(number) {
    // Checked first because the loops below index both value lists by the packet's field
    // positions: with 12 fields, a row of 11 values would be read past its end.
    if (row.values.size() != packet.fields.size() || row.original.size() != packet.fields.size()) {
      throw CallError(std::string(rules.dataSet) + ": row " + std::to_string(number) + " holds " +
                      std::to_string(row.values.size()) + " values and " +
                      std::to_string(row.original.size()) + " loaded values for " +
                      std::to_string(packet.fields.size()) + " fields");
    }
    for (const FieldDef& def : packetFields(rules.dataSet)) {
      const int index = packet.fieldIndex(def.name);
      if (index < 0) continue;
      const auto i = static_cast<std::size_t>(index);
      names_.push_back(def.name);
      types_.push_back(def.type);
      sizes_.push_back(def.size);
      origins_.push_back(def.origin);
      values_.push_back(fit(row.values[i], def));
      original_.push_back(fit(row.original[i], def));
    }
    for (std::size_t i = 0; i < packet.fields.size(); ++i) {
      const std::string& name = packet.fields[i].name;
      if (equalsIgnoreCase(name, kRowVersion)) {
        // Kept from the loaded values, since it tells which state of the row the client saw; the
        // value sent beside it is not looked at here.
        version_ = row.original[i];
        continue;
      }
      bool declared = false;
      for (const std::string& known : names_) declared = declared || equalsIgnoreCase(known, name);
      // A field the server does not fill cannot be stored; changing it is a crafted packet.
      if (!declared && !(row.values[i] == row.original[i])) {
        throw CallError(std::string(rules.dataSet) + ": the field " + name + " is not one the server knows");
      }
    }
    // The key is checked in the loaded values because they locate the stored row; a missing or
    // null key column would leave the queries without a row to name.
    for (const std::string& column : rules.key) {
      const int at = indexOf(column);
      if (at < 0 || original_[static_cast<std::size_t>(at)].isNull()) {
        throw CallError(std::string(rules.dataSet) + ": row " + std::to_string(number) +
                        " lacks its key field " + column);
      }
    }
  }

  std::size_t number() const { return number_; }
  int indexOf(std::string_view name) const {
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (equalsIgnoreCase(names_[i], name)) return static_cast<int>(i);
    }
    return -1;
  }
  bool has(std::string_view name) const { return indexOf(name) >= 0; }
  const Variant& value(std::string_view name) const {
    return values_.at(static_cast<std::size_t>(need(name)));
  }
  const Variant& original(std::string_view name) const {
    return original_.at(static_cast<std::size_t>(need(name)));
  }
  const Variant& version() const { return version_; }

  // The declared fields whose value differs from the loaded one.
  std::vector<std::string> changed() const {
    // Both sides were converted to the declared type on construction, so they are compared as the
    // same type. Names come out in the declaration's order and spelling.
    std::vector<std::string> out;
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (!sameStoredValue(values_[i], original_[i], types_[i])) out.push_back(names_[i]);
    }
    return out;
  }
  bool isChanged(std::string_view name) const {
    const int i = indexOf(name);
    // A field the packet did not send counts as unchanged, so callers may ask about optional
    // columns without has().
    if (i < 0) return false;
    const auto at = static_cast<std::size_t>(i);
    return !sameStoredValue(values_[at], original_[at], types_[at]);
  }

  // Refuses a changed value that a later read could not answer (server/value_limits.h).
  void requireStorableChanges() const {
    for (std::size_t i = 0; i < names_.size(); ++i) {
      // Unchanged values are not written, so one that is already stored beyond the limits does not
      // block an edit of another field.
      if (sameStoredValue(values_[i], original_[i], types_[i])) continue;
      requireStorable(values_[i], types_[i], sizes_[i],
                      std::string(rules_.dataSet) + ": row " + std::to_string(number_), names_[i]);
    }
  }

  // Whether every loaded value of a stored column is what `stored` holds now.
  bool loadedAsStored(const DataPacket& stored) const {
    // Compares the loaded values, not the sent ones: the question is whether the row is still as
    // the client saw it. If the client loaded TXOBSDEL as "A" and sends "B" while the table now
    // holds "C", then "A" against "C" gives false.
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (origins_[i].empty()) continue;  // formed on reading, not stored
      const int column = stored.fieldIndex(names_[i]);
      if (column < 0) continue;
      Variant now;
      try {
        // The stored value gets the same conversion as the packet's. A failure is a runtime_error
        // rather than a CallError, as it lies in the table and not in what the client sent.
        now = toFieldType(stored.rows.at(0).values.at(static_cast<std::size_t>(column)), types_[i]);
      } catch (const std::exception& e) {
        throw std::runtime_error(std::string(rules_.table) + "." + names_[i] +
                                 " holds a value of another type: " + e.what());
      }
      if (!sameStoredValue(original_[i], now, types_[i])) return false;
    }
    // The version catches a write to a column the packet does not carry, or one that left the
    // compared values equal: loaded 7 against stored 8 is a conflict. A packet without a version
    // is judged by its values alone.
    if (!version_.isNull()) {
      const int column = stored.fieldIndex(kRowVersion);
      if (column >= 0 &&
          stored.rows.at(0).values.at(static_cast<std::size_t>(column)).toInt() != version_.toInt()) {
        return false;
      }
    }
    return true;
  }

 private:
  // Turns a missing field into an error that names the row, so value() and original() do not index
  // with -1. For an optional field, ask has() or isChanged() first.
  int need(std::string_view name) const {
    const int i = indexOf(name);
    if (i < 0) {
      throw CallError(std::string(rules_.dataSet) + ": row " + std::to_string(number_) + " lacks the field " +
                      std::string(name));
    }
    return i;
  }

  Variant fit(const Variant& v, const FieldDef& def) const {
    try {
      return toFieldType(v, def.type);
    } catch (const std::exception& e) {
      throw CallError(std::string(rules_.dataSet) + ": the field " + def.name + " of row " +
                      std::to_string(number_) + " cannot be read as " + fieldTypeName(def.type) + ": " +
                      e.what());
    }
  }

  const TableRules& rules_;
  std::size_t number_;
  std::vector<std::string> names_;
  std::vector<FieldType> types_;
  std::vector<int> sizes_;
  std::vector<std::string> origins_;
  std::vector<Variant> values_;
  std::vector<Variant> original_;
  Variant version_;
};

std::string storedText(const DataPacket& stored, std::string_view column) {
  const int i = stored.fieldIndex(column);
  if (i < 0) return {};
  return trimBlanks(stored.rows.at(0).values.at(static_cast<std::size_t>(i)).toText());
}

const Variant& storedValue(const DataPacket& stored, std::string_view column) {
  return stored.value(0, column);
}

// ---- DELIVERY -------------------------------------------------------------------------------

void applyDeliveryRow(db::Connection& c, const Row& row, const ChangeContext& context) {
  // What the packet alone can show is refused before the first query. After it, permission and
  // situation are judged on the stored row ahead of the conflict test, so their messages win when
  // both apply.
  const std::string branch = trimBlanks(row.original("CDFILIAL").toText());
  const std::int64_t number = row.original("NRDELIVERY").toInt();
  const std::string name = std::to_string(number);
  for (const char* column : {"CDFILIAL", "NRDELIVERY"}) {
    if (row.isChanged(column)) throw CallError("A chave do delivery " + name + " não pode ser alterada.");
  }
  const std::vector<std::string> changed = row.changed();
  // A row marked as updated that differs in nothing writes nothing, so its version stays as it is.
  if (changed.empty()) return;
  for (const std::string& field : changed) {
    // This check also limits the column names joined into the UPDATE below to those of the
    // editable set.
    if (rulesOf(ChangeTable::Delivery).editable.count(field) == 0) {
      throw CallError("O campo " + field + " do delivery " + name + " não pode ser alterado.");
    }
  }

  // Left joins, so a delivery whose branch has no parameter rows is still found and not reported
  // as gone; the parameter columns then come back null.
  const DataPacket stored = c.query(
      "SELECT D.*, G.IDALTERDELIV, P.DTBLOQDEL, P.CDGRUPOPALTDEL FROM DELIVERY D"
      " LEFT JOIN PARAMGERAL G ON G.CDFILIAL = D.CDFILIAL LEFT JOIN PARAMCOMIS P ON P.CDFILIAL = D.CDFILIAL"
      " WHERE D.CDFILIAL = :CDFILIAL AND D.NRDELIVERY = :NRDELIVERY",
      {{"CDFILIAL", branch}, {"NRDELIVERY", number}});
  if (stored.rows.empty()) {
    throw CallError("O delivery " + name + " da filial " + branch + " não existe mais. Atualize os dados.");
  }
  if (storedText(stored, "IDALTERDELIV") == "N") {
    throw CallError("Alteração não permitida: os deliveries da filial " + branch +
                    " não podem ser alterados.");
  }

  const std::string situation = storedText(stored, "IDSITDEL");
  const bool situationChanged = row.isChanged("IDSITDEL");
  // Without a change of situation the target is the stored one: an edit of TXOBSDEL at situation
  // "1" is checked as "1" to "1", while sending "4" is checked as "1" to "4".
  const std::string target = situationChanged ? trimBlanks(row.value("IDSITDEL").toText()) : situation;
  checkSituationChange(c, branch, number, situation, target, changed, context.operatorCode);

  if (!row.loadedAsStored(stored)) throw CallError(deliveryConflictText(number));

  if (row.isChanged("DTEMISDEL") && row.value("DTEMISDEL").isNull()) {
    throw CallError("Data de movimento do delivery " + name + " deve ser informada.");
  }
  // The planned time comes from the stored row: it is no key field of a delivery, so the packet
  // need not carry it.
  requireOutsideBlockOrConfirmed(branch, storedValue(stored, "DTHRPLAVOOPV").toDateTime(),
                                 storedValue(stored, "DTBLOQDEL"), storedValue(stored, "CDGRUPOPALTDEL"),
                                 context);

  // READVERSION is the version this call has read; the one the client loaded, if sent, was
  // compared above.
  db::Params params{
      {"CDFILIAL", branch}, {"NRDELIVERY", number}, {"READVERSION", storedValue(stored, kRowVersion)}};
  std::string sets;
  for (const std::string& field : changed) {
    // Each field adds its assignment and a comma, and the version raise closes the list: a change
    // of DTEMISDEL alone gives "DTEMISDEL = :DTEMISDEL, ROWVERSION = ROWVERSION + 1".
    sets += field + " = :" + field + ", ";
    const Variant& v = row.value(field);
    params.set(field, field == "IDSITDEL" ? Variant(target) : blankValue(v) ? Variant() : v);
  }
  const std::int64_t updated = c.execute("UPDATE DELIVERY SET " + sets +
                                             "ROWVERSION = ROWVERSION + 1 WHERE CDFILIAL = :CDFILIAL"
                                             " AND NRDELIVERY = :NRDELIVERY AND ROWVERSION = :READVERSION",
                                         params);
  // Zero rows means that the delivery was changed or removed after the read above; throwing keeps
  // the commit from being reached.
  if (updated != 1) throw CallError(deliveryConflictText(number));
}

// ---- PLANOVOO -------------------------------------------------------------------------------

// The leg as the screen names it: the airline's abbreviation and the leg's bases ("companhia ABA,
// trecho GRU - GIG"), the codes only where the catalogues lack them.
std::string planName(db::Connection& c, const Row& row) {
  // Runs a query of its own, so it is called just when a message is needed. The names start as the
  // codes and are replaced by what the catalogues hold.
  const DateTime at = row.original("DTHRPLAVOOPV").toDateTime();
  char time[8];
  std::snprintf(time, sizeof time, "%02d:%02d", at.hour(), at.minute());
  const std::string airline = trimBlanks(row.original("CDCIA").toText());
  const std::string flight = trimBlanks(row.original("NRVOO").toText());
  const std::string leg = trimBlanks(row.original("CDTRECHO").toText());
  std::string airlineName = airline;
  std::string legName = leg;
  const DataPacket names = c.query(
      "SELECT C.SGCIA, T.SGBASEORI, T.SGBASEDES FROM CIA C LEFT JOIN VOOTRECHO T ON T.CDCIA = C.CDCIA"
      " AND T.NRVOO = :NRVOO AND T.CDTRECHO = :CDTRECHO WHERE C.CDCIA = :CDCIA",
      {{"CDCIA", row.original("CDCIA").toText()},
       {"NRVOO", row.original("NRVOO").toText()},
       {"CDTRECHO", row.original("CDTRECHO").toText()}});
  if (!names.rows.empty()) {
    const auto& found = names.rows[0].values;
    if (!found[0].isNull()) airlineName = trimBlanks(found[0].toText());
    // Both bases are needed: an airline found without its leg gives its abbreviation, but the leg
    // keeps its code.
    if (!found[1].isNull() && !found[2].isNull())
      legName = contract::legText(trimBlanks(found[1].toText()), trimBlanks(found[2].toText()));
  }
  return "O plano do voo " + flight + " da companhia " + airlineName + ", trecho " + legName + ", de " +
         brazilianDate(at) + " " + time;
}

db::Params planKey(const Row& row) {
  // Taken from the loaded values, so it finds the row the client read. The same parameters serve
  // the SELECT and, with more added, the UPDATE, so both address one row.
  return {{"CDFILIAL", trimBlanks(row.original("CDFILIAL").toText())},
          {"CDCIA", row.original("CDCIA").toText()},
          {"NRVOO", row.original("NRVOO").toText()},
          {"CDTRECHO", row.original("CDTRECHO").toText()},
          {"DTHRPLAVOOPV", row.original("DTHRPLAVOOPV").toDateTime()}};
}

// The equipment and registration the row ends with must belong to the airline at the branch and
// to each other; SGEQUIP is not stored, it only has to name the chosen equipment.
void checkEquipment(db::Connection& c, const Row& row, const db::Params& key) {
  // Checks what the row ends up with, changed or not: if just the registration changes, it is
  // still matched against the equipment in the packet. The packet must therefore carry CDEQUIP and
  // SGPREFIXO, or value() refuses the row.
  const std::string equipment = trimBlanks(row.value("CDEQUIP").toText());
  const std::string abbreviation =
      row.has("SGEQUIP") ? trimBlanks(row.value("SGEQUIP").toText()) : std::string();
  if (equipment.empty()) throw CallError("Equipamento deve ser informado.");
  const DataPacket found = c.query(
      "SELECT E.SGEQUIP FROM EQUIPCIA EC JOIN EQUIPAMENTO E ON E.CDEQUIP = EC.CDEQUIP"
      " WHERE EC.CDFILIAL = :CDFILIAL AND EC.CDCIA = :CDCIA AND EC.CDEQUIP = :CDEQUIP",
      {{"CDFILIAL", key.find("CDFILIAL")->toText()},
       {"CDCIA", key.find("CDCIA")->toText()},
       {"CDEQUIP", equipment}});
  // When the packet carries SGEQUIP, it must name the same equipment as CDEQUIP, ignoring case: a
  // new code sent with the old abbreviation is refused. Without SGEQUIP this comparison is
  // skipped.
  if (found.rows.empty() ||
      (row.has("SGEQUIP") && !equalsIgnoreCase(trimBlanks(found.rows[0].values[0].toText()), abbreviation))) {
    throw CallError("Equipamento " + (abbreviation.empty() ? equipment : abbreviation) +
                    " não cadastrado para a companhia informada.");
  }
  const std::string registration = trimBlanks(row.value("SGPREFIXO").toText());
  if (registration.empty()) return;
  const DataPacket prefix = c.query(
      "SELECT CDEQUIP FROM PREFIXOCIA WHERE CDFILIAL = :CDFILIAL AND CDCIA = :CDCIA AND SGPREFIXO = "
      ":SGPREFIXO",
      {{"CDFILIAL", key.find("CDFILIAL")->toText()},
       {"CDCIA", key.find("CDCIA")->toText()},
       {"SGPREFIXO", registration}});
  if (prefix.rows.empty())
    throw CallError("Prefixo " + registration + " não cadastrado para a companhia informada.");
  if (trimBlanks(prefix.rows[0].values[0].toText()) != equipment) {
    throw CallError("O prefixo " + registration + " não pertence ao equipamento " +
                    (abbreviation.empty() ? equipment : abbreviation) + ".");
  }
}

void applyPlanRow(db::Connection& c, const Row& row, const ChangeContext& context) {
  for (const std::string& column : rulesOf(ChangeTable::FlightPlan).key) {
    if (row.isChanged(column)) throw CallError("A chave do plano de voo não pode ser alterada.");
  }
  const std::vector<std::string> changed = row.changed();
  if (changed.empty()) return;
  for (const std::string& field : changed) {
    if (rulesOf(ChangeTable::FlightPlan).editable.count(field) == 0) {
      throw CallError("O campo " + field + " do plano de voo não pode ser alterado.");
    }
  }
  const db::Params key = planKey(row);
  const DataPacket stored = c.query(
      "SELECT P.*, E.SGEQUIP, PC.DTBLOQDEL, PC.CDGRUPOPALTDEL FROM PLANOVOO P"
      " LEFT JOIN EQUIPAMENTO E ON E.CDEQUIP = P.CDEQUIP LEFT JOIN PARAMCOMIS PC ON PC.CDFILIAL = P.CDFILIAL"
      " WHERE P.CDFILIAL = :CDFILIAL AND P.CDCIA = :CDCIA AND P.NRVOO = :NRVOO AND P.CDTRECHO = :CDTRECHO"
      " AND P.DTHRPLAVOOPV = :DTHRPLAVOOPV",
      key);
  if (stored.rows.empty()) throw CallError(planName(c, row) + " não existe mais. Atualize os dados.");
  // Compared before the equipment is checked, so the catalogue queries run just for a row that is
  // still as the client saw it.
  if (!row.loadedAsStored(stored)) {
    throw CallError(planName(c, row) +
                    " foi alterado por outro usuário. Atualize os dados e tente novamente.");
  }
  // Any of the three can break the match between equipment and registration, so a change of one
  // has them checked together. An edit of DTHRABASTPV alone does not consult the catalogues.
  if (row.isChanged("CDEQUIP") || row.isChanged("SGEQUIP") || row.isChanged("SGPREFIXO")) {
    checkEquipment(c, row, key);
  }
  const std::string branch = key.find("CDFILIAL")->toText();
  requireOutsideBlockOrConfirmed(branch, row.original("DTHRPLAVOOPV").toDateTime(),
                                 storedValue(stored, "DTBLOQDEL"), storedValue(stored, "CDGRUPOPALTDEL"),
                                 context);

  // The fields added below cannot overwrite the key's parameters, because a changed key column has
  // already been refused.
  db::Params params = key;
  params.set("READVERSION", storedValue(stored, kRowVersion));
  std::string sets;
  for (const std::string& field : changed) {
    // If SGEQUIP alone changed, sets stays empty and the statement just raises the version.
    if (field == "SGEQUIP") continue;  // follows CDEQUIP
    sets += field + " = :" + field + ", ";
    const Variant& v = row.value(field);
    // The two codes are trimmed as checkEquipment() trims them, so what is stored is what was
    // checked.
    params.set(field, blankValue(v)                                  ? Variant()
                      : (field == "CDEQUIP" || field == "SGPREFIXO") ? Variant(trimBlanks(v.toText()))
                                                                     : v);
  }
  const std::int64_t updated = c.execute(
      "UPDATE PLANOVOO SET " + sets +
          "ROWVERSION = ROWVERSION + 1 WHERE CDFILIAL = :CDFILIAL AND CDCIA = :CDCIA AND NRVOO = :NRVOO"
          " AND CDTRECHO = :CDTRECHO AND DTHRPLAVOOPV = :DTHRPLAVOOPV AND ROWVERSION = :READVERSION",
      params);
  if (updated != 1) {
    throw CallError(planName(c, row) +
                    " foi alterado por outro usuário. Atualize os dados e tente novamente.");
  }
}

}  // namespace

void applyChangePacket(db::Connection& connection, ChangeTable table, const DataPacket& packet,
                       const ChangeContext& context) {
  const TableRules& rules = rulesOf(table);
  const bool delivery = table == ChangeTable::Delivery;
  // Tested before the transaction starts: 1000 rows pass and 1001 are refused, with unchanged rows
  // counted too.
  if (packet.rows.size() > kMaxPacketRows) {
    throw CallError(std::string(rules.dataSet) + ": a change packet of " +
                    std::to_string(packet.rows.size()) + " rows exceeds the limit of " +
                    std::to_string(kMaxPacketRows));
  }
  // One transaction covers the packet, so it is stored whole or not at all: if the third of three
  // rows is refused, commit() is not reached and the first two updates do not stay.
  db::Transaction transaction(connection);
  for (std::size_t r = 0; r < packet.rows.size(); ++r) {
    const PacketRow& raw = packet.rows[r];
    switch (raw.kind) {
      case RowKind::Unchanged:
        continue;
      case RowKind::Inserted:
        throw CallError(delivery
                            ? "Inclusão de delivery não permitida: os deliveries não são criados nesta tela."
                            : "Inclusão de plano de voo não permitida nesta tela.");
      case RowKind::Deleted:
        throw CallError(delivery ? "Exclusão de delivery não permitida nesta tela."
                                 : "Exclusão de plano de voo não permitida nesta tela.");
      case RowKind::Updated:
        break;
    }
    // Numbered from 1 for the messages, over all rows of the packet: if the first is unchanged,
    // the second is still row 2.
    const Row row(packet, raw, rules, r + 1);
    row.requireStorableChanges();
    if (delivery) {
      applyDeliveryRow(connection, row, context);
    } else {
      applyPlanRow(connection, row, context);
    }
  }
  transaction.commit();
}

}  // namespace dlv::server
