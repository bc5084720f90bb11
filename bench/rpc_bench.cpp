// Round trips over loopback: a bare frame echo, a minimal call through the whole protocol, and a
// call answering a 20-row delivery packet (25 fields). The goal checked by the team: the delivery
// call within 3x the bare echo. The servers' threads sleep at once after an answer, as the bare
// echo's does; the delivery call is also measured on a server whose threads look for the next
// request for 200 µs first (BM_GetDelivery20RowsSpin), back to back and with the client pausing
// 1 ms after each answer as a screen does between its calls (...Paced). Each reports
// server_us_per_call, the CPU time of every thread but the benchmark's own per call: what the
// server spent, spinning included. The ratios are printed after the runs (of the medians, with
// --benchmark_repetitions).
#include <benchmark/benchmark.h>

#include "frame_echo_server.h"
#include "ratio_reporter.h"

#include <time.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>
#include "rpc/asio_include.h"

#include <spdlog/spdlog.h>
#include "core/data_packet.h"
#include "rpc/dispatcher.h"
#include "rpc/framing.h"
#include "rpc/net_connection.h"
#include "rpc/server.h"
#include "rpc/session.h"
#include "rpc/transport.h"

namespace {

using namespace dlv;
using namespace dlv::rpc;

// Builds the same packet for the same `rows` each time, as all values are computed from the row
// and field index. The names, the type choice and the loops over 25 fields are tied together by
// position.
DataPacket deliveries(int rows) {
  static const char* const names[] = {
      "CDFILIAL",   "NRDELIVERY",   "SGCIA",       "NRVOO",        "CDTRECHO",
      "DTPLANVOO",  "DTEMISDEL",    "IDSITDEL",    "IDTIPNACDEL",  "VRDESCDEL",
      "VRACRESDEL", "VRTOTDEL",     "VRTOTDOLDEL", "CDLOCALDELIV", "CDLOCAFATCIA",
      "TXOBSDEL",   "NRDELIVERYFA", "DTHRALTDEL",  "CDOPERADOR",   "VRDESCCOND",
      "QTSERVDEL",  "IDEXPSAP",     "DTMOVDEL",    "CDEQUIP",      "NRPREFIXO"};
  DataPacket p;
  for (int f = 0; f < 25; ++f) {
    FieldDef def;
    def.name = names[f];
    // Picks the type by position in `names`: 9 to 12 and 19 are Float, 5, 6, 17 and 22 DateTime, 1
    // and 20 Integer, the rest String. Inserting a name means shifting these indexes and the 15
    // used for the long text.
    def.type = (f >= 9 && f <= 12) || f == 19           ? FieldType::Float
               : f == 5 || f == 6 || f == 17 || f == 22 ? FieldType::DateTime
               : f == 1 || f == 20                      ? FieldType::Integer
                                                        : FieldType::String;
    def.size = def.type == FieldType::String ? (f == 15 ? 2000 : 10) : 0;
    def.origin = std::string("DELIVERY.") + names[f];
    p.fields.push_back(def);
  }
  for (int r = 0; r < rows; ++r) {
    PacketRow row;
    for (int f = 0; f < 25; ++f) {
      switch (p.fields[static_cast<std::size_t>(f)].type) {
        case FieldType::Float:
          // Steps of a quarter are exact in binary, so these doubles have short decimal forms: row
          // 2, field 9 gives 1234.5 + 2 + 2.25 = 1238.75.
          row.values.emplace_back(1234.5 + r + f * 0.25);
          break;
        case FieldType::DateTime:
          row.values.emplace_back(DateTime::fromParts(2026, 12, 1 + r % 28, 10, 30));
          break;
        case FieldType::Integer:
          row.values.emplace_back(std::int64_t{100000 + r});
          break;
        default:
          row.values.emplace_back(f == 15 ? std::string("Observação do delivery ") + std::to_string(r)
                                          : std::string("V") + std::to_string(r % 10));
      }
    }
    p.rows.push_back(std::move(row));
  }
  return p;
}

struct Fixture {
  std::shared_ptr<Dispatcher> dispatcher;
  std::unique_ptr<Server> server;
  std::unique_ptr<Server> serverSpin;  // threads look for the next request for 200 µs after an answer
  Variant packet = Variant(deliveries(20));

