#include "server/delivery_server.h"
#include "server/database_failure.h"
#include "server/value_limits.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <stdexcept>
#include <utility>

#include "contract/data_set_shapes.h"
#include "contract/display_texts.h"
#include "core/house_routines.h"
#include "db/result_shape.h"
#include "rpc/errors.h"
#include "server/method_table.h"
#include "server/packet_shape.h"
#include "server/rows_out.h"

namespace dlv::server {
namespace {

using namespace method_table;

// ---- Columns of the screens' data sets -------------------------------------------------------
// The shapes are the contract's (contract/data_set_shapes.h); the server adds where each field is
// read and written from. A field without a column is formed by the method that reads it.

struct Columns {
  std::string table;  // the table of every field not named in `others` ("" for none)
  std::vector<std::pair<std::string, std::string>> others;  // field -> "TABLE.COLUMN", "" when formed
};

std::map<std::string, Columns> makeColumnTables() {
  std::map<std::string, Columns> t;
  t["cdsParamComis"] = {"PARAMCOMIS", {{"IDALTERDELIV", "PARAMGERAL.IDALTERDELIV"}}};
  t["cdsCompaninha"] = {"CIA", {}};
  t["cdsVooTrecho"] = {"VOOTRECHO", {{"SGTRECHO", ""}}};
  t["cdsDelivery"] = {"DELIVERY", {{"NUMERO", ""}, {"VRTOTDESC", ""}, {"VRTXAERO", ""}, {"DSDELIVERY", ""}}};
  t["cdsServicoDel"] = {"SERVPLANO",
                        {{"SGAGRDEDE", ""},
                         {"CDARVSERV", ""},
                         {"DSSERVICO", ""},
                         {"SGUNIDADE", ""},
                         {"SGCLASSE", ""},
                         {"IDCICLO", ""}}};
  t["cdsPlanoVoo"] = {"PLANOVOO", {{"SGEQUIP", "EQUIPAMENTO.SGEQUIP"}}};
  t["cdsServPlano"] = {
      "SERVPLANO", {{"NUMERO", ""}, {"DSSERVICO", "SERVICO.DSSERVICO"}, {"CDARVSERV", "SERVICO.CDARVSERV"}}};
  t["cdsGOCanExpDelSAP"] = {"GOCANEXPDELSAP", {}};
  t["cdsIdSitDel"] = {"DELIVERY", {}};
  t["cdsPesqObsDel"] = {"DELIVERY", {{"SGCIA", "CIA.SGCIA"}, {"SGTRECHO", ""}}};
  t["cdsPesqObsDel2"] = {"DELIVERY", {}};
  t["cdsPesqServico"] = {
      "SERVICO",
      {{"SGUNIDADE", "UNIDADE.SGUNIDADE"}, {"SGCLASSE", "CLASSE.SGCLASSE"}, {"IDCICLO", "CICLO.IDCICLO"}}};
  t["cdsGerCodigo"] = {"", {{"NRITEMPLANSP", "PLANOVOO.NRULTITEMPLANSP"}}};
  t["cdsTipoEmissaoDel"] = {
      "", {{"CDLOCALDELIV", "LOCALDELIV.CDLOCALDELIV"}, {"NRMAXSERVDEL", "TIPOEMISDEL.NRMAXSERVDEL"}}};
  t["cdsGrOperFecha"] = {"",
                         {{"CDOPERADOR", "OPERGRUPOP.CDOPERADOR"}, {"NMOPERADOR", "OPERADOR.NMOPERADOR"}}};
  t["cdsDeliveryRel"] = {"DELIVERY", {}};
  t["cdsSeqNum"] = {"PARAMGERAL", {}};
  return t;
}

// The contract's shape of `dataSet` with the server's columns; a column named for a field the
// shape lacks is a fault of this table.
std::vector<FieldDef> withColumns(const std::string& dataSet, const Columns& columns) {
  const contract::DataSetShape& shape = contract::dataSetShape(dataSet);
  for (const auto& [field, column] : columns.others) {
    if (!shape.find(field))
      throw std::logic_error("the server's columns of " + dataSet +
                             " name a field its shape lacks: " + field);
  }
  std::vector<FieldDef> fields = contract::fieldDefs(shape);
  for (FieldDef& f : fields) {
    const auto other = std::find_if(columns.others.begin(), columns.others.end(),
                                    [&](const auto& o) { return o.first == f.name; });
    if (other != columns.others.end())
      f.origin = other->second;
    else if (!columns.table.empty())
      f.origin = columns.table + "." + f.name;
  }
  return fields;
}

std::map<std::string, std::vector<FieldDef>> makeFieldTables() {
  std::map<std::string, std::vector<FieldDef>> tables;
  for (const auto& [dataSet, columns] : makeColumnTables()) tables[dataSet] = withColumns(dataSet, columns);
  return tables;
}

// Built at the first call and constant from then on. The language runs the initialisation once
// even when several threads arrive together, and the references packetFields gives out stay valid
// because the map never changes.
const std::map<std::string, std::vector<FieldDef>>& fieldTables() {
  static const std::map<std::string, std::vector<FieldDef>> tables = makeFieldTables();
  return tables;
}

// ---- Arguments ------------------------------------------------------------------------------

std::string branchArg(const Variant& v) { return Ajusta(v.textRef(), 4); }
// Codes pass through Ajusta with a width of 4 for branch and airline and 5 for flight and leg. The
// queries compare them by equality, so a new query must bind the adjusted form and not the raw
// text of the screen.
std::string airlineArg(const Variant& v) { return Ajusta(v.textRef(), 4); }
std::string flightArg(const Variant& v) { return Ajusta(v.textRef(), 5); }
std::string legArg(const Variant& v) { return Ajusta(v.textRef(), 5); }

// The legs planned on a day: from its midnight up to the next one.
void putDay(db::Params& params, const Variant& date) {
  // An empty flight-plan date (the screen's date editor left blank) names no day: no plan is
  // dated before the first day of the calendar kept here.
  if (!date.isNull() && date.kind() != VariantKind::DateTime)
    throw CallError(std::string("the flight-plan date must be a date, not a ") +
                    variantKindName(date.kind()));
  // The time of day is cut off, so 2026-12-18 14:30 gives DIA 2026-12-18 00:00 and DIASEG
  // 2026-12-19 00:00. Queries use >= DIA and < DIASEG: a flight at 23:59 belongs to the day, one
  // at the next midnight does not. A null date becomes 0001-01-01, which keeps the same SQL usable
  // without a special case.
  const DateTime day = date.isNull() ? DateTime::fromParts(1, 1, 1) : date.toDateTime().date();
  params.set("DIA", day);
  params.set("DIASEG", day.addDays(1));
}

// Binds exactly the six names that legFilter's text refers to, so the two are used as a pair. The
// branch comes first here whatever the order of the remote call; getServPlano, which receives the
// airline first, swaps its arguments.
db::Params legParams(const Variant& branch, const Variant& airline, const Variant& flight, const Variant& leg,
                     const Variant& date) {
  db::Params params{{"CDFILIAL", branchArg(branch)},
                    {"CDCIA", airlineArg(airline)},
                    {"NRVOO", flightArg(flight)},
                    {"CDTRECHO", legArg(leg)}};
  putDay(params, date);
  return params;
}

// {A} marks where a column takes its alias. The first column has no marker because legFilter puts
// the alias in front of the whole text.
const char* const kLegFilter =
    " CDFILIAL = :CDFILIAL AND {A}CDCIA = :CDCIA AND {A}NRVOO = :NRVOO AND {A}CDTRECHO = :CDTRECHO"
    " AND {A}DTHRPLAVOOPV >= :DIA AND {A}DTHRPLAVOOPV < :DIASEG";

// The leg filter with its columns qualified by `alias` ("D." or "").
std::string legFilter(const std::string& alias) {
  std::string sql = kLegFilter;
  // The search goes on from the place just replaced, which works for an empty alias too, as the
  // text after the marker has then moved up to that place. The alias must not itself contain the
  // marker, or the loop would not end.
  for (std::size_t at = sql.find("{A}"); at != std::string::npos; at = sql.find("{A}", at)) {
    sql.replace(at, 3, alias);
  }
  // substr(1) drops the leading blank so that the alias touches CDFILIAL: "D." gives " D.CDFILIAL
  // = :CDFILIAL AND D.CDCIA = ...". The blank put back in front matters, since callers append the
  // result directly after WHERE.
  return " " + alias + sql.substr(1);
}

// A read under the fields of a screen's data set, followed by `extras`: text columns the method
// forms the screen's texts from, which dropExtras() takes off again.
// Runs a read on a connection of the database; its failures name the method.
template <class Work>
auto runRead(Database& database, const std::string& method, Work&& work) {
  try {
    return database.run(std::forward<Work>(work));
  } catch (const db::DbError& e) {
    throw databaseFailure(method, e);
  } catch (const db::ShapeError& e) {
    throw std::runtime_error(method + ": " + e.what());
  }
}

// The field list, not the SELECT, decides the columns of the packet. A listed field that the query
// does not select, such as NUMERO in cdsServPlano, still has its place in the row for the method
// to fill.
DataPacket read(Database& database, const std::string& method, const std::string& sql,
                const db::Params& params, const std::vector<FieldDef>& fields) {
  return runRead(database, method, [&](db::Connection& c) { return c.queryInto(sql, params, fields); });
}

// packetFields runs before runRead is entered, so an unknown data set name surfaces as its own
// std::out_of_range, without the method's name in front.
DataPacket read(Database& database, const std::string& method, const std::string& sql,
                const db::Params& params, const char* dataSet) {
  return read(database, method, sql, params, packetFields(dataSet));
}

// The rows of a read one at a time, as views (db::Connection::queryViews).
void readRows(Database& database, const std::string& method, const std::string& sql, const db::Params& params,
              const std::vector<FieldDef>& fields, const db::Connection::RowHandler& onRow) {
  // runRead passes on whatever the work returns; the 0 is there just to give it a value, and it is
  // ignored.
  runRead(database, method, [&](db::Connection& c) {
    c.queryViews(sql, params, fields, onRow);
    return 0;
  });
}

// A read whose rows go out as they are: written after `text` when given (null is returned), else
// returned as a packet.
Variant readOut(Database& database, const std::string& method, const std::string& sql,
                const db::Params& params, const PacketLayout& layout, std::string* text) {
  // Both ways use the field list of the same layout, so the packet and the written text have the
  // same columns.
  if (!text) return read(database, method, sql, params, layout.fields());
  RowsOut out(layout, *text);
  readRows(database, method, sql, params, layout.fields(),
           [&](std::span<CellView> cells) { out.add(std::span<const CellView>(cells)); });
  return out.finish();
}

// The extras go at the end, which leaves the data set's own fields at their usual positions.
// dropExtras depends on this when it cuts from the end, and so does getDelivery, which passes rows
// still carrying extras to a layout without them.
std::vector<FieldDef> withExtras(const char* dataSet, std::initializer_list<const char*> extras) {
  std::vector<FieldDef> fields = packetFields(dataSet);
  for (const char* name : extras) fields.push_back(stringField(name, 0));
  return fields;
}

// `count` must equal the number of names given to withExtras. The field list shrinks first because
// the rows are then cut to its new length: cdsVooTrecho with two extras goes from 6 values per row
// back to 4. Anything that reads an extra must run before this.
void dropExtras(DataPacket& packet, std::size_t count) {
  packet.fields.resize(packet.fields.size() - count);
  for (PacketRow& row : packet.rows) row.values.resize(packet.fields.size());
}

// SGTRECHO of each row formed from the read's extra SGBASEORI and SGBASEDES.
void putLegTexts(DataPacket& packet) {
  const std::size_t text = fieldAt(packet, "SGTRECHO"), origin = fieldAt(packet, "SGBASEORI"),
                    destination = fieldAt(packet, "SGBASEDES");
  for (PacketRow& row : packet.rows) {
    row.values[text] = contract::legText(row.values[origin].toText(), row.values[destination].toText());
  }
}

// ---- Methods --------------------------------------------------------------------------------

class DeliveryServer {
 public:
  // The database handle is the only member and no method replaces it, so one instance answers
  // every registered call. What a call needs lives in its locals, and the statics inside the
  // methods are constant once built.
  explicit DeliveryServer(std::shared_ptr<Database> database) : db_(std::move(database)) {}

