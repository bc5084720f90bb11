// The five SQL lookups of the screens on the host database, as prepared queries (texts for
// SQLite and PostgreSQL, parameters, the fields the screens show) and open helpers.
//
// A lookup's query object is what a screen keeps (qryfilial, qryAgrDeDe, ...): the screen closes
// it, sets its parameters and opens it, then reads the rows or hands it to a pick list. The open
// helpers do exactly that in one call; they fit branch and operator codes to their column widths
// with the house routine Ajusta, as the screens do before they query. The airline code is the
// flight key's, passed as the server gave it: fitted, an airline stored as "10" would be looked
// up as "0010" and never found.
//
// Null-parameter and switch behaviour:
// - qryfilial (P_CDFILIAL) and qryAgrDeDe (SGCLASSE): a null parameter lists every row. An empty
//   text counts as null here, as it did on the databases these lookups were first written for.
// - qryEquipCia (TSGEQUIP), qryPrefixoCia (TSGPREFIXO), qryOperador (P_TCDOPERADOR): the switch
//   "T" lists every row of the airline at the branch (of the group); anything else, null or empty
//   included, keeps only the row matching the given abbreviation or code. Equipment and
//   registration abbreviations match without regard to letter case.
//
// Rows come in a fixed order: branches by code, class groupings by abbreviation, equipment by
// abbreviation (then code), registrations by equipment then registration, operators by code.
#pragma once

#include <string_view>

#include "db/query.h"

namespace dlv::db::lookups {

// Widths the codes are fitted to.
constexpr int kFilialWidth = 4;
constexpr int kCiaWidth = 4;
constexpr int kOperadorWidth = 12;

// qryfilial: CDFILIAL (text 4, "Código"), NMFILIAL (text 30, "Nome"). Parameter P_CDFILIAL.
Query filialQuery(Connection* connection);
// qryAgrDeDe: CDCLASSE (text 4, hidden), SGCLASSE (text 5, "Sigla"), DSCLASSECIA (text 30,
// "Descrição"). Parameters CDFILIAL, CDCIA, SGCLASSE.
Query agrDeDeQuery(Connection* connection);
// qryEquipCia: CDEQUIP (text 4, hidden), SGEQUIP (text 10, "Sigla"), DSEQUIP (text 30,
// "Descrição"). Parameters CDFILIAL, CDCIA, TSGEQUIP, SGEQUIP.
Query equipCiaQuery(Connection* connection);
// qryPrefixoCia: SGPREFIXO (text 10, "Sigla"), CDEQUIP (text 4, hidden), SGEQUIP (text 10,
// "Equipamento"), DSEQUIP (text 30, "Descrição"). Parameters CDFILIAL, CDCIA, TSGPREFIXO, SGPREFIXO.
Query prefixoCiaQuery(Connection* connection);
// qryOperador: CDOPERADOR (text 12, "Código"), NMOPERADOR (text 40, "Nome"). Parameters
// P_CDGRUPOPER, P_TCDOPERADOR, P_CDOPERADOR. It never selects the stored password: a password is
// checked by the authorization server, never on the client.
Query operadorQuery(Connection* connection);

// Open helpers: close, set every parameter, open.
void openFilial(Query& query, const Variant& cdFilial);  // null or empty: every branch
void openAgrDeDe(Query& query, std::string_view cdFilial, std::string_view cdCia, const Variant& sgClasse);
void openEquipCia(Query& query, std::string_view cdFilial, std::string_view cdCia, bool all,
                  std::string_view sgEquip);
void openPrefixoCia(Query& query, std::string_view cdFilial, std::string_view cdCia, bool all,
                    std::string_view sgPrefixo);
void openOperador(Query& query, std::string_view cdGrupOper, bool all, std::string_view cdOperador);

}  // namespace dlv::db::lookups
