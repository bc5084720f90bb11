#include "server/schema/schema.h"

#include <string_view>

#include "db/ddl.h"
#include "db/host_schema.h"

namespace dlv::server {
namespace {

using db::Dialect;

using Kind = db::ddl::ColumnKind;
using db::ddl::Column;
using db::ddl::ForeignKey;
using db::ddl::Index;

struct Table {
  const char* name;
  std::vector<Column> columns;
  std::vector<const char*> primaryKey;
  std::vector<ForeignKey> foreignKeys;
  std::vector<Index> indexes;
  bool clientChanged = false;
};

// Every table of the server carries a row version: the client changes some, the server others,
// and both check what they loaded against it.
std::string createTable(Dialect dialect, const Table& table) {
  return db::ddl::createTable(dialect, table.name, table.columns, table.primaryKey, table.foreignKeys, true);
}

std::string createIndex(const Table& table, const Index& index) {
  return db::ddl::createIndex(table.name, index);
}

// Version 1. Widths are those of the data sets' fields; where two data sets give one key two
// widths (the leg code is 5 in the flight key and 4 in the delivery), the wider one is kept.
std::vector<Table> version1Tables() {
  using K = Kind;
  const Column branch{"CDFILIAL", K::Text, 4, true};
  const Column airline{"CDCIA", K::Text, 4, true};
  const Column flight{"NRVOO", K::Text, 5, true};
  const Column leg{"CDTRECHO", K::Text, 5, true};
  const Column plannedAt{"DTHRPLAVOOPV", K::DateTime, 0, true};
  const Column delivery{"NRDELIVERY", K::Integer, 0, true};
  const Column service{"CDSERVICO", K::Text, 10, true};
  const std::vector<const char*> legKey{"CDFILIAL", "CDCIA", "NRVOO", "CDTRECHO", "DTHRPLAVOOPV"};
  const ForeignKey toBranch{{"CDFILIAL"}, "FILIAL", {"CDFILIAL"}};
  const ForeignKey toDelivery{{"CDFILIAL", "NRDELIVERY"}, "DELIVERY", {"CDFILIAL", "NRDELIVERY"}};

  return {
      // General parameters of a branch: whether its deliveries may be changed, and whether the
      // re-emission report lists document numbers ("S") or delivery numbers ("N").
      {"PARAMGERAL",
       {branch,
        {"IDALTERDELIV", K::Text, 1, true, "'S'", "SN"},
        {"IDUTSEQNUMRE", K::Text, 1, true, "'N'", "SN"}},
       {"CDFILIAL"},
       {toBranch}},
      // Commission (delivery) parameters of a branch.
      {"PARAMCOMIS",
       {branch,
        {"IDINTDLVPCP", K::Text, 1, true, "'1'", "12"},
        {"CDALMOXPISTA", K::Text, 6},
        {"CDLOCESTPIST", K::Text, 6},
        {"DTBLOQDEL", K::DateTime},
        {"CDGRUPOPALTDEL", K::Text, 2},
        {"IDCALCPROPDLCOM", K::Text, 1, true, "'N'", "SN"}},
       {"CDFILIAL"},
       {toBranch, {{"CDGRUPOPALTDEL"}, "GRUPOPER", {"CDGRUPOPER"}}}},
      {"CIA",
       {airline, {"SGCIA", K::Text, 5, true}, {"NMCIA", K::Text, 50}},
       {"CDCIA"},
       {},
       {{"CIA_SGCIA", {"SGCIA"}, true}}},
      // The airlines a branch serves, with the billing location its deliveries take.
      {"CIAFILIAL",
       {branch, airline, {"CDLOCAFATCIA", K::Text, 10}, {"IDATIVOCF", K::Text, 1, true, "'S'", "SN"}},
       {"CDFILIAL", "CDCIA"},
       {toBranch, {{"CDCIA"}, "CIA", {"CDCIA"}}}},
      {"VOO",
       {airline, flight, {"IDTIPNACVOO", K::Text, 1, true, "'1'", "12"}},
       {"CDCIA", "NRVOO"},
       {{{"CDCIA"}, "CIA", {"CDCIA"}}}},
      // Legs of a flight; the leg text SGTRECHO is SGBASEORI || ' - ' || SGBASEDES.
      {"VOOTRECHO",
       {airline,
        flight,
        leg,
        {"NRORDEMTR", K::Integer, 0, true},
        {"SGBASEORI", K::Text, 5, true},
        {"SGBASEDES", K::Text, 5, true}},
       {"CDCIA", "NRVOO", "CDTRECHO"},
       {{{"CDCIA", "NRVOO"}, "VOO", {"CDCIA", "NRVOO"}}}},
      // A leg flown on a date, as a branch supplies it. QTPASSAGPV chooses the proportional price
      // band; NRULTITEMPLANSP is the last item number given to a service line of the leg.
      {"PLANOVOO",
       {branch,
        airline,
        flight,
        leg,
        plannedAt,
        {"DTHRABASTPV", K::DateTime},
        {"CDEQUIP", K::Text, 4},
        {"SGPREFIXO", K::Text, 10},
        {"QTPASSAGPV", K::Integer},
        {"NRULTITEMPLANSP", K::Integer, 0, true, "0"}},
       legKey,
       {toBranch,
        {{"CDCIA", "NRVOO", "CDTRECHO"}, "VOOTRECHO", {"CDCIA", "NRVOO", "CDTRECHO"}},
        {{"CDFILIAL", "CDCIA", "CDEQUIP"}, "EQUIPCIA", {"CDFILIAL", "CDCIA", "CDEQUIP"}},
        {{"CDFILIAL", "CDCIA", "SGPREFIXO"}, "PREFIXOCIA", {"CDFILIAL", "CDCIA", "SGPREFIXO"}}},
       {{"PLANOVOO_DATA", {"CDFILIAL", "DTHRPLAVOOPV"}}},
       true},
      // Emission types limit the number of service lines of a delivery; no maximum counts as 0.
      {"TIPOEMISDEL",
       {{"CDTIPEMISDEL", K::Text, 4, true}, {"DSTIPEMISDEL", K::Text, 40}, {"NRMAXSERVDEL", K::Float}},
       {"CDTIPEMISDEL"}},
      {"LOCALDELIV",
       {{"CDLOCALDELIV", K::Text, 10, true}, {"DSLOCALDELIV", K::Text, 40}, {"CDTIPEMISDEL", K::Text, 4}},
       {"CDLOCALDELIV"},
       {{{"CDTIPEMISDEL"}, "TIPOEMISDEL", {"CDTIPEMISDEL"}}}},
      // A delivery: what the data set shows minus what the server derives on reading (the
      // description, the total of discounts, the airport tax in the delivery's currency).
      // NUMERO is the document number; NRDELIVERYFA the valued delivery issued for this one;
      // CDOPERCANC and DTHRCANCDEL say who cancelled it and when.
      {"DELIVERY",
       {branch,
        delivery,
        {"NUMERO", K::Text, 40},
        {"IDSITDEL", K::Text, 1, true, "'1'", "1234"},
        {"DTEMISDEL", K::DateTime},
        {"VRDESCDEL", K::Float},
        {"VRDESCDESV", K::Float},
        {"VRDESCFIXO", K::Float},
        {"VRDESCCOND", K::Float},
        {"VRTXAEROR", K::Float},
        {"VRTXAEROD", K::Float},
        {"CDLOCAFATCIA", K::Text, 10},
        {"VRTOTDELIV", K::Float},
        {"VRPETXAERO", K::Float},
        {"IDTIPNACDEL", K::Text, 1, true, "'1'", "12"},
        {"TXOBSDEL", K::Blob},
        airline,
        flight,
        leg,
        plannedAt,
        {"CDLOCALDELIV", K::Text, 10},
        {"IDDELIEXPSAP", K::Text, 1, true, "'N'", "SN"},
        {"NRDELIVERYFA", K::Integer},
        {"CDOPERCANC", K::Text, 12},
        {"DTHRCANCDEL", K::DateTime}},
       {"CDFILIAL", "NRDELIVERY"},
       {{legKey, "PLANOVOO", legKey},
        {{"CDLOCALDELIV"}, "LOCALDELIV", {"CDLOCALDELIV"}},
        {{"CDOPERCANC"}, "OPERADOR", {"CDOPERADOR"}}},
       {// A leg's deliveries (GetDelivery).
        {"DELIVERY_TRECHO", legKey},
        // An airline's deliveries at a branch, newest first (GetPesqObsDel): read backwards, the
        // first 200 come without sorting every delivery the airline ever had there.
        {"DELIVERY_EMISSAO", {"CDFILIAL", "CDCIA", "DTEMISDEL", "NRDELIVERY"}},
        // A flight's deliveries of a day at every branch (GetDeliveryRel names no branch).
        {"DELIVERY_VOO", {"CDCIA", "NRVOO", "DTHRPLAVOOPV"}}},
       true},
      {"UNIDADE",
       {{"CDUNIDADE", K::Text, 4, true}, {"SGUNIDADE", K::Text, 10, true}, {"DSUNIDADE", K::Text, 30}},
       {"CDUNIDADE"}},
      {"CICLO",
       {{"CDCICLO", K::Text, 4, true}, {"IDCICLO", K::Text, 10, true}, {"DSCICLO", K::Text, 30}},
       {"CDCICLO"}},
      // A catering service. IDTIPMANUAL: "1" national, "2" international; IDTPPRECO "2" bills
      // one unit whatever the quantity.
      {"SERVICO",
       {service,
        {"CDARVSERV", K::Text, 20, true},
        {"DSSERVICO", K::Text, 50},
        {"CDUNIDADE", K::Text, 4},
        {"CDCLASSE", K::Text, 4},
        {"CDCICLO", K::Text, 4},
        {"IDSERVICO", K::Text, 1},
        {"IDSERVESP", K::Text, 1, true, "'N'", "SN"},
        {"VRPESOSE", K::Float},
        {"IDFATSE", K::Text, 1, true, "'S'", "SN"},
        {"IDTIPMANUAL", K::Text, 1, true, "'1'", "12"},
        {"IDTPPRECO", K::Text, 1, true, "'1'", "12"},
        {"IDATIVOSE", K::Text, 1, true, "'S'", "SN"}},
       {"CDSERVICO"},
       {{{"CDUNIDADE"}, "UNIDADE", {"CDUNIDADE"}},
        {{"CDCLASSE"}, "CLASSE", {"CDCLASSE"}},
        {{"CDCICLO"}, "CICLO", {"CDCICLO"}}},
       {{"SERVICO_ARVORE", {"CDARVSERV"}, true}}},
      // Holding-box stock room and location of a service at a branch.
      {"SERVALMOX",
       {branch, service, {"CDALMOXHOLBX", K::Text, 6, true}, {"CDLOCESTHOLBX", K::Text, 6, true}},
       {"CDFILIAL", "CDSERVICO"},
       {toBranch, {{"CDSERVICO"}, "SERVICO", {"CDSERVICO"}}}},
      // Price tables of an airline at a branch, valid from DTINIVIGTP to DTFIMVIGTP (open when
      // empty); exactly one may be active and valid on a day.
      {"TABPRECO",
       {{"CDTABPRECO", K::Text, 10, true},
        branch,
        airline,
        {"DSTABPRECO", K::Text, 50},
        {"DTINIVIGTP", K::DateTime, 0, true},
        {"DTFIMVIGTP", K::DateTime},
        {"IDATIVOTP", K::Text, 1, true, "'S'", "SN"}},
       {"CDTABPRECO"},
       {{{"CDFILIAL", "CDCIA"}, "CIAFILIAL", {"CDFILIAL", "CDCIA"}}},
       // An airline's tables at a branch in code order (the prices of every save).
       {{"TABPRECO_CIA_CODIGO", {"CDFILIAL", "CDCIA", "CDTABPRECO"}}}},
      // A service's prices in a table from a date: local currency (R) and dollars (D), for the
      // service and for its stand-by. IDPRECOPROP "S": the price comes from the passenger bands.
      {"ITEMTABPRECO",
       {{"CDTABPRECO", K::Text, 10, true},
        service,
        {"DTINIVIGIT", K::DateTime, 0, true},
        {"DTFIMVIGIT", K::DateTime},
        {"VRPRECOR", K::Float},
        {"VRPRECOD", K::Float},
        {"VRPRECOSBYR", K::Float},
        {"VRPRECOSBYD", K::Float},
        {"IDPRECOPROP", K::Text, 1, true, "'N'", "SN"}},
       {"CDTABPRECO", "CDSERVICO", "DTINIVIGIT"},
       {{{"CDTABPRECO"}, "TABPRECO", {"CDTABPRECO"}}, {{"CDSERVICO"}, "SERVICO", {"CDSERVICO"}}}},
      // Proportional prices by the leg's passenger count, QTPAXINI to QTPAXFIM inclusive.
      {"PRECOPROP",
       {{"CDTABPRECO", K::Text, 10, true},
        service,
        {"QTPAXINI", K::Integer, 0, true},
        {"QTPAXFIM", K::Integer, 0, true},
        {"VRPRECOR", K::Float},
        {"VRPRECOD", K::Float}},
       {"CDTABPRECO", "CDSERVICO", "QTPAXINI"},
       {{{"CDTABPRECO"}, "TABPRECO", {"CDTABPRECO"}}, {{"CDSERVICO"}, "SERVICO", {"CDSERVICO"}}}},
      // Financial index of a day: units of local currency per dollar.
      {"INDICEFIN",
       {{"CDINDICE", K::Text, 6, true}, {"DTINDICE", K::DateTime, 0, true}, {"VRINDICE", K::Float, 0, true}},
       {"CDINDICE", "DTINDICE"}},
      // Service lines of a leg; each belongs to one delivery. What the line data set shows from
      // the service, the class and the cycle is joined on reading.
      {"SERVPLANO",
       {branch,
        airline,
        flight,
        leg,
        plannedAt,
        {"NRITEMPLANSP", K::Integer, 0, true},
        delivery,
        {"CDAGRDEDE", K::Text, 4},
        service,
        {"CDFILIALNF", K::Text, 4},
        {"NRLANCTONF", K::Text, 10},
        {"NRNOTAFISC", K::Text, 10},
        {"QTSERFATSP", K::Float},
        {"QTSESBYUTSP", K::Float},
        {"QTSESBYNUTSP", K::Float},
        {"VRPRUDOLSESP", K::Float},
        {"VRPRURESESP", K::Float},
        {"PRECOSBYUT", K::Float},
        {"PRECOSBYNUT", K::Float},
        {"VRTOTSERVR", K::Float},
        {"VRTOTSERVD", K::Float},
        {"IDSITSERSP", K::Text, 1, true, "'1'", "1234"},
        {"VRALTXPORT", K::Float},
        {"IDTIPSCBOSP", K::Text, 1},
        {"QTSESOLICSP", K::Float},
        {"QTSERVFIXSP", K::Float},
        {"QTATUAPRODSP", K::Float},
        {"VRPESOSESP", K::Float},
        {"IDTIPMANUALSP", K::Text, 1, false, nullptr, "12"},
        {"CDAGRDECO", K::Text, 4},
        {"IDSEREXTSP", K::Text, 1},
        {"IDSTKDTSP", K::Text, 1},
        {"CDUSRRESPSP", K::Text, 12},
        {"QTANTAPRODSP", K::Float},
        {"QTSESBYPRSP", K::Float},
        {"QTCORTSERVSP", K::Float},
        {"DTHRINCSESP", K::DateTime},
        {"QTREALPROD", K::Float},
        {"VRPRUSBYSP", K::Float},
        {"CDCLASSE", K::Text, 4},
        {"CDCICLO", K::Text, 4},
        {"IDTPPRECO", K::Text, 1}},
       {"CDFILIAL", "CDCIA", "NRVOO", "CDTRECHO", "DTHRPLAVOOPV", "NRITEMPLANSP"},
       {{legKey, "PLANOVOO", legKey},
        toDelivery,
        {{"CDSERVICO"}, "SERVICO", {"CDSERVICO"}},
        {{"CDAGRDEDE"}, "CLASSE", {"CDCLASSE"}},
        {{"CDCLASSE"}, "CLASSE", {"CDCLASSE"}}},
       // A delivery's lines in their item order (GetServicoDel, and the save's reads), without a
       // sort; a line of a delivery is found by its item number in the same index.
       {{"SERVPLANO_DELIVERY_ITEM", {"CDFILIAL", "NRDELIVERY", "NRITEMPLANSP"}}},
       true},
      // Counters of a branch: "DELIVERY" (last delivery number), "DOCUMENTO" (last document number).
      {"NUMERADOR",
       {branch, {"CDNUMERADOR", K::Text, 20, true}, {"NRULTIMO", K::Integer, 0, true, "0"}},
       {"CDFILIAL", "CDNUMERADOR"},
       {toBranch}},
      // Closings ("2") and reopenings ("3") reported by integrated branches, for the production
      // planning side to collect.
      {"EVENTOINTEG",
       {branch,
        delivery,
        {"NRSEQEVENTO", K::Integer, 0, true},
        {"IDEVENTO", K::Text, 1, true, nullptr, "23"},
        {"CDOPERADOR", K::Text, 12, true},
        {"DTHREVENTO", K::DateTime, 0, true},
        {"IDPROCESSADO", K::Text, 1, true, "'N'", "SN"}},
       {"CDFILIAL", "NRDELIVERY", "NRSEQEVENTO"},
       {toDelivery, {{"CDOPERADOR"}, "OPERADOR", {"CDOPERADOR"}}}},
      // The SAP export of a delivery and its cancellation (the mark itself is DELIVERY.IDDELIEXPSAP).
      {"EXPSAPDEL",
       {branch,
        delivery,
        {"DTHREXPSAP", K::DateTime, 0, true},
        {"DTHRCANCEXP", K::DateTime},
        {"CDOPERCANCEXP", K::Text, 12}},
       {"CDFILIAL", "NRDELIVERY"},
       {toDelivery, {{"CDOPERCANCEXP"}, "OPERADOR", {"CDOPERADOR"}}}},
      // Operator groups whose members may reopen closed deliveries of a branch.
      {"GROPERFECHA",
       {branch, {"CDGRUPOPER", K::Text, 10, true}},
       {"CDFILIAL", "CDGRUPOPER"},
       {toBranch, {{"CDGRUPOPER"}, "GRUPOPER", {"CDGRUPOPER"}}}},
      // Operator groups whose members may cancel the SAP export of a branch's deliveries.
      {"GOCANEXPDELSAP",
       {branch, {"CDGROPCANDELEXPSAP", K::Text, 2, true}},
       {"CDFILIAL", "CDGROPCANDELEXPSAP"},
       {toBranch, {{"CDGROPCANDELEXPSAP"}, "GRUPOPER", {"CDGRUPOPER"}}}},
  };
}

void requireKnown(int version, const char* where) {
  if (version < 1 || version > kSchemaVersion) {
    throw SchemaError(std::string(where) + ": delivery schema version " + std::to_string(version) +
                      " is unknown (this build knows 1 to " + std::to_string(kSchemaVersion) + ")");
  }
}

bool tableExists(db::Connection& connection, std::string_view upperName) {
  std::string lower(upperName);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  const db::Params params{
      {"NAME", connection.dialect() == Dialect::PostgreSQL ? lower : std::string(upperName)}};
  const char* sql = connection.dialect() == Dialect::PostgreSQL
                        ? "SELECT 1 WHERE to_regclass(CAST(:NAME AS VARCHAR)) IS NOT NULL"
                        : "SELECT 1 FROM sqlite_master WHERE type = 'table' AND upper(name) = :NAME";
  return !connection.query(sql, params).rows.empty();
}

}  // namespace

std::vector<std::string> schemaStep(Dialect dialect, int version) {
  requireKnown(version, "schemaStep");
  std::vector<std::string> statements;
  switch (version) {
    case 1:
      statements.push_back("CREATE TABLE SCHEMA_VERSION (VERSAO INTEGER NOT NULL, DTHRCRIACAO TIMESTAMP)");
      statements.push_back("INSERT INTO SCHEMA_VERSION (VERSAO, DTHRCRIACAO) VALUES (0, CURRENT_TIMESTAMP)");
      for (const Table& table : version1Tables()) {
        statements.push_back(createTable(dialect, table));
        for (const Index& index : table.indexes) statements.push_back(createIndex(table, index));
      }
      break;
    default:
      break;  // requireKnown has refused it
  }
  statements.push_back("UPDATE SCHEMA_VERSION SET VERSAO = " + std::to_string(version));
  return statements;
}

std::vector<std::string> schemaDdl(Dialect dialect, int version) {
  requireKnown(version, "schemaDdl");
  std::vector<std::string> statements;
  for (int step = 1; step <= version; ++step) {
    std::vector<std::string> part = schemaStep(dialect, step);
    statements.insert(statements.end(), part.begin(), part.end());
  }
  return statements;
}

std::vector<std::string> schemaTableNames(int version) {
  requireKnown(version, "schemaTableNames");
  std::vector<std::string> names;
  for (const Table& table : version1Tables()) names.emplace_back(table.name);
  return names;
}

std::vector<std::string> clientChangedTableNames() {
  std::vector<std::string> names;
  for (const Table& table : version1Tables()) {
    if (table.clientChanged) names.emplace_back(table.name);
  }
  return names;
}

int schemaVersion(db::Connection& connection) {
  if (!tableExists(connection, "SCHEMA_VERSION")) return 0;
  const DataPacket packet = connection.query("SELECT VERSAO FROM SCHEMA_VERSION");
  if (packet.rows.size() != 1 || packet.rows[0].values[0].isNull()) {
    throw SchemaError("schemaVersion: table SCHEMA_VERSION holds " + std::to_string(packet.rows.size()) +
                      " rows instead of one version; the database was not made by this server");
  }
  const std::int64_t version = packet.rows[0].values[0].toInt();
  // Creation is one transaction, so a committed table never records less than version 1.
  if (version < 1) {
    throw SchemaError("schemaVersion: table SCHEMA_VERSION records version " + std::to_string(version) +
                      "; the database was not made by this server");
  }
  return static_cast<int>(version);
}

SchemaOutcome createSchema(db::Connection& connection) {
  db::Transaction transaction(connection);
  const int current = schemaVersion(connection);
  const int host = db::hostSchemaVersion(connection);
  if (current == kSchemaVersion && host == db::kHostSchemaVersion) return SchemaOutcome::AlreadyCurrent;
  if (current != 0 && current != kSchemaVersion) {
    throw SchemaError("createSchema: the database holds delivery schema version " + std::to_string(current) +
                      ", this server is built for version " + std::to_string(kSchemaVersion) +
                      "; it was left unchanged");
  }
  if (host > db::kHostSchemaVersion) {
    throw SchemaError("createSchema: the database holds host schema version " + std::to_string(host) +
                      ", this server knows up to version " + std::to_string(db::kHostSchemaVersion) +
                      "; it was left unchanged");
  }
  for (int step = host + 1; step <= db::kHostSchemaVersion; ++step) {
    for (const std::string& statement : db::hostSchemaStep(connection.dialect(), step))
      connection.execute(statement);
  }
  if (current == 0) {
    for (const std::string& statement : schemaDdl(connection.dialect())) connection.execute(statement);
  }
  transaction.commit();
  return SchemaOutcome::Created;
}

}  // namespace dlv::server