  Variant getParamComis(const Args& a) {
    // The PARAMCOMIS row decides whether there is an answer. Through the LEFT JOIN a branch
    // without a PARAMGERAL row still gets its parameters, with IDALTERDELIV null.
    return read(*db_, "getParamComis",
                "SELECT P.IDINTDLVPCP, G.IDALTERDELIV, P.CDALMOXPISTA, P.CDLOCESTPIST, P.DTBLOQDEL,"
                " P.CDGRUPOPALTDEL, P.IDCALCPROPDLCOM FROM PARAMCOMIS P"
                " LEFT JOIN PARAMGERAL G ON G.CDFILIAL = P.CDFILIAL WHERE P.CDFILIAL = :CDFILIAL",
                {{"CDFILIAL", branchArg(a[0])}}, "cdsParamComis");
  }

  Variant getCompaninha(const Args& a) {
    // The abbreviation is trimmed and upper-cased, and compared with upper(SGCIA), so "xy " finds
    // an airline stored as "Xy". The cast to unsigned char is required: std::toupper is undefined
    // for negative values, which accented letters can have as plain char.
    const std::string wanted = trimBlanks(a[0].textRef());
    std::string upper = wanted;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    db::Params params{{"CDFILIAL", branchArg(a[1])}};
    putDay(params, a[2]);
    // EXISTS instead of a join lists an airline once, however many flights it has planned that
    // day.
    std::string sql =
        "SELECT C.CDCIA, C.SGCIA, C.NMCIA FROM CIA C WHERE EXISTS (SELECT 1 FROM PLANOVOO P"
        " WHERE P.CDFILIAL = :CDFILIAL AND P.CDCIA = C.CDCIA AND P.DTHRPLAVOOPV >= :DIA"
        " AND P.DTHRPLAVOOPV < :DIASEG)";
    // The word for all airlines is tested on the trimmed, upper-cased text, so " TodasCias " also
    // counts. An empty text is not that word and filters on an empty abbreviation.
    if (upper != "TODASCIAS") {
      sql += " AND upper(C.SGCIA) = :SGCIA";
      params.set("SGCIA", upper);
    }
    sql += " ORDER BY C.SGCIA";
    return read(*db_, "GetCompaninha", sql, params, "cdsCompaninha");
  }

