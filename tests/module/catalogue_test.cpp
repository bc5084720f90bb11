/*
 * Compares the three message catalogues, for the main screen, the reports and the operator dialog,
 * with copies of their keys and texts written out here. The tables at the top hold the expected
 * order and wording, and expectTexts looks each key up through Msg and compares the result. The
 * later tests cover what a plain comparison leaves open: lookup in any letter case, keys put
 * together at run time, placeholders, line breaks and the characters an entry may hold. Changing a
 * catalogue entry therefore means changing its copy here too.
 */
#include "module/catalogue/catalogues.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace dlv::module {
namespace {

using ::testing::ElementsAreArray;

// One expected entry. Both views point to string literals, which last as long as the program, so
// the tables own no memory and can be built from plain pairs.
struct Quoted {
  std::string_view key;
  // Compared exactly as it stands, so unusual spellings, doubled blanks and line breaks are part
  // of the expectation and must not be tidied up on one side only.
  std::string_view text;
};

// The main screen's keys in the order of its screen design.
const std::vector<std::string> kMainKeys = {
    "Excl",
    "Cia_Vaz",
    "Cia_Inv",
    "Voo_Vaz",
    "Voo_Inv",
    "SitDel_1",
    "SitDel_2",
    "SitDel_3",
    "SitDel_4",
    "SitSe_1",
    "SitSe_2",
    "SitSe_3",
    "SitSe_4",
    "Acre_Del",
    "Desc_Del",
    "Acre_Des",
    "Desc_Des",
    "Acre_Fix",
    "Desc_Fix",
    "Acre_Con",
    "Desc_Con",
    "Acre_Tot",
    "Desc_Tot",
    "Equip_Vaz",
    "Equip_Inv",
    "Prefixo_Inv",
    "Conf_Cancel",
    "Delivery",
    "AgrDeDe",
    "Data_Vaz",
    "TipDel_1",
    "TipDel_2",
    "Nac_1",
    "Nac_2",
    "MotCanDel_Vaz",
    "Mot_Canc",
    "Observ_Deli",
    "Alter_Del",
    "Del_Fat",
    "Qtde_Vaz",
    "Qtde<=Zero",
    "NExcl_Serv",
    "Mens1",
    "Mens2",
    "Servico",
    "Serv_Vaz",
    "Serv_Inv",
    "Filial_ni",
    "Filial_ncad",
    "Classe",
    "Classe_nexiste",
    "Ciclo",
    "Ciclo_nexiste",
    "Classe_Inv",
    "Ciclo_Inv",
    "Agrup_Vaz",
    "Delivery_Fat",
    "classe_erro",
    "SBUt_Vaz",
    "SBNU_Vaz",
    "OP_DEVE_AUTENTICADA",
    "Mot_Fecha",
    "Oper_Nao_Perm_CancFecha",
    "Del_Fechado",
    "Conf_fechamento",
    "Sim",
    "Não",
    "Serv_inf",
    "IdDel_Fechamento",
    "IdDel_CancFecham",
    "Veri_Cia",
    "Vali_Cia",
    "Veri_VooTrecho",
    "Vali_VooTrecho",
    "Veri_Delivey",
    "Atual_Dados",
    "Recal_Del",
    "Cal_Preco",
    "Veri_PlanVoo",
    "Veri_ServVoo",
    "Pesq_Serv",
    "Fech_Delivery",
    "Ver_Obs",
    "EVoo_valta",
    "Eser_Preco",
    "Evoo_Inter",
    "Eser_Prepr",
    "Eser_PreDa",
    "Eser_IndFi",
    "Eser_CAdRe",
    "Alm_Loc_Pr",
    "Eser_Holbx",
    "Numero_Maximo",
    "Delivery_Val",
    "Delivey_N_alt",
    "qt_dev=>0",
    "dtMov_dev",
    "Periodo_bloq",
    "Comp",
    "CONF_CANC_SERV",
    "CAN_DEV",
    "CAN_IT",
    "CANCEL_DEV_EXP_SAP_OK",
    // The module's own, after the design's.
    "Del_Ausente",
    "Fech_NInf",
    "Reab_NInf",
    "Fech_Inf",
    "Reab_Inf",
    "Hint_ServDel",
    "Campo_Outro",
    "Fechar_Pend",
    "Cancelar",
    "Conf_CanExpSAP",
    "Recal_Fim",
    "ObsArq_Grande",
    "ObsArq_NLido",
    "ObsArq_NLegivel",
    "ObsArq_RtfInv",
    "ObsArq_Limite",
    "ObsArq_NGravado",
    "ObsArq_SemTexto",
};

// Every main screen text that the screen design quotes, as quoted.
const Quoted kMainTexts[] = {
    {"Excl", "Confirma exclusão?"},
    {"Cia_Vaz", "Companhia deve ser informada."},
    {"Cia_Inv", "Companhia não cadastrada ou que não possui plano de vôo gerado para a data informada."},
    {"Voo_Vaz", "Vôo deve ser informado."},
    {"Voo_Inv", "Vôo não cadastrado."},
    {"SitDel_1", "Nf"},
    {"SitDel_2", "Ft"},
    {"SitDel_3", "Ca"},
    {"SitDel_4", "Fe"},
    {"SitSe_1", "Pe"},
    {"SitSe_2", "At"},
    {"SitSe_3", "Ca"},
    {"SitSe_4", "Tr"},
    {"Acre_Del", "Acréscimo de Delivery"},
    {"Desc_Del", "Desconto de Delivery"},
    {"Acre_Des", "Acréscimo de Desvalorização"},
    {"Desc_Des", "Desconto de Desvalorização"},
    {"Acre_Fix", "Acréscimo Cont. Fixo"},
    {"Desc_Fix", "Desconto Cont. Fixo"},
    {"Acre_Con", "Acréscimo Cont. Condicional"},
    {"Desc_Con", "Desconto Cont. Condicional"},
    {"Acre_Tot", "Total de Acréscimo"},
    {"Desc_Tot", "Total de Desconto"},
    {"Equip_Vaz", "Equipamento deve ser informado."},
    {"Equip_Inv", "Equipamento não cadastrado para a companhia informada."},
    {"Prefixo_Inv", "Prefixo não cadastrado para a companhia informada."},
    {"Conf_Cancel", "Confirma cancelamento do delivery."},
    {"Delivery", "Delivery"},
    {"AgrDeDe", "Agrupamento de Detalhe"},
    {"Data_Vaz", "Plano de vôo deve ser informado."},
    {"TipDel_1", "Delivery Nacional"},
    {"TipDel_2", "Delivery Internacional"},
    {"Nac_1", "Nac."},
    {"Nac_2", "Int."},
    {"MotCanDel_Vaz", "Motivo de cancelamento do delivery deve ser informado."},
    {"Mot_Canc", "Motivo do Cancelamento"},
    {"Observ_Deli", "Observação do Delivery"},
    {"Alter_Del", "Alteração não permitida."},
    {"Del_Fat", "O delivery está faturado e não poderá ser alterado."},
    {"Qtde_Vaz", "Quantidade deve ser informada."},
    {"Qtde<=Zero", "Quantidade deve ser maior que zero."},
    {"NExcl_Serv", "Exclusão não permitida! A delivery deve possuir no mínimo um serviço."},
    {"Mens1", "Recalculando delivery..."},
    {"Mens2", "Atualizando serviços do vôo..."},
    {"Servico", "Serviço"},
    {"Serv_Vaz", "Código do serviço deve ser informado."},
    {"Serv_Inv", "Serviço não cadastrado ou já existente neste delivey."},
    {"Filial_ni", "Filial deve ser informada."},
    {"Filial_ncad", "Filial não cadastrada."},
    {"Classe", "Classe"},
    {"Classe_nexiste", "Não há classe cadastrada para a filial ou a companhia informada."},
    {"Ciclo", "Ciclo"},
    {"Ciclo_nexiste", "Não há ciclo cadastrado para a filial ou a companhia informada."},
    {"Classe_Inv", "Classe não cadastrada."},
    {"Ciclo_Inv", "Ciclo não cadastrado."},
    {"Agrup_Vaz", "Agrupamento de classe deve ser informado."},
    {"Delivery_Fat", "A delivery está faturada e não poderá ser cancelada."},
    {"classe_erro", "Classe não cadastrada."},
    {"Mot_Fecha", "Motivo do Fechamento"},
    {"Oper_Nao_Perm_CancFecha", "Operador não tem permissão para cancelar o fechamento do delivery."},
    {"Del_Fechado", "O delivery está fechado e não poderá ser alterado."},
    {"Conf_fechamento", "Confirma fechamento do delivery?"},
    {"Sim", "Sim"},
    {"Não", "Não"},
    {"Serv_inf", "Não há serviço cadastrado."},
    {"IdDel_Fechamento", "Fechar Delivery"},
    {"IdDel_CancFecham", "Cancelar Fechamento da Deliver&y"},
    {"Veri_Cia", "Recebendo Dados Referente as Companinhas ..."},
    {"Vali_Cia", "Validando Companinha no Servidor ..."},
    {"Veri_VooTrecho", "Verificando Vôo/Trecho no servidor ..."},
    {"Vali_VooTrecho", "Validando Vôo/Trecho no servidor ..."},
    {"Veri_Delivey", "Verificando dados da Delivery ..."},
    {"Atual_Dados", "Atualizando no Servidor ..."},
    {"Recal_Del", "Recalculando valores da delivery ..."},
    {"Cal_Preco", "Calculando Preço ..."},
    {"Veri_PlanVoo", "Verificando Dados do Plano de Vôo ..."},
    {"Veri_ServVoo", "Verificando dados dos Serviços do Vôo ..."},
    {"Pesq_Serv", "Verificando Valores do Serviço ..."},
    {"Fech_Delivery", "Realizando o fechamento da delivery ..."},
    {"Ver_Obs", "Verificando Observação da delivery ..."},
    {"EVoo_valta",
     "Geração interrompida. Existe mais de uma tabela ativa no momento para a companhia '%s'. Verifique a "
     "validade das tabelas de preço existentes e tente novamente."},
    {"Eser_Preco",
     "Geração interrompida. O serviço '%s' possui dois preços vigentes para o dia. Verifique a vigência do "
     "serviço na tabela de preço e tente novamente."},
    {"Evoo_Inter",
     "Geração interrompida. Existe mais de um intervalo cadastrado para a quantidade de passageiros para a "
     "companhia '%s'. Verifique a tabela de preço proporcional e tente novamente.\r\n"},
    {"Eser_Prepr",
     "Geração interrompida. O serviço '%s' possui preço proporcional, mas não possui preço cadastrado para "
     "quantidade de passageiros. Verifique a tabela de preço proporcional e tente novamente."},
    {"Eser_PreDa",
     "Geração interrompida. O serviço '%s' não possui preço  cadastrado para esta data ou possui preço "
     "zero.\r\nVerifique se existe tabela de preço cadastrada para este serviço e se esta tabela se encontra "
     "vigente nesta data.\r\n"},
    {"Eser_IndFi",
     "Geração interrompida. O serviço nacional '%s' possui preço cadastrado apenas em dólar e näo há índce "
     "financeiro cadastrado para a data para fazer a conversão para Moeda Corrente. Verifique o cadastro de "
     "índice financeiro ou a tabela de preços e tente novamente."},
    {"Eser_CAdRe",
     "Geração interrompida. O serviço internacional '%s' possui preço cadastrado apenas na Moeda Corrente e "
     "näo há índce financeiro cadastrado para a data para fazer a conversão para dólar. Verifique o cadastro "
     "de índice financeiro ou a tabela de preços e tente novamente."},
    {"Alm_Loc_Pr", "Não há almoxarifado e localização de pista parametrizado."},
    {"Eser_Holbx", "Não há almoxarifado e localização de holding box parametrizado para o serviço '%s'."},
    {"Numero_Maximo",
     "Operação Bloqueada! A quantidade de serviços da delivery não pode exceder o número parametrizado."},
    {"Delivery_Val", "Operação Bloqueada! Existe Delivery valorizada emitida para essa delivery."},
    {"Delivey_N_alt", "Operação bloqueada! Delivery já faturada."},
    {"qt_dev=>0", "Quantidade deve ser igual ou maior que zero."},
    {"dtMov_dev", "Data de movimento deve ser informada."},
    {"Periodo_bloq", "Período bloqueado. Operação não permitida."},
    {"Comp",
     "Operação Bloqueada! Não é permitido alteração em delivery quando o parametro \"Calcula "
     "Proporcionalidade em Delivery Complementar\" estiver marcado."},
    {"CONF_CANC_SERV", "Confirma o cancelamento do serviço?"},
    {"CAN_DEV", "Cancelar Delivery"},
    {"CAN_IT", "Cancelar Item"},
    {"CANCEL_DEV_EXP_SAP_OK",
     "Cancelamento da exportação da delivery enviada para o SAP realizado com sucesso."},
};

// Written with the placeholders still in place, because Msg returns a text unfilled; filling them
// is the work of format, tested further down.
const Quoted kReportTexts[] = {
    {"Arq_Rel_Err",
     "O arquivo contendo a definição do relatório de código '%s' não foi encontrado no diretório '%s'."},
    {"NovoCaption", "Título do relatório"},
    {"NovoPrompt", "Informe o título do relatório:"},
    {"Deli_Deve", "Delivery deve ser informado."},
};

// Listed in the same order as the keys in the test of the dialog catalogues, though this table is
// used only for the texts.
const Quoted kOperatorTexts[] = {
    {"Oper_Deve", "Operador deve ser informado."},
    {"Oper_N_cad", "Operador não cadastrado ou sem permissão para realizar a operação."},
    {"Senha_deve", "Senha deve ser informada."},
    {"Sen_Inv", "Senha inválida."},
};

// Checks only the entries handed in, in one direction: a catalogue may hold more keys than the
// table without failing here. The tests on sizes and key order catch additions.
void expectTexts(const MessageCatalogue& catalogue, std::span<const Quoted> quoted) {
  // A missing key gives an empty text, which differs from every text in the tables, so it fails
  // like a wrong wording. The check goes on after a failure, and the key printed with it tells the
  // entries apart.
  for (const auto& q : quoted) EXPECT_EQ(catalogue.Msg(q.key), q.text) << q.key;
}

TEST(ModuleCatalogueTest, SizesOfTheThreeCatalogues) {
  // The main screen has 103 keys from the screen design and 18 of the module's own after them. A
  // new entry needs this number, the one in the next test and kMainKeys changed together.
  EXPECT_EQ(mainScreenCatalogue().size(), 121u);
  EXPECT_EQ(reportCatalogue().size(), 4u);
  EXPECT_EQ(operatorCatalogue().size(), 4u);
}

TEST(ModuleCatalogueTest, MainScreenKeysKeepTheDesignOrder) {
  // Checks the test's own list first and stops there if it is wrong, so that a slip in kMainKeys
  // is not mistaken for a change in the catalogue.
  ASSERT_EQ(kMainKeys.size(), 121u);
  // Compares length, order and exact letter case. Lookup ignores case, so this is where a change
  // in the spelling of a main screen key shows.
  EXPECT_THAT(mainScreenCatalogue().keys(), ElementsAreArray(kMainKeys));
}

TEST(ModuleCatalogueTest, MainScreenTextsAreExactlyAsQuoted) {
  // The table leaves out the module's own keys and three design keys without a quoted text. For
  // those, later tests ask only that a text is there.
  expectTexts(mainScreenCatalogue(), kMainTexts);
}

TEST(ModuleCatalogueTest, DialogCataloguesHoldTheirFourEntriesInOrder) {
  // The keys are compared as a sequence, so swapping two entries fails here even though lookup by
  // key would still work.
  EXPECT_THAT(reportCatalogue().keys(),
              ElementsAreArray({"Arq_Rel_Err", "NovoCaption", "NovoPrompt", "Deli_Deve"}));
  expectTexts(reportCatalogue(), kReportTexts);
  EXPECT_THAT(operatorCatalogue().keys(),
              ElementsAreArray({"Oper_Deve", "Oper_N_cad", "Senha_deve", "Sen_Inv"}));
  expectTexts(operatorCatalogue(), kOperatorTexts);
}

// Each catalogue is asked with a spelling other than the stored one, so a lookup that compares
// letters exactly would get empty texts here.
TEST(ModuleCatalogueTest, KeysResolveWhateverTheirLetterCase) {
  const MessageCatalogue& main = mainScreenCatalogue();
  for (const char* key : {"CONF_FECHAMENTO", "conf_fechamento", "Conf_Fechamento"})
    EXPECT_EQ(main.Msg(key), "Confirma fechamento do delivery?") << key;
  EXPECT_EQ(main.Msg("Filial_NI"), "Filial deve ser informada.");
  // The stored key is "Não". Folding only the letters A to Z would leave Ã and ã different and
  // miss it, so the comparison must also cover accented letters.
  EXPECT_EQ(main.Msg("NÃO"), "Não");
  // Here the stored key starts with a small letter and the request with a capital, the reverse of
  // most pairs above.
  EXPECT_EQ(main.Msg("Classe_erro"), "Classe não cadastrada.");
  EXPECT_EQ(main.Msg("eser_preco"), main.Msg("Eser_Preco"));
  EXPECT_EQ(operatorCatalogue().Msg("SEN_INV"), "Senha inválida.");
  EXPECT_EQ(reportCatalogue().Msg("deli_deve"), "Delivery deve ser informado.");
}

// The signs in these keys are neither operators nor separators for the lookup; they are compared
// like the other characters.
TEST(ModuleCatalogueTest, KeysWithComparisonCharactersAreOrdinaryKeys) {
  const MessageCatalogue& main = mainScreenCatalogue();
  EXPECT_EQ(main.Msg("Qtde<=Zero"), "Quantidade deve ser maior que zero.");
  EXPECT_EQ(main.Msg("QTDE<=ZERO"), "Quantidade deve ser maior que zero.");
  EXPECT_EQ(main.Msg("qt_dev=>0"), "Quantidade deve ser igual ou maior que zero.");
  // A key must match as a whole. "Qtde" is only the beginning of stored keys such as "Qtde_Vaz"
  // and "Qtde<=Zero", so it finds nothing.
  EXPECT_EQ(main.Msg("Qtde"), "");
  EXPECT_EQ(main.Msg("qt_dev"), "");
}

// Some keys are a fixed stem with a number added. Renaming such a key or changing its number
// breaks whoever builds it, without a compile error, so each stem is tried here.
TEST(ModuleCatalogueTest, KeysBuiltFromCodesAtRunTime) {
  const MessageCatalogue& main = mainScreenCatalogue();
  // The four two-letter texts of each stem, joined in the order of codes 1 to 4, so that a code
  // can be turned into a position.
  const std::string_view situations = "NfFtCaFe";
  const std::string_view serviceSituations = "PeAtCaTr";
  for (int code = 1; code <= 4; ++code) {
    const std::string c = std::to_string(code);
    // Codes start at 1 and texts are two letters wide: code 3 gives position 4, which is "Ca" in
    // both strings.
    const auto i = static_cast<std::size_t>(code - 1) * 2;
    EXPECT_EQ(main.Msg("SitDel_" + c), situations.substr(i, 2)) << c;
    EXPECT_EQ(main.Msg("SitSe_" + c), serviceSituations.substr(i, 2)) << c;
  }
  EXPECT_EQ(main.Msg("TipDel_1"), "Delivery Nacional");
  EXPECT_EQ(main.Msg("Nac_2"), "Int.");
  // A code outside the lists finds no entry.
  EXPECT_EQ(main.Msg("SitDel_5"), "");
  // The key that results when the code is an empty text. It too finds nothing and raises no error.
  EXPECT_EQ(main.Msg("SitSe_"), "");
  EXPECT_EQ(main.Msg("TipDel_3"), "");
}

TEST(ModuleCatalogueTest, TextsWithLineBreaksAndDoubledBlanks) {
  const MessageCatalogue& main = mainScreenCatalogue();
  const std::string& inter = main.Msg("Evoo_Inter");
  // Guards the subtraction below: on an empty text, size() - 2 would wrap round to a huge unsigned
  // number and substr would throw instead of reporting a plain failure.
  ASSERT_GE(inter.size(), 2u);
  EXPECT_EQ(inter.substr(inter.size() - 2), "\r\n");
  // The first line break found is also the one at the very end, so the text has no other.
  EXPECT_EQ(inter.find("\r\n"), inter.size() - 2);

  const std::string& preDa = main.Msg("Eser_PreDa");
  // Looks for the two blanks on their own first, so that a failure points to the lost blank and
  // not merely to a long text that differs somewhere.
  EXPECT_NE(preDa.find("preço  cadastrado"), std::string::npos);
  EXPECT_EQ(
      preDa,
      "Geração interrompida. O serviço '%s' não possui preço  cadastrado para esta data ou possui preço "
      "zero.\r\nVerifique se existe tabela de preço cadastrada para este serviço e se esta tabela se "
      "encontra vigente nesta data.\r\n");
  // The ampersand inside the word belongs to the stored text and comes back untouched; Msg does
  // not strip it.
  EXPECT_EQ(main.Msg("IdDel_CancFecham"), "Cancelar Fechamento da Deliver&y");
}

TEST(ModuleCatalogueTest, ServerErrorFamilyTakesOneParameterEach) {
  const MessageCatalogue& main = mainScreenCatalogue();
  struct Case {
    const char* key;
    int placeholders;
  };
  // Alm_Loc_Pr is the exception in the family: its text has no placeholder, while each of the
  // others takes exactly one.
  const Case cases[] = {{"EVoo_valta", 1}, {"Eser_Preco", 1}, {"Evoo_Inter", 1},
                        {"Eser_Prepr", 1}, {"Eser_PreDa", 1}, {"Eser_IndFi", 1},
                        {"Eser_CAdRe", 1}, {"Alm_Loc_Pr", 0}, {"Eser_Holbx", 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(std::string_view(c.key).size(), 10u) << c.key;  // the server's key field is 10 wide
    const std::string& text = main.Msg(c.key);
    int count = 0;
    // Each search starts two characters after the last hit, just past the "%s", so a placeholder
    // is counted once and the loop ends when none is left.
    for (std::size_t p = text.find("%s"); p != std::string::npos; p = text.find("%s", p + 2)) ++count;
    EXPECT_EQ(count, c.placeholders) << c.key;
  }
  EXPECT_EQ(
      main.format("EVoo_valta", "AB"),
      "Geração interrompida. Existe mais de uma tabela ativa no momento para a companhia 'AB'. Verifique a "
      "validade das tabelas de preço existentes e tente novamente.");
  EXPECT_EQ(main.format("Eser_Holbx", "CAFE01"),
            "Não há almoxarifado e localização de holding box parametrizado para o serviço 'CAFE01'.");
  // With two placeholders the arguments fill them from left to right: the report's code first,
  // then the directory.
  EXPECT_EQ(reportCatalogue().format("Arq_Rel_Err", "Dlv022", "/rel"),
            "O arquivo contendo a definição do relatório de código 'Dlv022' não foi encontrado no diretório "
            "'/rel'.");
}

// These three keys stand in kMainKeys but not in kMainTexts. Only the presence of a text is asked
// for, so its wording can change without touching the test.
TEST(ModuleCatalogueTest, KeysWithoutAQuotedTextStillHaveOne) {
  for (const char* key : {"SBUt_Vaz", "SBNU_Vaz", "OP_DEVE_AUTENTICADA"})
    EXPECT_FALSE(mainScreenCatalogue().Msg(key).empty()) << key;
}

// MessageCatalogue::fromLines takes entries written as key, bar, text, so a bar inside either part
// would leave open where the key ends.
TEST(ModuleCatalogueTest, NoKeyOrTextHoldsABar) {
  for (const MessageCatalogue* catalogue :
       {&mainScreenCatalogue(), &reportCatalogue(), &operatorCatalogue()}) {
    for (const auto& entry : catalogue->entries()) {
      EXPECT_EQ(entry.key.find('|'), std::string::npos) << entry.key;
      EXPECT_EQ(entry.text.find('|'), std::string::npos) << entry.key;
      // An empty text could not be told from an unknown key, for which Msg also answers with an
      // empty string.
      EXPECT_FALSE(entry.text.empty()) << entry.key;
    }
  }
}

}  // namespace
}  // namespace dlv::module
