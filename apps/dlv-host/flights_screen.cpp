/*
 * Builds a screen with a date filter and a read-only grid of flights, and fills it from the
 * server. load() asks for the branch's airlines, then for the legs of each airline on that day,
 * and replaces the rows in one step once all the answers are in. showLoaded() calls it only when
 * the grid is empty and a date is set. Components are looked up by name, so the names given in the
 * constructor must match those used in load() and showLoaded().
 */
#include "flights_screen.h"

#include "core/data_packet.h"
#include "forms/buttons.h"
#include "forms/containers.h"
#include "forms/data_set_component.h"
#include "forms/dispatcher.h"
#include "forms/edits.h"
#include "forms/grid.h"
#include "forms/keys.h"
#include "house/login.h"
#include "house/messages.h"

namespace dlv::host {

FlightsScreen::FlightsScreen(forms::Dialogs& dialogs, rpc::TNetConnection& server,
                             std::function<void(FlightsScreen&)> openDeliveries)
    : forms::Form(dialogs, "frmVooAtendidos"), server_(server) {
  setCaption("Vôos Atendidos");
  auto& header = add<forms::Panel>("panFiltro");
  add<forms::Label>("lblData", &header).setCaption("Data");
  add<forms::DateEdit>("depProxData", &header);
  auto& loadButton = add<forms::Button>("btnCarregar", &header);
  loadButton.setCaption("&Carregar");
  loadButton.setDefault(true);  // Enter in the date loads the day
  loadButton.onClick = [this](forms::Control&) { load(); };
  auto& open = add<forms::Button>("btnManutencao", &header);
  open.setCaption("&Manutenção de Delivery");
  // Shared by the button and the Enter key. It passes on the screen itself, not the chosen row, so
  // the grid's data set must stay on that row while openDeliveries runs.
  handOver_ = [this, openDeliveries] {
    auto& flights = get<forms::DataSetComponent>("cdsVooAtendidos").dataSet();
    if (!flights.active() || flights.isEmpty()) {
      house::MensErro(this->dialogs(), "Escolha um vôo.", true);
    }
    openDeliveries(*this);
  };
  open.onClick = [this](forms::Control&) { handOver_(); };

  auto& flights = make<forms::DataSetComponent>("cdsVooAtendidos", "cdsVooAtendidos").dataSet();
  for (const char* name : {"SGCIA", "NRVOO", "SGBASEORI", "SGBASEDES"})
    flights.addField({name, FieldType::String, 10});
  flights.open();
  source_.setDataSet(&flights);
  auto& grid = add<forms::DBGrid>("dbgVoos");
  grid.setDataSource(&source_);
  grid.options.editing = false;
  grid.options.rowSelect = true;
  grid.addColumn("SGCIA", "Cia");
  grid.addColumn("NRVOO", "Vôo");
  grid.addColumn("SGBASEORI", "Origem");
  grid.addColumn("SGBASEDES", "Destino");
  // Enter on a flight opens its deliveries, as the button does.
  grid.onKeyDown = [this](forms::Control&, int& key, forms::ShiftState shift) {
    if (key != forms::vk::Return || shift.ctrl || shift.alt || shift.shift) return;
    // Cleared before the hand-over, so the key is already used up even if handOver_() throws.
    key = 0;
    handOver_();
  };
}

void FlightsScreen::showLoaded() {
  show();
  // The date is filled: its flights are there at once, without a click on Carregar.
  auto& flights = get<forms::DataSetComponent>("cdsVooAtendidos").dataSet();
  // An empty date is left alone here because load() would answer it with an error message. A day
  // without flights leaves the set empty, so the next call asks the server again.
  if (flights.isEmpty() && get<forms::DateEdit>("depProxData").date())
    forms::Dispatcher(dialogs()).run([this] { load(); });
}

// Runs while source_ is still alive: the base destructor starts only after the members are gone,
// and the grid holds a pointer to source_.
FlightsScreen::~FlightsScreen() { releaseOwned(); }

void FlightsScreen::load() {
  auto& date = get<forms::DateEdit>("depProxData");
  const auto day = date.date();
  // The calls below dereference day, so they rely on this one not returning when the date is
  // empty.
  if (!day) house::MensErro(dialogs(), "Informe a data.", true);
  const std::string& branch = house::FiliProc();
  DataPacket rows;
  // The rows are filled by position, so the values pushed below must follow the field order of the
  // constructor: SGCIA, NRVOO, SGBASEORI, SGBASEDES.
  rows.fields = get<forms::DataSetComponent>("cdsVooAtendidos").dataSet().fieldDefs();
  const Variant airlines = house::CheckResultServ(
      dialogs(), server_.call("GetCompaninha", {Variant("TODASCIAS"), Variant(branch), Variant(*day)}));
  const DataPacket& cias = airlines.packetRef();
  for (std::size_t i = 0; i < cias.rows.size(); ++i) {
    const Variant legs = house::CheckResultServ(
        dialogs(),
        server_.call("GetVooTrecho", {Variant(branch), cias.value(i, "CDCIA"), Variant(*day), Variant("T")}));
    const DataPacket& trechos = legs.packetRef();
    for (std::size_t k = 0; k < trechos.rows.size(); ++k) {
      const std::string leg = trechos.value(k, "SGTRECHO").toText();
      // "GRU - REC" has the separator at 3: the origin is the first 3 characters, the destination
      // starts at 3 + 3 = 6. Without a separator the whole text becomes the origin and the
      // destination stays empty.
      const auto dash = leg.find(" - ");
      rows.rows.push_back({RowKind::Unchanged,
                           {cias.value(i, "SGCIA"), trechos.value(k, "NRVOO"), Variant(leg.substr(0, dash)),
                            Variant(dash == std::string::npos ? std::string() : leg.substr(dash + 3))},
                           {}});
    }
  }
  const bool none = rows.rows.empty();
  get<forms::DataSetComponent>("cdsVooAtendidos").dataSet().loadPacket(rows);
  if (none)
    dialogs().showMessage(forms::MessageKind::Information,
                          "Nenhum vôo atendido pela filial " + branch + " em " + date.text() + ".");
}

}  // namespace dlv::host