  Variant getVooTrecho(const Args& a) {
    db::Params params{{"CDFILIAL", branchArg(a[0])}, {"CDCIA", airlineArg(a[1])}};
    putDay(params, a[2]);
    const std::string flight = trimBlanks(a[3].textRef());
    // DISTINCT gives a leg once even if it is planned several times that day. NRORDEMTR is
    // selected for the ordering alone; the data set has no field for it.
    std::string sql =
        "SELECT DISTINCT T.CDCIA, T.NRVOO, T.CDTRECHO, T.NRORDEMTR, T.SGBASEORI, T.SGBASEDES"
        " FROM PLANOVOO P JOIN VOOTRECHO T"
        " ON T.CDCIA = P.CDCIA AND T.NRVOO = P.NRVOO AND T.CDTRECHO = P.CDTRECHO"
        " WHERE P.CDFILIAL = :CDFILIAL AND P.CDCIA = :CDCIA AND P.DTHRPLAVOOPV >= :DIA"
        " AND P.DTHRPLAVOOPV < :DIASEG";
    // A lone T in either case asks for all flights of the airline. This is tested on the trimmed
    // text before Ajusta brings a real flight number to its width.
    if (flight != "T" && flight != "t") {
      sql += " AND P.NRVOO = :NRVOO";
      params.set("NRVOO", Ajusta(flight, 5));
    }
    sql += " ORDER BY T.NRVOO, T.NRORDEMTR";
    static const std::vector<FieldDef> fields = withExtras("cdsVooTrecho", {"SGBASEORI", "SGBASEDES"});
    DataPacket out = read(*db_, "GetVooTrecho", sql, params, fields);
    // The leg texts are formed while the two extra columns are still there; the reverse order
    // would leave putLegTexts without its source.
    putLegTexts(out);
    dropExtras(out, 2);
    return out;
  }

