// The module's three message catalogues, compiled in. Each line is "key|text"; the main screen's
// keys stand in the order its screen design lists them, and that order is kept.
//
// Texts are shown exactly as written here, misspellings included ("Companinhas", "delivey",
// "índce", "näo"), with their embedded line breaks and doubled blanks.
//
// Texts written for this module because the screen design names the key but gives no text:
//   SBUt_Vaz             "Quantidade de stand-by utilizado deve ser informada."
//   SBNU_Vaz             "Quantidade de stand-by não utilizado deve ser informada."
//   OP_DEVE_AUTENTICADA  "Operação deve ser autenticada." (the authorization call receives the key
//                        itself, so this text is never shown by the module's own code)
// and for what the screen design leaves unsaid: a refused save of a delivery that has left the
// list (Del_Ausente), and a closing or reopening the integration has not heard of (Fech_NInf,
// Reab_NInf, Fech_Inf, Reab_Inf), the service grid's hint naming its delete key (Hint_ServDel), and
// a field that another user changed while this one's change waited (Campo_Outro), and the question
// of a close with work not yet stored (Fechar_Pend, its third button Cancelar), and the question
// before the SAP-export cancel, which the screen cannot undo (Conf_CanExpSAP), and the end of a
// recalculation with the number of lines it changed (Recal_Fim).
// The observation's file tools: a file too large to read (ObsArq_Grande) or whose observation would
// not fit the field (ObsArq_Limite), one that cannot be read (ObsArq_NLido), is no text
// (ObsArq_NLegivel) or no readable RTF (ObsArq_RtfInv), and a save that failed (ObsArq_NGravado);
// a file with no text to import (ObsArq_SemTexto).
#include "module/catalogue/catalogues.h"

#include <string_view>

#include "contract/display_texts.h"

