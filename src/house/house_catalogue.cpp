/*
 * Holds the house's fixed message texts as "key|text" lines and shares them as one read-only
 * table.
 */
#include "house/house_catalogue.h"

namespace dlv::house {

const MessageCatalogue& houseMessages() {
  // Built on the first call and kept until the program ends, so callers may hold the returned
  // reference.
  static const MessageCatalogue catalogue = MessageCatalogue::fromLines({
      "Canc|Confirma o cancelamento das alterações?",
      "Excl|Confirma exclusão?",
      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one message written over two lines
      "Arq_Rel_Err|O arquivo contendo a definição do relatório de código '%s' não foi encontrado no "
      "diretório '%s'.",
      "NovoCaption|Título do relatório",
      "NovoPrompt|Informe o título do relatório:",
      "Autoriza|Autorização",
      "Oper_Deve|Operador deve ser informado.",
      "Senha_deve|Senha deve ser informada.",
      "Aut_Neg|Operação não autorizada.",
  });
  return catalogue;
}

}  // namespace dlv::house