  // With `text`, the answer is written there and null returned; else the packet is returned.
  Variant getDelivery(const Args& a, std::string* text) {
    // The text never varies between calls, so it is put together once. The stored number is
    // selected as NRDOCUMENTO because NUMERO in this data set is the display number formed below.
    static const std::string sql =
        "SELECT D.NUMERO AS NRDOCUMENTO, D.IDSITDEL, D.CDFILIAL, D.NRDELIVERY, D.DTEMISDEL,"
        " D.VRDESCDEL, D.VRDESCDESV, D.VRDESCFIXO, D.VRDESCCOND, D.VRTXAEROR, D.VRTXAEROD, D.CDLOCAFATCIA,"
        " D.VRTOTDELIV, D.VRPETXAERO, D.IDTIPNACDEL, D.TXOBSDEL, D.CDCIA, D.NRVOO, D.CDTRECHO,"
        " D.DTHRPLAVOOPV, D.CDLOCALDELIV, D.IDDELIEXPSAP,"
        // Once per read, not per row: the subquery does not depend on the row.
        " (SELECT G.IDUTSEQNUMRE FROM PARAMGERAL G WHERE G.CDFILIAL = :CDFILIAL) AS IDUTSEQNUMRE"
        " FROM DELIVERY D WHERE" +
        legFilter("D.");
    // `layout` describes what goes out and `fields` what is read: the same list followed by the
    // two extras.
    static const PacketLayout layout(packetFields("cdsDelivery"));
    static const std::vector<FieldDef> fields = withExtras("cdsDelivery", {"NRDOCUMENTO", "IDUTSEQNUMRE"});
    // Positions in the row, looked up once instead of per row. This must be declared after
    // `fields`, which its initialisers search. The positions of the data set's own fields hold for
    // `layout` as well, since the extras come last.
    static const struct {
      std::size_t numero = fieldAt(fields, "NUMERO"), number = fieldAt(fields, "NRDELIVERY"),
                  totalDiscount = fieldAt(fields, "VRTOTDESC"), tax = fieldAt(fields, "VRTXAERO"),
                  taxLocal = fieldAt(fields, "VRTXAEROR"), taxDollar = fieldAt(fields, "VRTXAEROD"),
                  description = fieldAt(fields, "DSDELIVERY"), nationality = fieldAt(fields, "IDTIPNACDEL"),
                  document = fieldAt(fields, "NRDOCUMENTO"), numbering = fieldAt(fields, "IDUTSEQNUMRE");
      std::size_t discounts[4] = {fieldAt(fields, "VRDESCDEL"), fieldAt(fields, "VRDESCDESV"),
                                  fieldAt(fields, "VRDESCFIXO"), fieldAt(fields, "VRDESCCOND")};
    } at;
    // One row handler serves both answers; only the target of RowsOut differs.
    RowsOut out = text ? RowsOut(layout, *text) : RowsOut(layout);
    // Ordered here rather than by the query: SQLite sorts through a temporary tree of whole rows,
    // which costs more than reading them, and a leg holds few deliveries.
    out.orderBy(at.number);
    // The texts formed for a row, which its views point into until it is written.
    std::string numero, description;
    // The two strings live outside the handler and are overwritten by the next row, so a row has
    // to be complete and handed to out.add before the handler returns.
    readRows(*db_, "GetDelivery", sql, legParams(a[0], a[1], a[2], a[3], a[4]), fields,
             [&](std::span<CellView> v) {
               const std::int64_t nr = v[at.number].toInt();
               const std::string_view kind = v[at.nationality].text();
               numero = deliveryDisplayNumber(nr, v[at.document].text(), v[at.numbering].text());
               v[at.numero] = CellView::ofText(numero);
               // VRTOTDESC is the plain sum of the four discount fields: 10.00, 0.00, 5.50 and
               // 2.00 give 17.50.
               double sum = 0;
               for (std::size_t field : at.discounts) sum += v[field].toFloat();
               v[at.totalDiscount] = CellView::ofFloat(sum);
               // The airport tax in the delivery's own currency.
               v[at.tax] = CellView::ofFloat(v[kind == "2" ? at.taxDollar : at.taxLocal].toFloat());
               description = deliveryDescription(nr, kind);
               v[at.description] = CellView::ofText(description);
               out.add(std::span<const CellView>(v));
             });
    return out.finish();
  }

  // The lines of a delivery and the flight plan of its leg, as an array of two packets.
  Variant getServicoDel(const Args& a, std::string* text) {
    static const PacketLayout lines(packetFields("cdsServicoDel")), plan(packetFields("cdsPlanoVoo"));
    // Parsed before the opening bracket is written, so a refused number leaves `text` as it was.
    const std::optional<std::int64_t> delivery = deliveryNumberArg(a[1], "GetServicoDel");
    if (text) *text += '[';
    // CLASSE is joined twice: by CDCLASSE for SGCLASSE and by CDAGRDEDE for SGAGRDEDE. The LEFT
    // JOINs keep a line whose unit, class or cycle is not found, while the inner join drops one
    // whose service is missing. An empty delivery number is bound as -1, a value deliveryNumberArg
    // cannot return, so the array keeps its two packets.
    Variant linesRead = readOut(
        *db_, "GetServicoDel",
        "SELECT S.*, SE.CDARVSERV, SE.DSSERVICO, U.SGUNIDADE, CS.SGCLASSE, CA.SGCLASSE AS SGAGRDEDE, "
        "CI.IDCICLO"
        " FROM SERVPLANO S JOIN SERVICO SE ON SE.CDSERVICO = S.CDSERVICO"
        " LEFT JOIN UNIDADE U ON U.CDUNIDADE = SE.CDUNIDADE LEFT JOIN CLASSE CS ON CS.CDCLASSE = S.CDCLASSE"
        " LEFT JOIN CLASSE CA ON CA.CDCLASSE = S.CDAGRDEDE LEFT JOIN CICLO CI ON CI.CDCICLO = S.CDCICLO"
        " WHERE S.CDFILIAL = :CDFILIAL AND S.NRDELIVERY = :NRDELIVERY ORDER BY S.NRITEMPLANSP",
        {{"CDFILIAL", branchArg(a[0])}, {"NRDELIVERY", delivery ? Variant(*delivery) : Variant(-1)}}, lines,
        text);
    // readOut writes one packet at a time, so the brackets and the comma of the array are added
    // here. The text comes out as [lines,plan], and the order of these statements is the order of
    // the answer.
    if (text) *text += ',';
    // The plan is found by leg and day, not through the delivery, so it also comes when the
    // delivery number is empty. Several plans of one day come in the order of their planned times.
    Variant planRead = readOut(
        *db_, "GetServicoDel",
        "SELECT P.CDFILIAL, P.CDCIA, P.NRVOO, P.CDTRECHO, P.DTHRPLAVOOPV, P.DTHRABASTPV, P.CDEQUIP,"
        " P.SGPREFIXO, E.SGEQUIP FROM PLANOVOO P LEFT JOIN EQUIPAMENTO E ON E.CDEQUIP = P.CDEQUIP WHERE" +
            legFilter("P.") + " ORDER BY P.DTHRPLAVOOPV",
        legParams(a[0], a[2], a[3], a[4], a[5]), plan, text);
    if (text) {
      *text += ']';
      return Variant();
    }
    return Variant(Variant::Array{std::move(linesRead), std::move(planRead)});
  }

