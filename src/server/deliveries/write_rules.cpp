/*
 * Decides whether a delivery or flight-plan write may go ahead, and words the refusals. The check
 * functions return quietly when the change is allowed and throw CallError otherwise, while the two
 * group lookups only answer true or false and leave the refusal to their caller. A reopening
 * passes through both kinds: checkSituationChange asks mayReopen before letting it through.
 * Nothing here stores data or keeps state between calls.
 */
#include "server/deliveries/write_rules.h"

#include <algorithm>
#include <cstdio>

#include "core/house_routines.h"
#include "rpc/errors.h"

namespace dlv::server {

using rpc::CallError;

std::string brazilianDate(DateTime at) {
  // The ten characters of "18/12/2026" and the terminator fit; snprintf would cut anything longer.
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", at.day(), at.month(), at.year());
  return text;
}

std::string deliveryConflictText(std::int64_t number) {
  return "O delivery " + std::to_string(number) +
         " foi alterado por outro usuário. Atualize os dados e tente novamente.";
}

bool mayReopen(db::Connection& c, const std::string& branch, const std::string& operatorCode) {
  // Only the presence of a row matters, so an operator in several permitted groups needs no
  // DISTINCT. The branch is bound as passed; only the operator code is trimmed.
  return !c.query(
               "SELECT 1 AS X FROM OPERGRUPOP O JOIN GROPERFECHA G ON G.CDGRUPOPER = O.CDGRUPOPER"
               " WHERE G.CDFILIAL = :CDFILIAL AND O.CDOPERADOR = :CDOPERADOR",
               {{"CDFILIAL", branch}, {"CDOPERADOR", trimBlanks(operatorCode)}})
              .rows.empty();
}

bool mayCancelSapExport(db::Connection& c, const std::string& branch, const std::string& operatorCode) {
  return !c.query(
               "SELECT 1 AS X FROM OPERGRUPOP O JOIN GOCANEXPDELSAP G ON G.CDGROPCANDELEXPSAP = O.CDGRUPOPER"
               " WHERE G.CDFILIAL = :CDFILIAL AND O.CDOPERADOR = :CDOPERADOR",
               {{"CDFILIAL", branch}, {"CDOPERADOR", trimBlanks(operatorCode)}})
              .rows.empty();
}

void checkSituationChange(db::Connection& c, const std::string& branch, std::int64_t number,
                          const std::string& stored, const std::string& target,
                          const std::vector<std::string>& changed, const std::string& operatorCode) {
  const std::string name = std::to_string(number);
  if (stored == "2") throw CallError("O delivery " + name + " está faturado e não poderá ser alterado.");
  if (stored == "3") throw CallError("O delivery " + name + " está cancelado e não poderá ser alterado.");
  if (stored == "4") {
    // A reopening must travel alone: with `changed` holding IDSITDEL and TXOBSDEL, the size is 2
    // and the delivery is refused as closed.
    const bool onlyReopening = target == "1" && changed.size() == 1 && changed[0] == "IDSITDEL";
    if (!onlyReopening) throw CallError("O delivery " + name + " está fechado e não poderá ser alterado.");
    if (!mayReopen(c, branch, operatorCode)) {
      throw CallError("Operador " + trimBlanks(operatorCode) +
                      " não tem permissão para cancelar o fechamento do delivery " + name + ".");
    }
    // Leaves here because the checks below take any situation but "1" as unknown.
    return;
  }
  if (stored != "1")
    throw CallError("O delivery " + name + " está numa situação desconhecida (" + stored + ").");
  // The delivery stays open, so edits to its other fields need no service lines.
  if (target == "1") return;
  if (target != "4") {
    throw CallError("A situação do delivery " + name + " não pode passar de " + stored + " para " + target +
                    " nesta operação.");
  }
  const DataPacket lines =
      c.query("SELECT COUNT(*) AS N FROM SERVPLANO WHERE CDFILIAL = :CDFILIAL AND NRDELIVERY = :NRDELIVERY",
              {{"CDFILIAL", branch}, {"NRDELIVERY", number}});
  // COUNT yields one row even when nothing matches, so at(0) finds a zero rather than throwing.
  if (lines.rows.at(0).values.at(0).toInt() == 0) {
    throw CallError("Não há serviço cadastrado no delivery " + name + ": ele não pode ser fechado.");
  }
}

void requireOutsideBlockOrConfirmed(const std::string& branch, DateTime planned, const Variant& blockDate,
                                    const Variant& group, const ChangeContext& context) {
  // The operator in `context` is not consulted; only the carried confirmation is passed on.
  if (!billingBlockAllows(blockDate, group, branch, planned, context.confirmation)) {
    throw CallError(kBlockedPeriodText);
  }
}

}  // namespace dlv::server
