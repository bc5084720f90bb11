/*
 * Builds ready-to-open Query objects for five lookups over the host tables and opens them with
 * their filter values. A builder stores one SQL text per dialect, sets the parameters to null and
 * declares the result fields; the caller keeps that object and hands it to the matching open
 * function whenever the filter changes. Parameter names tie the SQL, the builder and the open
 * function together as plain strings, so a rename has to reach both texts and both functions. The
 * PostgreSQL texts cast each parameter to VARCHAR because that driver sends texts and nulls
 * without a type.
 */
#include "db/lookups.h"

#include "core/house_routines.h"

namespace dlv::db::lookups {
namespace {

FieldDef text(const char* name, int size) { return FieldDef{name, FieldType::String, size, false, {}}; }

// A null must stay null, because the branch query reads it as "no filter"; fitting it would turn
// it into a code to search for. Any other value is converted to text first, so with width 4 the
// code "10" becomes "0010".
Variant fitted(const Variant& code, int width) {
  if (code.isNull()) return code;
  return Variant(Ajusta(code.toText(), width));
}

// Each lookup carries one text per dialect; the generic text is standard SQL that both run.
void setTexts(Query& query, std::string generic, std::string postgres) {
  // The first call copies the text and the second moves it away, so these two lines cannot change
  // places.
  query.setSql(generic);
  query.setSql(Dialect::SQLite, std::move(generic));
  query.setSql(Dialect::PostgreSQL, std::move(postgres));
}

}  // namespace

// With a null parameter COALESCE falls back to the row's own CDFILIAL, and the condition compares
// the key column with itself, which holds because the key is NOT NULL. With "0010" only that
// branch is left.
Query filialQuery(Connection* connection) {
  Query query("qryfilial", connection);
  // NULLIF makes an empty text a null, as the original dialects did, and a null lists all rows.
  setTexts(query,
           "SELECT CDFILIAL, NMFILIAL FROM FILIAL\n"
           "WHERE CDFILIAL = COALESCE(NULLIF(:P_CDFILIAL, ''), CDFILIAL)\n"
           "ORDER BY CDFILIAL",
           "SELECT CDFILIAL, NMFILIAL FROM FILIAL\n"
           "WHERE CDFILIAL = COALESCE(NULLIF(CAST(:P_CDFILIAL AS VARCHAR), ''), CDFILIAL)\n"
           "ORDER BY CDFILIAL");
  query.param("P_CDFILIAL") = Variant();
  query.declareField(text("CDFILIAL", 4), "Código");
  query.declareField(text("NMFILIAL", 30), "Nome");
  return query;
}

// The abbreviation comes from CLASSE and the description from CLASSECIA, joined on the class code.
// Branch and airline are compared by plain equality, so while either is null the query finds no
// rows; only SGCLASSE has the "null means no filter" form.
Query agrDeDeQuery(Connection* connection) {
  Query query("qryAgrDeDe", connection);
  setTexts(query,
           "SELECT CL.CDCLASSE, CL.SGCLASSE, CC.DSCLASSECIA\n"
           "FROM CLASSE CL, CLASSECIA CC\n"
           "WHERE CC.CDFILIAL = :CDFILIAL AND CC.CDCIA = :CDCIA AND CC.CDCLASSE = CL.CDCLASSE\n"
           "  AND CL.SGCLASSE = COALESCE(NULLIF(:SGCLASSE, ''), CL.SGCLASSE)\n"
           "ORDER BY CL.SGCLASSE",
           "SELECT CL.CDCLASSE, CL.SGCLASSE, CC.DSCLASSECIA\n"
           "FROM CLASSE CL, CLASSECIA CC\n"
           "WHERE CC.CDFILIAL = CAST(:CDFILIAL AS VARCHAR) AND CC.CDCIA = CAST(:CDCIA AS VARCHAR)\n"
           "  AND CC.CDCLASSE = CL.CDCLASSE\n"
           "  AND CL.SGCLASSE = COALESCE(NULLIF(CAST(:SGCLASSE AS VARCHAR), ''), CL.SGCLASSE)\n"
           "ORDER BY CL.SGCLASSE");
  query.param("CDFILIAL") = Variant();
  query.param("CDCIA") = Variant();
  query.param("SGCLASSE") = Variant();
  // Hidden from the pick list, hence the empty label, but still in each row so that the caller can
  // read the code of the chosen class.
  query.declareField(text("CDCLASSE", 4), {}, false);
  query.declareField(text("SGCLASSE", 5), "Sigla");
  query.declareField(text("DSCLASSECIA", 30), "Descrição");
  return query;
}

// When TSGEQUIP is 'T' the first half of the OR is true and SGEQUIP has no effect. Otherwise, a
// null switch included, the row must match the abbreviation, so "b737" finds "B737". CDEQUIP as
// second sort key keeps the order fixed when two equipments share an abbreviation.
Query equipCiaQuery(Connection* connection) {
  Query query("qryEquipCia", connection);
  setTexts(
      query,
      "SELECT EC.CDEQUIP, EQ.SGEQUIP, EQ.DSEQUIP\n"
      "FROM EQUIPCIA EC, EQUIPAMENTO EQ\n"
      "WHERE EQ.CDEQUIP = EC.CDEQUIP AND EC.CDFILIAL = :CDFILIAL AND EC.CDCIA = :CDCIA\n"
      "  AND (:TSGEQUIP = 'T' OR UPPER(EQ.SGEQUIP) = UPPER(:SGEQUIP))\n"
      "ORDER BY EQ.SGEQUIP, EC.CDEQUIP",
      "SELECT EC.CDEQUIP, EQ.SGEQUIP, EQ.DSEQUIP\n"
      "FROM EQUIPCIA EC, EQUIPAMENTO EQ\n"
      "WHERE EQ.CDEQUIP = EC.CDEQUIP\n"
      "  AND EC.CDFILIAL = CAST(:CDFILIAL AS VARCHAR) AND EC.CDCIA = CAST(:CDCIA AS VARCHAR)\n"
      "  AND (CAST(:TSGEQUIP AS VARCHAR) = 'T' OR UPPER(EQ.SGEQUIP) = UPPER(CAST(:SGEQUIP AS VARCHAR)))\n"
      "ORDER BY EQ.SGEQUIP, EC.CDEQUIP");
  query.param("CDFILIAL") = Variant();
  query.param("CDCIA") = Variant();
  query.param("TSGEQUIP") = Variant();
  query.param("SGEQUIP") = Variant();
  query.declareField(text("CDEQUIP", 4), {}, false);
  query.declareField(text("SGEQUIP", 10), "Sigla");
  query.declareField(text("DSEQUIP", 30), "Descrição");
  return query;
}

// Uses the same switch as the equipment lookup, applied to the registration. The inner join
// supplies the equipment's abbreviation and description, and rows sort by equipment first, so
// registrations of one equipment type stand together.
Query prefixoCiaQuery(Connection* connection) {
  Query query("qryPrefixoCia", connection);
  setTexts(query,
           "SELECT PC.SGPREFIXO, EQ.CDEQUIP, EQ.SGEQUIP, EQ.DSEQUIP\n"
           "FROM PREFIXOCIA PC, EQUIPAMENTO EQ\n"
           "WHERE PC.CDEQUIP = EQ.CDEQUIP AND PC.CDFILIAL = :CDFILIAL AND PC.CDCIA = :CDCIA\n"
           "  AND (:TSGPREFIXO = 'T' OR UPPER(PC.SGPREFIXO) = UPPER(:SGPREFIXO))\n"
           "ORDER BY EQ.SGEQUIP, PC.SGPREFIXO",
           "SELECT PC.SGPREFIXO, EQ.CDEQUIP, EQ.SGEQUIP, EQ.DSEQUIP\n"
           "FROM PREFIXOCIA PC, EQUIPAMENTO EQ\n"
           "WHERE PC.CDEQUIP = EQ.CDEQUIP\n"
           "  AND PC.CDFILIAL = CAST(:CDFILIAL AS VARCHAR) AND PC.CDCIA = CAST(:CDCIA AS VARCHAR)\n"
           "  AND (CAST(:TSGPREFIXO AS VARCHAR) = 'T'\n"
           "       OR UPPER(PC.SGPREFIXO) = UPPER(CAST(:SGPREFIXO AS VARCHAR)))\n"
           "ORDER BY EQ.SGEQUIP, PC.SGPREFIXO");
  query.param("CDFILIAL") = Variant();
  query.param("CDCIA") = Variant();
  query.param("TSGPREFIXO") = Variant();
  query.param("SGPREFIXO") = Variant();
  query.declareField(text("SGPREFIXO", 10), "Sigla");
  query.declareField(text("CDEQUIP", 4), {}, false);
  query.declareField(text("SGEQUIP", 10), "Equipamento");
  query.declareField(text("DSEQUIP", 30), "Descrição");
  return query;
}

// GRUPOPER adds no column to the result; the join only requires that the group exists. Unlike the
// abbreviation lookups, the operator code is compared exactly, letter case included, so it has to
// arrive in its stored form.
Query operadorQuery(Connection* connection) {
  Query query("qryOperador", connection);
  setTexts(query,
           "SELECT O.CDOPERADOR, O.NMOPERADOR\n"
           "FROM OPERADOR O, GRUPOPER G, OPERGRUPOP OG\n"
           "WHERE O.CDOPERADOR = OG.CDOPERADOR AND OG.CDGRUPOPER = G.CDGRUPOPER\n"
           "  AND G.CDGRUPOPER = :P_CDGRUPOPER\n"
           "  AND (:P_TCDOPERADOR = 'T' OR :P_CDOPERADOR = O.CDOPERADOR)\n"
           "ORDER BY O.CDOPERADOR",
           "SELECT O.CDOPERADOR, O.NMOPERADOR\n"
           "FROM OPERADOR O, GRUPOPER G, OPERGRUPOP OG\n"
           "WHERE O.CDOPERADOR = OG.CDOPERADOR AND OG.CDGRUPOPER = G.CDGRUPOPER\n"
           "  AND G.CDGRUPOPER = CAST(:P_CDGRUPOPER AS VARCHAR)\n"
           "  AND (CAST(:P_TCDOPERADOR AS VARCHAR) = 'T' OR CAST(:P_CDOPERADOR AS VARCHAR) = O.CDOPERADOR)\n"
           "ORDER BY O.CDOPERADOR");
  query.param("P_CDGRUPOPER") = Variant();
  query.param("P_TCDOPERADOR") = Variant();
  query.param("P_CDOPERADOR") = Variant();
  query.declareField(text("CDOPERADOR", 12), "Código");
  query.declareField(text("NMOPERADOR", 40), "Nome");
  return query;
}

// Goes through fitted rather than Ajusta directly because the argument may be null.
void openFilial(Query& query, const Variant& cdFilial) {
  query.close();
  query.param("P_CDFILIAL") = fitted(cdFilial, kFilialWidth);
  query.open();
}

// The class abbreviation is bound as given, without fitting, so a null reaches the SQL unchanged
// and lifts that filter.
void openAgrDeDe(Query& query, std::string_view cdFilial, std::string_view cdCia, const Variant& sgClasse) {
  query.close();
  query.param("CDFILIAL") = Ajusta(cdFilial, kFilialWidth);
  query.param("CDCIA") = std::string(cdCia);
  query.param("SGCLASSE") = sgClasse;
  query.open();
}

// The abbreviation is bound even when all is true, so no value from an earlier opening stays
// behind in the query.
void openEquipCia(Query& query, std::string_view cdFilial, std::string_view cdCia, bool all,
                  std::string_view sgEquip) {
  query.close();
  query.param("CDFILIAL") = Ajusta(cdFilial, kFilialWidth);
  query.param("CDCIA") = std::string(cdCia);
  query.param("TSGEQUIP") = all ? "T" : "";
  query.param("SGEQUIP") = std::string(sgEquip);
  query.open();
}

void openPrefixoCia(Query& query, std::string_view cdFilial, std::string_view cdCia, bool all,
                    std::string_view sgPrefixo) {
  query.close();
  query.param("CDFILIAL") = Ajusta(cdFilial, kFilialWidth);
  query.param("CDCIA") = std::string(cdCia);
  query.param("TSGPREFIXO") = all ? "T" : "";
  query.param("SGPREFIXO") = std::string(sgPrefixo);
  query.open();
}

// The operator code is fitted to 12 characters to match the stored key, while the group code is
// bound as given, so the caller must pass it exactly as stored.
void openOperador(Query& query, std::string_view cdGrupOper, bool all, std::string_view cdOperador) {
  query.close();
  query.param("P_CDGRUPOPER") = std::string(cdGrupOper);
  query.param("P_TCDOPERADOR") = all ? "T" : "";
  query.param("P_CDOPERADOR") = Ajusta(cdOperador, kOperadorWidth);
  query.open();
}

}  // namespace dlv::db::lookups