  // The lines of a leg's day, by delivery and item. Ordered here rather than by the query: the
  // day is a range of the plan's date-time, so no index gives that order, and SQLite would sort
  // the rows in a temporary tree.
  Variant getServPlano(const Args& a) {
    static const std::vector<FieldDef> fields = [] {
      std::vector<FieldDef> f = withExtras("cdsServPlano", {"NRDOCUMENTO", "IDUTSEQNUMRE"});
      f.push_back(FieldDef{"NRITEMPLANSP", FieldType::Integer});
      return f;
    }();
    DataPacket out =
        read(*db_, "GetServPlano",
             "SELECT D.NUMERO AS NRDOCUMENTO, G.IDUTSEQNUMRE, S.IDSITSERSP, S.CDSERVICO, SE.DSSERVICO, "
             "S.NRDELIVERY, S.NRITEMPLANSP,"
             " S.NRNOTAFISC, SE.CDARVSERV FROM SERVPLANO S JOIN SERVICO SE ON SE.CDSERVICO = S.CDSERVICO"
             " JOIN DELIVERY D ON D.CDFILIAL = S.CDFILIAL AND D.NRDELIVERY = S.NRDELIVERY"
             " LEFT JOIN PARAMGERAL G ON G.CDFILIAL = S.CDFILIAL WHERE" +
                 legFilter("S."),
             legParams(a[1], a[0], a[2], a[3], a[4]), fields);
    const std::size_t numero = fieldAt(out, "NUMERO"), number = fieldAt(out, "NRDELIVERY"),
                      document = fieldAt(out, "NRDOCUMENTO"), numbering = fieldAt(out, "IDUTSEQNUMRE"),
                      item = fieldAt(out, "NRITEMPLANSP");
    for (PacketRow& row : out.rows) {
      std::vector<Variant>& v = row.values;
      v[numero] = deliveryDisplayNumber(v[number].toInt(), v[document].toText(), v[numbering].toText());
    }
    std::sort(out.rows.begin(), out.rows.end(), [&](const PacketRow& x, const PacketRow& y) {
      const std::int64_t dx = x.values[number].toInt(), dy = y.values[number].toInt();
      return dx != dy ? dx < dy : x.values[item].toInt() < y.values[item].toInt();
    });
    dropExtras(out, 3);
    return out;
  }

  Variant getGOCanExpDelSAP(const CallContext& ctx, const Args& a) {
    // The operator named by the caller goes to requireOperator first. The query then binds the
    // operator of the call context, not the argument.
    ctx.requireOperator(a[1]);
    // Lists the groups that are both registered for the branch and held by the operator; an empty
    // packet means there is no such group.
    return read(*db_, "getGOCanExpDelSAP",
                "SELECT DISTINCT G.CDGROPCANDELEXPSAP FROM GOCANEXPDELSAP G"
                " JOIN OPERGRUPOP O ON O.CDGRUPOPER = G.CDGROPCANDELEXPSAP"
                " WHERE G.CDFILIAL = :CDFILIAL AND O.CDOPERADOR = :CDOPERADOR ORDER BY G.CDGROPCANDELEXPSAP",
                {{"CDFILIAL", branchArg(a[0])}, {"CDOPERADOR", trimBlanks(ctx.operatorCode())}},
                "cdsGOCanExpDelSAP");
  }

  Variant getIdSitDel(const Args& a) {
    const std::optional<std::int64_t> delivery = deliveryNumberArg(a[1], "getIdSitDel");
    // An empty delivery number is bound as -1, which no typed number can produce, so the call goes
    // through the same query instead of being refused.
    return read(*db_, "getIdSitDel",
                "SELECT IDSITDEL, NRDELIVERYFA FROM DELIVERY"
                " WHERE CDFILIAL = :CDFILIAL AND NRDELIVERY = :NRDELIVERY",
                {{"CDFILIAL", branchArg(a[0])}, {"NRDELIVERY", delivery.value_or(-1)}}, "cdsIdSitDel");
  }

  // Observations of the airline's other deliveries at the branch, newest first; a cancelled
  // delivery's observation is its cancellation reason, so it is not offered.
  Variant getPesqObsDel(const Args& a) {
    // The number is excluded here and not searched for, so an empty one, bound as -1, leaves out
    // no delivery a user could have typed.
    const std::optional<std::int64_t> delivery = deliveryNumberArg(a[2], "GetPesqObsDel");
    static const std::vector<FieldDef> fields = withExtras("cdsPesqObsDel", {"SGBASEORI", "SGBASEDES"});
    // The LEFT JOIN keeps a delivery whose leg is not in VOOTRECHO. Ordering by number after the
    // date settles ties, so the cut at 200 rows does not depend on chance among deliveries issued
    // at the same moment.
    DataPacket out = read(
        *db_, "GetPesqObsDel",
        "SELECT D.NRDELIVERY, D.TXOBSDEL, D.DTEMISDEL, C.SGCIA, D.NRVOO, T.SGBASEORI, T.SGBASEDES"
        " FROM DELIVERY D JOIN CIA C ON C.CDCIA = D.CDCIA"
        " LEFT JOIN VOOTRECHO T ON T.CDCIA = D.CDCIA AND T.NRVOO = D.NRVOO AND T.CDTRECHO = D.CDTRECHO"
        " WHERE D.CDFILIAL = :CDFILIAL AND D.CDCIA = :CDCIA AND D.NRDELIVERY <> :NRDELIVERY"
        " AND D.TXOBSDEL IS NOT NULL AND D.IDSITDEL <> '3'"
        " ORDER BY D.DTEMISDEL DESC, D.NRDELIVERY DESC LIMIT 200",
        {{"CDFILIAL", branchArg(a[0])}, {"CDCIA", airlineArg(a[1])}, {"NRDELIVERY", delivery.value_or(-1)}},
        fields);
    putLegTexts(out);
    dropExtras(out, 2);
    return out;
  }

