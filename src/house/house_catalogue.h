// The house library's own standard messages (the base screens' message table msgBase): the
// confirmations of the base steps and the report dialog's texts. Keys ignore letter case.
//
//   Canc         "Confirma o cancelamento das alterações?"
//   Excl         "Confirma exclusão?"
//   Arq_Rel_Err  "O arquivo contendo a definição do relatório de código '%s' não foi encontrado no
//                 diretório '%s'."  (report code, report directory)
//   NovoCaption  "Título do relatório"
//   NovoPrompt   "Informe o título do relatório:"
//   Autoriza     "Autorização"  (caption of the authorization dialog)
//   Oper_Deve, Senha_deve, Aut_Neg: the authorization dialog's refusals
#pragma once

#include "core/message_catalogue.h"

namespace dlv::house {

const MessageCatalogue& houseMessages();

}  // namespace dlv::house