  Fixture() {
    auto auth = std::make_shared<InMemoryAuthenticator>();
    auth->add("C", "secret");
    dispatcher = std::make_shared<Dispatcher>(std::make_shared<SessionManager>(auth));
    const Variant shared = packet;
    dispatcher->object("Dlv25200.rdmManuDelivery")
        .add("Echo", {ArgKind::Any}, [](CallContext&, const std::vector<Variant>& args) { return args[0]; })
        .add("GetDelivery", {ArgKind::Text, ArgKind::Text, ArgKind::Text, ArgKind::Text, ArgKind::Date},
             [shared](CallContext&, const std::vector<Variant>&) { return shared; });
    server = std::make_unique<Server>(dispatcher, ServerOptions{});
    server->start();
    ServerOptions spin;
    spin.answerSpin = std::chrono::microseconds(200);
    serverSpin = std::make_unique<Server>(dispatcher, spin);
    serverSpin->start();
  }
  std::unique_ptr<TNetConnection> connection(bool spin = false) {
    auto net = std::make_unique<TNetConnection>("Dlv25200.rdmManuDelivery");
    net->setHost("127.0.0.1");
    net->setPort((spin ? serverSpin : server)->port());
    net->connect();
    net->login("C", "secret");
    return net;
  }
};

// Started at the first use, so a run of the bare echo alone does not start the server.
Fixture& fixture() {
  static Fixture f;
  return f;
}

// The echo server is declared before the transport and so outlives it. No session, dispatcher or
// packet is involved, which makes this the base of the first ratio.
void BM_BareFrameEcho(benchmark::State& state) {
  bench::FrameEchoServer echo;
  TcpTransport transport("127.0.0.1", echo.port());
  transport.open();
  const std::string request = R"({"id":1,"result":"x"})";
  for (auto _ : state) benchmark::DoNotOptimize(transport.roundTrip(request));
  transport.close();
}
BENCHMARK(BM_BareFrameEcho)->Unit(benchmark::kMicrosecond);

void BM_CallEcho(benchmark::State& state) {
  auto net = fixture().connection();
  for (auto _ : state) benchmark::DoNotOptimize(net->call("Echo", {"x"}));
}
BENCHMARK(BM_CallEcho)->Unit(benchmark::kMicrosecond);

double cpuSeconds(clockid_t clock) {
  timespec t{};
  ::clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// CPU time of the process but this thread: the server's threads (the other servers' are idle).
double othersCpuSeconds() {
  return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
}

void getDelivery20Rows(benchmark::State& state, bool spin, std::chrono::microseconds pause) {
  auto net = fixture().connection(spin);
  const std::vector<Variant> args{"01", "AB", "1234", "01", DateTime::fromParts(2026, 12, 18)};
  const double cpuBefore = othersCpuSeconds();
  for (auto _ : state) {
    Variant result = net->call("GetDelivery", args);
    if (result.kind() != VariantKind::Packet || result.packetRef().rows.size() != 20) {
      state.SkipWithError("GetDelivery answered something else than 20 rows");
      break;
    }
    benchmark::DoNotOptimize(result);
    if (pause.count() > 0) std::this_thread::sleep_for(pause);
  }
  state.counters["server_us_per_call"] =
      benchmark::Counter((othersCpuSeconds() - cpuBefore) * 1e6 / static_cast<double>(state.iterations()));
}
void BM_GetDelivery20Rows(benchmark::State& state) { getDelivery20Rows(state, false, {}); }
BENCHMARK(BM_GetDelivery20Rows)->Unit(benchmark::kMicrosecond);
void BM_GetDelivery20RowsSpin(benchmark::State& state) { getDelivery20Rows(state, true, {}); }
BENCHMARK(BM_GetDelivery20RowsSpin)->Unit(benchmark::kMicrosecond);
void BM_GetDelivery20RowsPaced(benchmark::State& state) {
  getDelivery20Rows(state, false, std::chrono::milliseconds(1));
}
BENCHMARK(BM_GetDelivery20RowsPaced)->Unit(benchmark::kMicrosecond);
void BM_GetDelivery20RowsPacedSpin(benchmark::State& state) {
  getDelivery20Rows(state, true, std::chrono::milliseconds(1));
}
BENCHMARK(BM_GetDelivery20RowsPacedSpin)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return dlv::bench::runWithRatios(argc, argv, [](const dlv::bench::RatioReporter& r) {
    r.printRatio("GetDelivery (20 rows) / bare frame echo", "BM_GetDelivery20Rows", "BM_BareFrameEcho",
                 "within 3x");
    r.printRatio("GetDelivery (20 rows), answer spin / bare frame echo", "BM_GetDelivery20RowsSpin",
                 "BM_BareFrameEcho");
    r.printRatio("GetDelivery (20 rows): no answer spin / answer spin", "BM_GetDelivery20Rows",
                 "BM_GetDelivery20RowsSpin");
    r.printRatio("GetDelivery (20 rows), 1 ms apart: no answer spin / answer spin",
                 "BM_GetDelivery20RowsPaced", "BM_GetDelivery20RowsPacedSpin");
    r.printRatio("GetDelivery (20 rows) / minimal call", "BM_GetDelivery20Rows", "BM_CallEcho");
  });
}