  Variant getPesqObsDel2(const Args& a) {
    const std::optional<std::int64_t> delivery = deliveryNumberArg(a[1], "GetPesqObsDel2");
    // Applies no test on situation or content, unlike GetPesqObsDel: a cancelled delivery returns
    // its text too, and one without an observation returns a row with a null.
    return read(*db_, "GetPesqObsDel2",
                "SELECT TXOBSDEL FROM DELIVERY WHERE CDFILIAL = :CDFILIAL AND NRDELIVERY = :NRDELIVERY",
                {{"CDFILIAL", branchArg(a[0])}, {"NRDELIVERY", delivery.value_or(-1)}}, "cdsPesqObsDel2");
  }

  // Active services not yet on the delivery (a cancelled line does not count), when the airline
  // has a price table in force at the branch on the delivery's flight date. Whether a listed
  // service has a price is for the price calculation to say, with its own refusal.
  Variant getPesqServico(const Args& a) {
    // Unlike the other delivery lookups this one refuses an empty number, because it needs the
    // delivery's own flight date to choose the price table.
    const std::optional<std::int64_t> delivery = deliveryNumberArg(a[1], "GetPesqServico");
    const std::string branch = branchArg(a[0]);
    if (!delivery) throw CallError("GetPesqServico: the delivery number is empty");
    const DataPacket found =
        read(*db_, "GetPesqServico",
             "SELECT DTHRPLAVOOPV FROM DELIVERY WHERE CDFILIAL = :CDFILIAL AND NRDELIVERY = :NRDELIVERY",
             {{"CDFILIAL", branch}, {"NRDELIVERY", *delivery}}, {dateTimeField("DTHRPLAVOOPV")});
    if (found.rows.empty()) {
      throw CallError("GetPesqServico: delivery " + std::to_string(*delivery) + " of branch " + branch +
                      " does not exist");
    }
    db::Params params{{"CDFILIAL", branch}, {"NRDELIVERY", *delivery}, {"CDCIA", airlineArg(a[2])}};
    // The price test uses the day of the stored flight, not a date sent by the screen. The result
    // of the read has a single column, hence values[0].
    putDay(params, found.rows[0].values[0]);
    // The TABPRECO condition does not refer to the service: with no table in force the whole list
    // is empty, otherwise it excludes nothing. For a flight on 2026-12-18 a table counts if it
    // starts before 2026-12-19 00:00 and ends at 2026-12-18 00:00 or later, or has no end; one
    // that ended on the 17th does not.
    std::string sql =
        "SELECT SE.CDARVSERV, SE.CDSERVICO, SE.DSSERVICO, U.SGUNIDADE, SE.IDSERVICO, SE.IDSERVESP, "
        "SE.VRPESOSE,"
        " SE.IDFATSE, SE.IDTIPMANUAL, C.SGCLASSE, CI.IDCICLO, SE.CDCLASSE FROM SERVICO SE"
        " LEFT JOIN UNIDADE U ON U.CDUNIDADE = SE.CDUNIDADE LEFT JOIN CLASSE C ON C.CDCLASSE = SE.CDCLASSE"
        " LEFT JOIN CICLO CI ON CI.CDCICLO = SE.CDCICLO WHERE SE.IDATIVOSE = 'S'"
        " AND NOT EXISTS (SELECT 1 FROM SERVPLANO S WHERE S.CDFILIAL = :CDFILIAL AND S.NRDELIVERY = "
        ":NRDELIVERY"
        " AND S.CDSERVICO = SE.CDSERVICO AND S.IDSITSERSP <> '3')"
        " AND EXISTS (SELECT 1 FROM TABPRECO T WHERE T.CDFILIAL = :CDFILIAL AND T.CDCIA = :CDCIA"
        " AND T.IDATIVOTP = 'S' AND T.DTINIVIGTP < :DIASEG AND (T.DTFIMVIGTP IS NULL OR T.DTFIMVIGTP >= "
        ":DIA))";
    const std::string filter = trimBlanks(a[3].textRef());
    // The typed text may be either code. CDSERVICO is compared at its width of 10, CDARVSERV as
    // typed without outer blanks. An empty filter lists every service that passed the conditions
    // above.
    if (!filter.empty()) {
      sql += " AND (SE.CDSERVICO = :CDSERVICO OR SE.CDARVSERV = :CDARVSERV)";
      params.set("CDSERVICO", Ajusta(filter, 10));
      params.set("CDARVSERV", filter);
    }
    sql += " ORDER BY SE.CDARVSERV";
    return read(*db_, "GetPesqServico", sql, params, "cdsPesqServico");
  }

  Variant getTipoEmissaoDel(const Args& a) {
    // The LEFT JOIN returns a place whose emission type is not found, with NRMAXSERVDEL null; an
    // unknown place gives an empty packet.
    return read(*db_, "GetTipoEmissaoDel",
                "SELECT L.CDLOCALDELIV, T.NRMAXSERVDEL FROM LOCALDELIV L"
                " LEFT JOIN TIPOEMISDEL T ON T.CDTIPEMISDEL = L.CDTIPEMISDEL"
                " WHERE L.CDLOCALDELIV = :CDLOCALDELIV",
                {{"CDLOCALDELIV", Ajusta(a[0].textRef(), 10)}}, "cdsTipoEmissaoDel");
  }

