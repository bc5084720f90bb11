/*
 * Holds the field lists of the data sets as constant tables and finds them by name. An array lists
 * a data set's fields in order, and kShapes ties that array to the data set's name through a span,
 * so looking up a shape copies nothing. The tables live in static storage, so the references,
 * pointers and spans handed out stay valid for the whole run. Text is copied when fieldDefs turns
 * a shape into declarations that own their names. Both searches run from the front and ignore
 * letter case, but a field that is not found gives null while an unknown data set throws.
 */
#include "contract/data_set_shapes.h"

#include <stdexcept>
#include <string>

#include "core/text_util.h"

namespace dlv::contract {
namespace {

// One-letter type names for the rows below. The unnamed namespace keeps them, and the tables, out
// of the way of other source files.
constexpr FieldType S = FieldType::String;
constexpr FieldType F = FieldType::Float;
constexpr FieldType D = FieldType::DateTime;
constexpr FieldType B = FieldType::Blob;

// ---- The flight header and the branch ------------------------------------------------------

constexpr FieldShape kParamComis[] = {
    {"IDINTDLVPCP", S, 1}, {"IDALTERDELIV", S, 1},   {"CDALMOXPISTA", S, 6},   {"CDLOCESTPIST", S, 6},
    {"DTBLOQDEL", D, 0},   {"CDGRUPOPALTDEL", S, 2}, {"IDCALCPROPDLCOM", S, 1}};
constexpr FieldShape kCompaninha[] = {{"CDCIA", S, 4}, {"SGCIA", S, 5}, {"NMCIA", S, 50}};
// A size belongs to its data set, not to the field's name alone: CDTRECHO holds 5 characters here
// and 4 in kDelivery. Look a size up through the shape in use rather than reuse one from another
// table.
constexpr FieldShape kVooTrecho[] = {
    {"CDCIA", S, 4}, {"NRVOO", S, 5}, {"CDTRECHO", S, 5}, {"SGTRECHO", S, 13}};
constexpr FieldShape kSeqNum[] = {{"IDUTSEQNUMRE", S, 1}};

// ---- Deliveries and their lines ------------------------------------------------------------

constexpr FieldShape kDelivery[] = {
    {"NUMERO", S, 40},     {"IDSITDEL", S, 1},   {"CDFILIAL", S, 4},     {"NRDELIVERY", F, 0},
    {"DTEMISDEL", D, 0},   {"VRDESCDEL", F, 0},  {"VRDESCDESV", F, 0},   {"VRDESCFIXO", F, 0},
    {"VRDESCCOND", F, 0},  {"VRTXAEROR", F, 0},  {"VRTXAEROD", F, 0},    {"CDLOCAFATCIA", S, 10},
    {"VRTOTDELIV", F, 0},  {"VRPETXAERO", F, 0}, {"IDTIPNACDEL", S, 1},  {"VRTOTDESC", F, 0},
    {"VRTXAERO", F, 0},    {"TXOBSDEL", B, 0},   {"DSDELIVERY", S, 44},  {"CDCIA", S, 4},
    {"NRVOO", S, 5},       {"CDTRECHO", S, 4},   {"DTHRPLAVOOPV", D, 0}, {"CDLOCALDELIV", S, 4},
    {"IDDELIEXPSAP", S, 1}};
// The order of the entries matters as well as their names, because fieldDefs hands them on in this
// order. Inserting one in the middle shifts the position of those after it.
constexpr FieldShape kServicoDel[] = {
    {"CDFILIAL", S, 4},     {"CDCIA", S, 4},         {"NRVOO", S, 5},        {"CDTRECHO", S, 4},
    {"NRITEMPLANSP", F, 0}, {"DTHRPLAVOOPV", D, 0},  {"CDAGRDEDE", S, 4},    {"SGAGRDEDE", S, 5},
    {"CDARVSERV", S, 20},   {"CDFILIALNF", S, 4},    {"NRLANCTONF", S, 10},  {"CDSERVICO", S, 10},
    {"DSSERVICO", S, 50},   {"SGUNIDADE", S, 10},    {"SGCLASSE", S, 5},     {"IDCICLO", S, 10},
    {"QTSERFATSP", F, 0},   {"QTSESBYUTSP", F, 0},   {"QTSESBYNUTSP", F, 0}, {"VRPRUDOLSESP", F, 0},
    {"VRPRURESESP", F, 0},  {"PRECOSBYUT", F, 0},    {"PRECOSBYNUT", F, 0},  {"VRTOTSERVR", F, 0},
    {"VRTOTSERVD", F, 0},   {"IDSITSERSP", S, 1},    {"VRALTXPORT", F, 0},   {"IDTIPSCBOSP", S, 1},
    {"QTSESOLICSP", F, 0},  {"QTSERVFIXSP", F, 0},   {"QTATUAPRODSP", F, 0}, {"NRDELIVERY", F, 0},
    {"VRPESOSESP", F, 0},   {"IDTIPMANUALSP", S, 1}, {"CDAGRDECO", S, 4},    {"IDSEREXTSP", S, 1},
    {"IDSTKDTSP", S, 1},    {"CDUSRRESPSP", S, 12},  {"QTANTAPRODSP", F, 0}, {"QTSESBYPRSP", F, 0},
    {"QTCORTSERVSP", F, 0}, {"DTHRINCSESP", D, 0},   {"QTREALPROD", F, 0},   {"VRPRUSBYSP", F, 0},
    {"CDCLASSE", S, 4},     {"CDCICLO", S, 4},       {"IDTPPRECO", S, 1}};
constexpr FieldShape kPlanoVoo[] = {{"CDFILIAL", S, 4}, {"CDCIA", S, 4},        {"NRVOO", S, 5},
                                    {"CDTRECHO", S, 4}, {"DTHRPLAVOOPV", D, 0}, {"DTHRABASTPV", D, 0},
                                    {"CDEQUIP", S, 4},  {"SGPREFIXO", S, 10},   {"SGEQUIP", S, 10}};
constexpr FieldShape kServPlano[] = {{"NUMERO", S, 40},    {"IDSITSERSP", S, 1}, {"CDSERVICO", S, 10},
                                     {"DSSERVICO", S, 50}, {"NRDELIVERY", F, 0}, {"NRNOTAFISC", S, 10},
                                     {"CDARVSERV", S, 20}};
constexpr FieldShape kIdSitDel[] = {{"IDSITDEL", S, 1}, {"NRDELIVERYFA", F, 0}};
// NUMERO is declared with 14 characters here, while kDelivery and kServPlano give it 40.
constexpr FieldShape kDeliveryRel[] = {{"NRDELIVERY", F, 0}, {"DTHRPLAVOOPV", D, 0}, {"CDCIA", S, 4},
                                       {"NRVOO", S, 5},      {"CDTRECHO", S, 4},     {"CDFILIAL", S, 4},
                                       {"NUMERO", S, 14}};

// ---- Look-ups of the editing steps ---------------------------------------------------------

constexpr FieldShape kGOCanExpDelSAP[] = {{"CDGROPCANDELEXPSAP", S, 2}};
constexpr FieldShape kPesqObsDel[] = {{"NRDELIVERY", F, 0}, {"TXOBSDEL", B, 0}, {"DTEMISDEL", D, 0},
                                      {"SGCIA", S, 5},      {"NRVOO", S, 5},    {"SGTRECHO", S, 13}};
constexpr FieldShape kPesqObsDel2[] = {{"TXOBSDEL", B, 0}};
constexpr FieldShape kPesqServico[] = {{"CDARVSERV", S, 20}, {"CDSERVICO", S, 10}, {"DSSERVICO", S, 50},
                                       {"SGUNIDADE", S, 10}, {"IDSERVICO", S, 1},  {"IDSERVESP", S, 1},
                                       {"VRPESOSE", F, 0},   {"IDFATSE", S, 1},    {"IDTIPMANUAL", S, 1},
                                       {"SGCLASSE", S, 5},   {"IDCICLO", S, 10},   {"CDCLASSE", S, 4}};
constexpr FieldShape kCalcPreco[] = {{"VRPRURESESP", F, 0}, {"VRPRUDOLSESP", F, 0}, {"VRPRUSBYSP", F, 0}};
constexpr FieldShape kGerCodigo[] = {{"NRITEMPLANSP", F, 0}};
constexpr FieldShape kTipoEmissaoDel[] = {{"CDLOCALDELIV", S, 10}, {"NRMAXSERVDEL", F, 0}};
constexpr FieldShape kGrOperFecha[] = {{"CDOPERADOR", S, 12}, {"NMOPERADOR", S, 40}};
// The refusals of a line save: the refusal's kind and what it names.
constexpr FieldShape kErroServ[] = {{"CDERRO", S, 10}, {"CDOBJETO", S, 1000}};

// The name under which an array is found. The span takes its length from the array, so a field
// added above needs no change here, but a new array stays out of reach until it has a row of its
// own. Names must differ by more than letter case, since the search stops at the first match.
constexpr DataSetShape kShapes[] = {{"cdsParamComis", kParamComis},
                                    {"cdsCompaninha", kCompaninha},
                                    {"cdsVooTrecho", kVooTrecho},
                                    {"cdsSeqNum", kSeqNum},
                                    {"cdsDelivery", kDelivery},
                                    {"cdsServicoDel", kServicoDel},
                                    {"cdsPlanoVoo", kPlanoVoo},
                                    {"cdsServPlano", kServPlano},
                                    {"cdsIdSitDel", kIdSitDel},
                                    {"cdsDeliveryRel", kDeliveryRel},
                                    {"cdsGOCanExpDelSAP", kGOCanExpDelSAP},
                                    {"cdsPesqObsDel", kPesqObsDel},
                                    {"cdsPesqObsDel2", kPesqObsDel2},
                                    {"cdsPesqServico", kPesqServico},
                                    {"cdsCalcPreco", kCalcPreco},
                                    {"cdsGerCodigo", kGerCodigo},
                                    {"cdsTipoEmissaoDel", kTipoEmissaoDel},
                                    {"cdsGrOperFecha", kGrOperFecha},
                                    {"cdsErroServ", kErroServ}};

}  // namespace

// The pointer leads into the static table, so the caller must not free it and may keep it. On
// cdsDelivery, find("nrvoo") gives the NRVOO entry, a String of 5 characters.
const FieldShape* DataSetShape::find(std::string_view field) const {
  for (const FieldShape& f : fields)
    if (equalsIgnoreCase(f.name, field)) return &f;
  return nullptr;
}

// The span covers kShapes itself, in table order; no copy is made.
std::span<const DataSetShape> dataSetShapes() { return kShapes; }

// Returns a reference to the table's own row. A missing name is an error here, unlike in
// DataSetShape::find, so callers need no null check.
const DataSetShape& dataSetShape(std::string_view dataSet) {
  for (const DataSetShape& shape : kShapes)
    if (equalsIgnoreCase(shape.name, dataSet)) return shape;
  // The name is copied into a std::string because a string_view cannot be joined to a literal with
  // +.
  throw std::out_of_range("no data set shape is declared for " + std::string(dataSet));
}

// Copies the names into strings, so the result does not depend on the shape afterwards. Position i
// of the result is position i of the shape, and an empty shape gives an empty list.
std::vector<FieldDef> fieldDefs(const DataSetShape& shape) {
  std::vector<FieldDef> defs;
  defs.reserve(shape.fields.size());
  for (const FieldShape& f : shape.fields)
    defs.push_back(FieldDef{std::string(f.name), f.type, f.size, false, {}});
  return defs;
}

}  // namespace dlv::contract