namespace dlv::module {
namespace {

// clang-format off
constexpr std::string_view kMainScreenLines[] = {
    "Excl|Confirma exclusão?",
    "Cia_Vaz|Companhia deve ser informada.",
    "Cia_Inv|Companhia não cadastrada ou que não possui plano de vôo gerado para a data informada.",
    "Voo_Vaz|Vôo deve ser informado.",
    "Voo_Inv|Vôo não cadastrado.",
    "SitDel_1|Nf",
    "SitDel_2|Ft",
    "SitDel_3|Ca",
    "SitDel_4|Fe",
    "SitSe_1|Pe",
    "SitSe_2|At",
    "SitSe_3|Ca",
    "SitSe_4|Tr",
    "Acre_Del|Acréscimo de Delivery",
    "Desc_Del|Desconto de Delivery",
    "Acre_Des|Acréscimo de Desvalorização",
    "Desc_Des|Desconto de Desvalorização",
    "Acre_Fix|Acréscimo Cont. Fixo",
    "Desc_Fix|Desconto Cont. Fixo",
    "Acre_Con|Acréscimo Cont. Condicional",
    "Desc_Con|Desconto Cont. Condicional",
    "Acre_Tot|Total de Acréscimo",
    "Desc_Tot|Total de Desconto",
    "Equip_Vaz|Equipamento deve ser informado.",
    "Equip_Inv|Equipamento não cadastrado para a companhia informada.",
    "Prefixo_Inv|Prefixo não cadastrado para a companhia informada.",
    "Conf_Cancel|Confirma cancelamento do delivery.",
    "Delivery|Delivery",
    "AgrDeDe|Agrupamento de Detalhe",
    "Data_Vaz|Plano de vôo deve ser informado.",
    // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): a key joined to its shared text
    "TipDel_1|" DLV_TEXT_NATIONAL_DELIVERY,
    "TipDel_2|" DLV_TEXT_INTERNATIONAL_DELIVERY,
    "Nac_1|Nac.",
    "Nac_2|Int.",
    "MotCanDel_Vaz|Motivo de cancelamento do delivery deve ser informado.",
    "Mot_Canc|Motivo do Cancelamento",
    "Observ_Deli|Observação do Delivery",
    "Alter_Del|Alteração não permitida.",
    "Del_Fat|O delivery está faturado e não poderá ser alterado.",
    "Qtde_Vaz|Quantidade deve ser informada.",
    "Qtde<=Zero|Quantidade deve ser maior que zero.",
    "NExcl_Serv|Exclusão não permitida! A delivery deve possuir no mínimo um serviço.",
    "Mens1|Recalculando delivery...",
    "Mens2|Atualizando serviços do vôo...",
    "Servico|Serviço",
    "Serv_Vaz|Código do serviço deve ser informado.",
    "Serv_Inv|Serviço não cadastrado ou já existente neste delivey.",
    "Filial_ni|Filial deve ser informada.",
    "Filial_ncad|Filial não cadastrada.",
    "Classe|Classe",
    "Classe_nexiste|Não há classe cadastrada para a filial ou a companhia informada.",
    "Ciclo|Ciclo",
    "Ciclo_nexiste|Não há ciclo cadastrado para a filial ou a companhia informada.",
    "Classe_Inv|Classe não cadastrada.",
    "Ciclo_Inv|Ciclo não cadastrado.",
    "Agrup_Vaz|Agrupamento de classe deve ser informado.",
    "Delivery_Fat|A delivery está faturada e não poderá ser cancelada.",
    "classe_erro|Classe não cadastrada.",
    "SBUt_Vaz|Quantidade de stand-by utilizado deve ser informada.",
    "SBNU_Vaz|Quantidade de stand-by não utilizado deve ser informada.",
    "OP_DEVE_AUTENTICADA|Operação deve ser autenticada.",
    "Mot_Fecha|Motivo do Fechamento",
    "Oper_Nao_Perm_CancFecha|Operador não tem permissão para cancelar o fechamento do delivery.",
    "Del_Fechado|O delivery está fechado e não poderá ser alterado.",
    "Conf_fechamento|Confirma fechamento do delivery?",
    "Sim|Sim",
    "Não|Não",
    "Serv_inf|Não há serviço cadastrado.",
    "IdDel_Fechamento|Fechar Delivery",
    "IdDel_CancFecham|Cancelar Fechamento da Deliver&y",
    "Veri_Cia|Recebendo Dados Referente as Companinhas ...",
    "Vali_Cia|Validando Companinha no Servidor ...",
    "Veri_VooTrecho|Verificando Vôo/Trecho no servidor ...",
    "Vali_VooTrecho|Validando Vôo/Trecho no servidor ...",
    "Veri_Delivey|Verificando dados da Delivery ...",
    "Atual_Dados|Atualizando no Servidor ...",
    "Recal_Del|Recalculando valores da delivery ...",
    "Cal_Preco|Calculando Preço ...",
    "Veri_PlanVoo|Verificando Dados do Plano de Vôo ...",
    "Veri_ServVoo|Verificando dados dos Serviços do Vôo ...",
    "Pesq_Serv|Verificando Valores do Serviço ...",
    "Fech_Delivery|Realizando o fechamento da delivery ...",
    "Ver_Obs|Verificando Observação da delivery ...",
    "EVoo_valta|Geração interrompida. Existe mais de uma tabela ativa no momento para a companhia '%s'. Verifique a validade das tabelas de preço existentes e tente novamente.",
    "Eser_Preco|Geração interrompida. O serviço '%s' possui dois preços vigentes para o dia. Verifique a vigência do serviço na tabela de preço e tente novamente.",
    "Evoo_Inter|Geração interrompida. Existe mais de um intervalo cadastrado para a quantidade de passageiros para a companhia '%s'. Verifique a tabela de preço proporcional e tente novamente.\r\n",
    "Eser_Prepr|Geração interrompida. O serviço '%s' possui preço proporcional, mas não possui preço cadastrado para quantidade de passageiros. Verifique a tabela de preço proporcional e tente novamente.",
    "Eser_PreDa|Geração interrompida. O serviço '%s' não possui preço  cadastrado para esta data ou possui preço zero.\r\nVerifique se existe tabela de preço cadastrada para este serviço e se esta tabela se encontra vigente nesta data.\r\n",
    "Eser_IndFi|Geração interrompida. O serviço nacional '%s' possui preço cadastrado apenas em dólar e näo há índce financeiro cadastrado para a data para fazer a conversão para Moeda Corrente. Verifique o cadastro de índice financeiro ou a tabela de preços e tente novamente.",
    "Eser_CAdRe|Geração interrompida. O serviço internacional '%s' possui preço cadastrado apenas na Moeda Corrente e näo há índce financeiro cadastrado para a data para fazer a conversão para dólar. Verifique o cadastro de índice financeiro ou a tabela de preços e tente novamente.",
    "Alm_Loc_Pr|Não há almoxarifado e localização de pista parametrizado.",
    "Eser_Holbx|Não há almoxarifado e localização de holding box parametrizado para o serviço '%s'.",
    "Numero_Maximo|Operação Bloqueada! A quantidade de serviços da delivery não pode exceder o número parametrizado.",
    "Delivery_Val|Operação Bloqueada! Existe Delivery valorizada emitida para essa delivery.",
    "Delivey_N_alt|Operação bloqueada! Delivery já faturada.",
    "qt_dev=>0|Quantidade deve ser igual ou maior que zero.",
    "dtMov_dev|Data de movimento deve ser informada.",
    "Periodo_bloq|Período bloqueado. Operação não permitida.",
    "Comp|Operação Bloqueada! Não é permitido alteração em delivery quando o parametro \"Calcula Proporcionalidade em Delivery Complementar\" estiver marcado.",
    "CONF_CANC_SERV|Confirma o cancelamento do serviço?",
    "CAN_DEV|Cancelar Delivery",
    "CAN_IT|Cancelar Item",
    "CANCEL_DEV_EXP_SAP_OK|Cancelamento da exportação da delivery enviada para o SAP realizado com sucesso.",
    "Del_Ausente|O delivery %s não está mais na lista do vôo. As alterações digitadas nele não foram gravadas.",
    "Fech_NInf|O fechamento do delivery %s não foi informado à integração. Deseja informá-lo agora?",
    "Reab_NInf|A reabertura do delivery %s não foi informada à integração. Deseja informá-la agora?",
    "Fech_Inf|Fechamento do delivery %s informado à integração.",
    "Reab_Inf|Reabertura do delivery %s informada à integração.",
    "Hint_ServDel|Serviços do delivery. Ctrl+Delete exclui o serviço da linha, quando permitido.",
    "Campo_Outro|O campo %s foi alterado por outro usuário e ficou como ele gravou. O que você tinha digitado: %s",
    "Fechar_Pend|Há alterações deste delivery ainda não gravadas. Deseja gravá-las antes de fechar?",
    "Cancelar|Cancelar",
    "Conf_CanExpSAP|Confirma o cancelamento da exportação para o SAP?",
    "Recal_Fim|Recálculo concluído. Serviços com valores alterados: %s.",
    "ObsArq_Grande|O arquivo \"%s\" é grande demais para a observação do delivery.",
    "ObsArq_NLido|O arquivo \"%s\" não pôde ser lido.",
    "ObsArq_NLegivel|O arquivo \"%s\" não é um documento RTF nem um texto legível. A observação lê texto em UTF-8 (com ou sem BOM), em UTF-16 com BOM ou em Windows-1252 (Latin-1).",
    "ObsArq_RtfInv|O arquivo \"%s\" não é um documento RTF legível: o conteúdo está danificado ou não é RTF.",
    "ObsArq_Limite|O arquivo \"%s\" é grande demais para a observação do delivery (no máximo %s KB de texto formatado).",
    "ObsArq_NGravado|O arquivo \"%s\" não pôde ser gravado.",
    "ObsArq_SemTexto|O arquivo \"%s\" não tem texto para importar. A observação não foi alterada; para apagá-la, use Limpar.",
};

// Arq_Rel_Err has two '%s' places, the report code first and the directory second, and a reworded
// text has to keep that order. With code R10 and directory /rel it reads "... de código 'R10' não
// foi encontrado no diretório '/rel'." NovoCaption and NovoPrompt belong together, as the title of
// a question and the question itself. A line added here also changes the entry count given in
// catalogues.h.
constexpr std::string_view kReportLines[] = {
    "Arq_Rel_Err|O arquivo contendo a definição do relatório de código '%s' não foi encontrado no diretório '%s'.",
    "NovoCaption|Título do relatório",
    "NovoPrompt|Informe o título do relatório:",
    "Deli_Deve|Delivery deve ser informado.",
};

// Two pairs of checks: operator missing or refused, then password missing or wrong. Oper_N_cad
// covers two causes, an operator who is not registered and one without permission, so code that
// shows it does not tell the user which of them applied. The keys mix upper and lower case
// (Oper_Deve, but Senha_deve), so copy them as they stand when looking one up.
constexpr std::string_view kOperatorLines[] = {
    "Oper_Deve|Operador deve ser informado.",
    "Oper_N_cad|Operador não cadastrado ou sem permissão para realizar a operação.",
    "Senha_deve|Senha deve ser informada.",
    "Sen_Inv|Senha inválida.",
};
// clang-format on

}  // namespace

// The function-local static is parsed by the first caller while other threads wait for it, as C++
// guarantees; if fromLines throws, the static counts as not built and the next call parses again.
// The lines are literals, so views into them stay valid. Eight texts hold one '%s' to fill: the
// airline in EVoo_valta and Evoo_Inter, the service in Eser_Preco, Eser_Prepr, Eser_PreDa,
// Eser_IndFi, Eser_CAdRe and Eser_Holbx. Keys may contain accents and comparison signs, as in Não,
// Qtde<=Zero and qt_dev=>0, so the bar is what separates key from text.
const MessageCatalogue& mainScreenCatalogue() {
  static const MessageCatalogue catalogue = MessageCatalogue::fromLines(kMainScreenLines);
  return catalogue;
}

// Has its own static, so asking for the report texts does not parse the long table of the main
// screen. The tables are not chained: Deli_Deve stands here and not in the main screen's table, so
// a look-up has to go to the catalogue that holds the key.
const MessageCatalogue& reportCatalogue() {
  static const MessageCatalogue catalogue = MessageCatalogue::fromLines(kReportLines);
  return catalogue;
}

// Built in the same way from the operator table. Oper_Deve and Senha_deve exist in this catalogue
// alone, while the main screen's Oper_Nao_Perm_CancFecha, about an operator who may not undo a
// closing, is not found here.
const MessageCatalogue& operatorCatalogue() {
  static const MessageCatalogue catalogue = MessageCatalogue::fromLines(kOperatorLines);
  return catalogue;
}

}  // namespace dlv::module