  // A fresh item number for a new line of the leg: the leg's counter is raised inside one
  // transaction, which holds the leg's row until it commits, so concurrent calls never share a
  // number; it also never falls behind the lines already stored.
  Variant getGerCodigo(const Args& a) {
    db::Params params = legParams(a[0], a[1], a[2], a[3], a[4]);
    try {
      return db_->run([&](db::Connection& c) -> Variant {
        db::Transaction transaction(c);
        const DataPacket plan =
            c.query("SELECT MIN(DTHRPLAVOOPV) AS DTHRPLAVOOPV FROM PLANOVOO WHERE" + legFilter(""), params);
        if (plan.rows.empty() || plan.rows[0].values[0].isNull()) {
          throw CallError("GetGerCodigo: no flight plan of branch " + params["CDFILIAL"].toText() +
                          ", airline " + params["CDCIA"].toText() + ", flight " + params["NRVOO"].toText() +
                          ", leg " + params["CDTRECHO"].toText() + " on " +
                          params["DIA"].toDateTime().toIsoDate());
        }
        db::Params key{{"CDFILIAL", params["CDFILIAL"]},
                       {"CDCIA", params["CDCIA"]},
                       {"NRVOO", params["NRVOO"]},
                       {"CDTRECHO", params["CDTRECHO"]},
                       {"DTHRPLAVOOPV", plan.rows[0].values[0].toDateTime()}};
        const char* where =
            " WHERE CDFILIAL = :CDFILIAL AND CDCIA = :CDCIA AND NRVOO = :NRVOO AND CDTRECHO = :CDTRECHO"
            " AND DTHRPLAVOOPV = :DTHRPLAVOOPV";
        // Never past the bound, not even for a moment: the column may not hold the next number.
        key.set("MOST", kMaxItemNumber);
        if (c.execute(std::string("UPDATE PLANOVOO SET NRULTITEMPLANSP = NRULTITEMPLANSP + 1") + where +
                          " AND NRULTITEMPLANSP < :MOST",
                      key) != 1)
          throw CallError(itemNumbersUsedUpText(kMaxItemNumber));
        const DataPacket counter =
            c.query(std::string("SELECT NRULTITEMPLANSP, (SELECT MAX(NRITEMPLANSP) FROM SERVPLANO") + where +
                        ") AS MAXITEM FROM PLANOVOO" + where,
                    key);
        std::int64_t next = counter.rows.at(0).values.at(0).toInt();
        const Variant& stored = counter.rows.at(0).values.at(1);
        if (!stored.isNull() && stored.toInt() >= next) {
          if (stored.toInt() >= kMaxItemNumber) throw CallError(itemNumbersUsedUpText(kMaxItemNumber));
          next = stored.toInt() + 1;
          key.set("NEXT", next);
          c.execute(std::string("UPDATE PLANOVOO SET NRULTITEMPLANSP = :NEXT") + where, key);
        }
        transaction.commit();
        DataPacket out;
        out.fields = packetFields("cdsGerCodigo");
        out.rows.push_back(PacketRow{RowKind::Unchanged, {Variant(static_cast<double>(next))}, {}});
        return out;
      });
    } catch (const db::DbError& e) {
      throw databaseFailure("GetGerCodigo", e);
    }
  }

  Variant getGrOperFecha(const CallContext& ctx, const Args& a) {
    ctx.requireOperator(a[0]);
    // A row comes back only if the operator is in one of the branch's GROPERFECHA groups; DISTINCT
    // keeps it to one row for an operator in several. The operator is the first argument here and
    // the branch the second, the reverse of getGOCanExpDelSAP.
    return read(*db_, "getGrOperFecha",
                "SELECT DISTINCT O.CDOPERADOR, O.NMOPERADOR FROM OPERADOR O"
                " JOIN OPERGRUPOP OG ON OG.CDOPERADOR = O.CDOPERADOR"
                " JOIN GROPERFECHA GF ON GF.CDGRUPOPER = OG.CDGRUPOPER"
                " WHERE GF.CDFILIAL = :CDFILIAL AND O.CDOPERADOR = :CDOPERADOR",
                {{"CDFILIAL", branchArg(a[1])}, {"CDOPERADOR", trimBlanks(ctx.operatorCode())}},
                "cdsGrOperFecha");
  }

  // The report's deliveries of a flight (one leg, or every leg when the leg is empty) on a day,
  // of every branch, as the report dialog names no branch. Ordered here, as GetServPlano is: the
  // day is a range, so the flight's index cannot give branch and number order.
  Variant getDeliveryRel(const Args& a) {
    db::Params params{{"CDCIA", airlineArg(a[1])}, {"NRVOO", flightArg(a[2])}};
    putDay(params, a[0]);
    std::string sql =
        "SELECT D.NRDELIVERY, D.DTHRPLAVOOPV, D.CDCIA, D.NRVOO, D.CDTRECHO, D.CDFILIAL, D.NUMERO FROM "
        "DELIVERY D"
        " WHERE D.CDCIA = :CDCIA AND D.NRVOO = :NRVOO AND D.DTHRPLAVOOPV >= :DIA AND D.DTHRPLAVOOPV < "
        ":DIASEG";
    if (!EmptyString(a[3].textRef())) {
      sql += " AND D.CDTRECHO = :CDTRECHO";
      params.set("CDTRECHO", legArg(a[3]));
    }
    DataPacket out = read(*db_, "GetDeliveryRel", sql, params, "cdsDeliveryRel");
    const std::size_t branch = fieldAt(out, "CDFILIAL"), number = fieldAt(out, "NRDELIVERY");
    std::sort(out.rows.begin(), out.rows.end(), [&](const PacketRow& x, const PacketRow& y) {
      const int byBranch = x.values[branch].textRef().compare(y.values[branch].textRef());
      return byBranch != 0 ? byBranch < 0 : x.values[number].toInt() < y.values[number].toInt();
    });
    return out;
  }

  Variant getSeqNum(const Args& a) {
    // This is the flag that deliveryDisplayNumber compares with "S" to choose between the document
    // number and the delivery number.
    return read(*db_, "GetSeqNum", "SELECT IDUTSEQNUMRE FROM PARAMGERAL WHERE CDFILIAL = :CDFILIAL",
                {{"CDFILIAL", branchArg(a[0])}}, "cdsSeqNum");
  }

 private:
  std::shared_ptr<Database> db_;
};

}  // namespace

// The reference stays valid for the life of the program. A name without a table is a mistake in
// the calling code, so it throws instead of giving an empty list.
const std::vector<FieldDef>& packetFields(const std::string& dataSetName) {
  const auto& tables = fieldTables();
  const auto it = tables.find(dataSetName);
  if (it == tables.end())
    throw std::out_of_range("packetFields: the server fills no data set " + dataSetName);
  return it->second;
}

// Blank text gives nullopt, and each caller decides what that means; anything but plain digits is
// refused. " 0012 " gives 12, while "-5", "12.0" and "1e3" throw.
std::optional<std::int64_t> deliveryNumberArg(const Variant& text, const std::string& method) {
  const std::string digits = trimBlanks(text.toText());
  if (digits.empty()) return std::nullopt;
  // With at most 15 digits std::stoll cannot overflow, and the value is still exact as a double,
  // the type of the NRDELIVERY fields.
  bool plain = digits.size() <= 15;
  for (char c : digits) plain = plain && c >= '0' && c <= '9';
  if (!plain)
    throw CallError(method + ": delivery number '" + digits + "' is not a whole number in plain digits");
  return std::stoll(digits);
}

std::string deliveryDisplayNumber(std::int64_t delivery, std::string_view documentNumber,
                                  std::string_view numbersDocuments) {
  // Delivery 12 with document " A-77 " shows as "A-77" when the flag is "S". With an empty
  // document, or any other flag, it shows as "12".
  if (numbersDocuments == "S" && !EmptyString(documentNumber)) return trimBlanks(documentNumber);
  return std::to_string(delivery);
}

std::string deliveryDescription(std::int64_t delivery, std::string_view nationality) {
  return contract::deliveryDescription(std::to_string(delivery), nationality == "2"
                                                                     ? DLV_TEXT_INTERNATIONAL_DELIVERY
                                                                     : DLV_TEXT_NATIONAL_DELIVERY);
}

void registerDeliveryServer(rpc::Dispatcher& dispatcher, std::shared_ptr<Database> database) {
  // A null handle is refused at registration instead of failing at the first call.
  if (!database) throw std::invalid_argument("registerDeliveryServer: the database is null");
  // The handlers below capture this pointer by value, so the server, and the database it holds,
  // live as long as any handler does.
  auto server = std::make_shared<DeliveryServer>(std::move(database));
  rpc::ServerObject& o = dispatcher.object(kDeliveryServerName);
  // Adapts a method that needs no caller identity to the handler signature; withContext does the
  // same for the two methods that ask for the operator.
  auto plain = [server](Variant (DeliveryServer::*fn)(const Args&)) {
    return [server, fn](CallContext&, const Args& a) { return ((*server).*fn)(a); };
  };
  auto withContext = [server](Variant (DeliveryServer::*fn)(const CallContext&, const Args&)) {
    return [server, fn](CallContext& ctx, const Args& a) { return ((*server).*fn)(ctx, a); };
  };
  // The methods index their arguments without checking how many there are, so each list must name
  // at least as many kinds as the method reads, in the same order.
  o.add("getParamComis", {T}, plain(&DeliveryServer::getParamComis));
  // The screens ask for airlines and flights as the user leaves an editor, also before a date was
  // typed: an empty date finds nothing, as it finds no flight plan.
  o.add("GetCompaninha", {T, T, ArgKind::Any}, plain(&DeliveryServer::getCompaninha));
  // Any admits a null date, which D is not used for here; putDay then does the checking and
  // refuses a value of another kind.
  o.add("GetVooTrecho", {T, T, ArgKind::Any, T}, plain(&DeliveryServer::getVooTrecho));
  // The largest reads also answer as text written straight from the rows.
  auto read = [server](Variant (DeliveryServer::*fn)(const Args&, std::string*)) {
    return [server, fn](CallContext&, const Args& a) { return ((*server).*fn)(a, nullptr); };
  };
  // Passes the output string to the same method that `read` calls with a null pointer, so the
  // query and row rules exist once. The returned Variant is ignored because the answer is already
  // in `out`.
  auto write = [server](Variant (DeliveryServer::*fn)(const Args&, std::string*)) {
    return [server, fn](CallContext&, const Args& a, std::string& out) { ((*server).*fn)(a, &out); };
  };
  o.add("GetDelivery", {T, T, T, T, D}, read(&DeliveryServer::getDelivery),
        write(&DeliveryServer::getDelivery));
  o.add("GetServicoDel", {T, T, T, T, T, D}, read(&DeliveryServer::getServicoDel),
        write(&DeliveryServer::getServicoDel));
  o.add("GetServPlano", {T, T, T, T, D}, plain(&DeliveryServer::getServPlano));
  o.add("getGOCanExpDelSAP", {T, T}, withContext(&DeliveryServer::getGOCanExpDelSAP));
  o.add("getIdSitDel", {T, T}, plain(&DeliveryServer::getIdSitDel));
  o.add("GetPesqObsDel", {T, T, T}, plain(&DeliveryServer::getPesqObsDel));
  o.add("GetPesqObsDel2", {T, T}, plain(&DeliveryServer::getPesqObsDel2));
  o.add("GetPesqServico", {T, T, T, T}, plain(&DeliveryServer::getPesqServico));
  o.add("GetTipoEmissaoDel", {T}, plain(&DeliveryServer::getTipoEmissaoDel));
  o.add("GetGerCodigo", {T, T, T, T, D}, plain(&DeliveryServer::getGerCodigo));
  o.add("getGrOperFecha", {T, T}, withContext(&DeliveryServer::getGrOperFecha));
  o.add("GetDeliveryRel", {D, T, T, T}, plain(&DeliveryServer::getDeliveryRel));
  o.add("GetSeqNum", {T}, plain(&DeliveryServer::getSeqNum));
}

// For a caller that owns the database itself: the deleter does nothing, so the pointer does not
// keep it alive. The database must outlast every call the dispatcher can still make.
void registerDeliveryServer(rpc::Dispatcher& dispatcher, Database& database) {
  registerDeliveryServer(dispatcher, std::shared_ptr<Database>(&database, [](Database*) {}));
}

}  // namespace dlv::server
