// The delivery server over loopback, on its own temporary SQLite database with the demo data:
//   BM_BareFrameEcho     a frame sent back by a bare echo server on the same framing (the floor of
//                        any round trip);
//   BM_EchoCall          a call of a method that returns its argument, through the real server's
//                        framing, sessions and dispatcher;
//   BM_GetDelivery20     GetDelivery of a leg holding 20 deliveries (the goal: within 3x the bare
//                        frame echo);
//   BM_EchoCallSpin, BM_GetDelivery20Spin  the same on a second server whose threads look for
//                        the next request for 200 µs after an answer (answerSpin; the first
//                        server's threads, as the bare echo's, sleep at once);
//   BM_GetServicoDel500  GetServicoDel of a delivery of 500 lines, in rows per second;
//   BM_SetServicoDelOneLine  one changed line saved as the screen saves it (SetServicoDel, whose
//                        answer holds the leg's 20 deliveries and the delivery's lines) and the
//                        screen's reload of the lines (GetServicoDel) (the goal: within 5x
//                        GetDelivery20);
//   BM_RecalcDelivery100 RecalcDelivery of a delivery of 100 lines (the goal: within 30x
//                        GetDelivery20);
// and the shares of the GetDelivery round trip: in process through the client connection, the
// server's (request text to answer text through the dispatcher) and the client's reading of the
// answer. The ratios are printed after the runs (of the medians, with --benchmark_repetitions).
#include <benchmark/benchmark.h>

#include <spdlog/spdlog.h>
#include <unistd.h>
#include "frame_echo_server.h"
#include "ratio_reporter.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "core/data_packet.h"
#include "db/connection.h"
#include "rpc/dispatcher.h"
#include "rpc/messages.h"
#include "rpc/net_connection.h"
#include "rpc/server.h"
#include "rpc/session.h"
#include "rpc/transport.h"
#include "server/authorization.h"
#include "server/database.h"
#include "server/delivery_server.h"
#include "server/demo/demo_data.h"
#include "server/demo/demo_server.h"
#include "server/schema/schema.h"
#include "server/servers.h"

namespace {

using namespace dlv;

const DateTime kDay = DateTime::fromParts(2026, 12, 18);

// Copies the rows `where` selects from `table`, each with `changes` applied to its columns.
void copyRows(db::Connection& c, const std::string& table, const std::string& where, const db::Params& key,
              const std::map<std::string, Variant>& changes) {
  const DataPacket rows = c.query("SELECT * FROM " + table + " WHERE " + where, key);
  for (const PacketRow& row : rows.rows) {
    std::string columns;
    std::string values;
    db::Params params;
    for (std::size_t f = 0; f < rows.fields.size(); ++f) {
      const std::string& name = rows.fields[f].name;
      columns += (f ? ", " : "") + name;
      values += (f ? ", :" : ":") + name;
      const auto changed = changes.find(name);
      params.set(name, changed != changes.end() ? changed->second : row.values[f]);
    }
    c.execute("INSERT INTO " + table + " (" + columns + ") VALUES (" + values + ")", params);
  }
}

// Leg 0001/0001/01001/T1 gets 15 more deliveries (20 in all); delivery 200 of leg 01002/T2 gets
// 500 lines; delivery 5 of leg 01001/T1 grows from one line to 100.
void addBenchData(db::Connection& c) {
  db::Transaction transaction(c);
  for (int n = 100; n < 115; ++n) {
    copyRows(c, "DELIVERY", "CDFILIAL = '0001' AND NRDELIVERY = 1", {},
             {{"NRDELIVERY", n}, {"NUMERO", "0001-" + std::to_string(n)}});
  }
  copyRows(c, "DELIVERY", "CDFILIAL = '0001' AND NRDELIVERY = 7", {}, {{"NRDELIVERY", 200}});
  for (int i = 0; i < 500; ++i) {
    copyRows(c, "SERVPLANO", "CDFILIAL = '0001' AND NRDELIVERY = 7", {},
             {{"NRDELIVERY", 200}, {"NRITEMPLANSP", 1000 + i}});
  }
  for (int i = 0; i < 99; ++i) {
    copyRows(c, "SERVPLANO", "CDFILIAL = '0001' AND NRDELIVERY = 5 AND NRITEMPLANSP < 2000", {},
             {{"NRITEMPLANSP", 2000 + i}});
  }
  transaction.commit();
}

struct Bench {
  std::string path;
  std::shared_ptr<server::Database> database;
  std::shared_ptr<rpc::Dispatcher> dispatcher;
  std::unique_ptr<rpc::Server> tcp;
  std::unique_ptr<rpc::TNetConnection> net;
  std::unique_ptr<rpc::TNetConnection> echo;
  std::unique_ptr<rpc::Server> tcpSpin;
  std::unique_ptr<rpc::TNetConnection> netSpin;
  std::unique_ptr<rpc::TNetConnection> echoSpin;

  Bench() {
    // DLV_BENCH_DB_DIR puts the database elsewhere (a memory file system takes the disk's
    // synchronous commit out of the writes' figures).
    const char* folder = std::getenv("DLV_BENCH_DB_DIR");
    path = ((folder != nullptr ? std::filesystem::path(folder) : std::filesystem::temp_directory_path()) /
            ("dlv_server_bench_" + std::to_string(::getpid()) + ".sqlite"))
               .string();
    database = server::Database::open(path);
    server::loadDemoDatabase(*database, kDay);
    database->run([](db::Connection& c) { addBenchData(c); });
    dispatcher = server::startDemoServer(database).dispatcher;
    dispatcher->object("Bench.Echo").add("Echo", [](rpc::CallContext&, const std::vector<Variant>& args) {
      return args.empty() ? Variant() : args[0];
    });
    tcp = std::make_unique<rpc::Server>(dispatcher, rpc::ServerOptions{});
    tcp->start();
    std::tie(net, echo) = connect(*tcp);
    rpc::ServerOptions spin;
    spin.answerSpin = std::chrono::microseconds(200);
    tcpSpin = std::make_unique<rpc::Server>(dispatcher, spin);
    tcpSpin->start();
    std::tie(netSpin, echoSpin) = connect(*tcpSpin);
  }
  // A logged-in connection to the delivery server and one sharing its session to the echo.
  static std::pair<std::unique_ptr<rpc::TNetConnection>, std::unique_ptr<rpc::TNetConnection>> connect(
      const rpc::Server& server) {
    auto delivery = std::make_unique<rpc::TNetConnection>(server::kDeliveryServerName);
    delivery->setHost("127.0.0.1");
    delivery->setPort(server.port());
    delivery->connect();
    delivery->login("ADMIN", "admin123");
    auto echoing = std::make_unique<rpc::TNetConnection>("Bench.Echo");
    echoing->setSession(*delivery);
    echoing->connect();
    return {std::move(delivery), std::move(echoing)};
  }
  ~Bench() {
    echoSpin.reset();
    netSpin.reset();
    tcpSpin->stop();
    echo.reset();
    net.reset();
    tcp->stop();
    database.reset();
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
  }
};

Bench& bench() {
  static Bench b;
  return b;
}

void BM_BareFrameEcho(benchmark::State& state) {
  bench::FrameEchoServer echo;
  rpc::TcpTransport transport("127.0.0.1", echo.port());
  transport.open();
  const std::string request = R"({"id":1,"result":"x"})";
  for (auto _ : state) benchmark::DoNotOptimize(transport.roundTrip(request));
  transport.close();
}
BENCHMARK(BM_BareFrameEcho)->Unit(benchmark::kMicrosecond);

void echoCalls(benchmark::State& state, rpc::TNetConnection& echo) {
  for (auto _ : state) benchmark::DoNotOptimize(echo.call("Echo", {"0001"}));
}
void BM_EchoCall(benchmark::State& state) { echoCalls(state, *bench().echo); }
BENCHMARK(BM_EchoCall)->Unit(benchmark::kMicrosecond);
void BM_EchoCallSpin(benchmark::State& state) { echoCalls(state, *bench().echoSpin); }
BENCHMARK(BM_EchoCallSpin)->Unit(benchmark::kMicrosecond);

void getDelivery20(benchmark::State& state, rpc::TNetConnection& net) {
  const std::vector<Variant> args{"0001", "0001", "1001", "T1", Variant(kDay)};
  const Variant first = net.call("GetDelivery", args);
  if (first.packetRef().rows.size() != 20) state.SkipWithError("the leg does not hold 20 deliveries");
  for (auto _ : state) benchmark::DoNotOptimize(net.call("GetDelivery", args));
}
void BM_GetDelivery20(benchmark::State& state) { getDelivery20(state, *bench().net); }
BENCHMARK(BM_GetDelivery20)->Unit(benchmark::kMicrosecond);
void BM_GetDelivery20Spin(benchmark::State& state) { getDelivery20(state, *bench().netSpin); }
BENCHMARK(BM_GetDelivery20Spin)->Unit(benchmark::kMicrosecond);

void BM_GetServicoDel500(benchmark::State& state) {
  Bench& b = bench();
  const std::vector<Variant> args{"0001", "200", "0001", "1002", "T2", Variant(kDay)};
  const Variant first = b.net->call("GetServicoDel", args);
  const std::size_t rows = first.arrayRef().at(0).packetRef().rows.size();
  if (rows != 500) state.SkipWithError("the delivery does not hold 500 lines");
  for (auto _ : state) benchmark::DoNotOptimize(b.net->call("GetServicoDel", args));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(rows));
}
BENCHMARK(BM_GetServicoDel500)->Unit(benchmark::kMillisecond);

DataPacket linesOfDelivery1(Bench& b) {
  return b.net->call("GetServicoDel", {"0001", "1", "0001", "1001", "T1", Variant(kDay)})
      .arrayRef()
      .at(0)
      .packetRef();
}

// One line of delivery 1 changed (its quantity), saved and reloaded as the screen does after a post.
void BM_SetServicoDelOneLine(benchmark::State& state) {
  Bench& b = bench();
  DataPacket loaded = linesOfDelivery1(b);
  std::size_t row = loaded.rows.size();
  for (std::size_t r = 0; r < loaded.rows.size(); ++r) {
    if (loaded.value(r, "CDARVSERV").toText() == "101002") row = r;
  }
  if (row == loaded.rows.size()) {
    state.SkipWithError("delivery 1 has no line of service 101002");
    return;
  }
  const std::size_t quantity = static_cast<std::size_t>(loaded.fieldIndex("QTATUAPRODSP"));
  const std::size_t billed = static_cast<std::size_t>(loaded.fieldIndex("QTSERFATSP"));
  double count = 100;
  for (auto _ : state) {
    DataPacket changes;
    changes.fields = loaded.fields;
    PacketRow change{RowKind::Updated, loaded.rows[row].values, loaded.rows[row].values};
    count = count >= 200 ? 100 : count + 1;
    change.values[quantity] = Variant(count);
    change.values[billed] = Variant(count);
    changes.rows.push_back(std::move(change));
    const Variant answer = b.net->call("SetServicoDel", {Variant(changes), "0001", Variant(std::int64_t{1}),
                                                         "FAT0001", "0001", "1001", "T1", Variant(kDay)});
    if (!answer.arrayRef().at(0).packetRef().rows.empty()) {
      state.SkipWithError("SetServicoDel refused the change");
      break;
    }
    loaded = linesOfDelivery1(b);
  }
}
BENCHMARK(BM_SetServicoDelOneLine)->Unit(benchmark::kMicrosecond);

void BM_RecalcDelivery100(benchmark::State& state) {
  Bench& b = bench();
  const std::vector<Variant> args{"0001", Variant(std::int64_t{5}), "", "", "", Variant(0), "", "FAT0001"};
  const std::size_t lines = b.net->call("GetServicoDel", {"0001", "5", "0001", "1001", "T1", Variant(kDay)})
                                .arrayRef()
                                .at(0)
                                .packetRef()
                                .rows.size();
  if (lines != 100) state.SkipWithError("delivery 5 does not hold 100 lines");
  for (auto _ : state) {
    const Variant answer = b.net->call("RecalcDelivery", args);
    if (!answer.packetRef().rows.empty()) {
      state.SkipWithError("RecalcDelivery refused");
      break;
    }
  }
}
BENCHMARK(BM_RecalcDelivery100)->Unit(benchmark::kMillisecond);

// The same call handed straight to the dispatcher: the server's own share of the round trip.
void BM_GetDelivery20InProcess(benchmark::State& state) {
  Bench& b = bench();
  auto net = std::make_unique<rpc::TNetConnection>(server::kDeliveryServerName);
  net->setTransportFactory(rpc::inProcessTransportFactory(b.dispatcher));
  net->connect();
  net->login("ADMIN", "admin123");
  const std::vector<Variant> args{"0001", "0001", "1001", "T1", Variant(kDay)};
  for (auto _ : state) benchmark::DoNotOptimize(net->call("GetDelivery", args));
}
BENCHMARK(BM_GetDelivery20InProcess)->Unit(benchmark::kMicrosecond);

// A GetDelivery request of the 20-delivery leg as a client writes it, on a connection of its own
// that is logged in, and the answer the server gives it.
struct RecordedCall {
  rpc::ConnectionId connection = 0;
  std::string request;
  std::string answer;
};

RecordedCall& recordedGetDelivery() {
  static RecordedCall recorded = [] {
    Bench& b = bench();
    RecordedCall r;
    r.connection = b.dispatcher->openConnection();
    const std::string login =
        b.dispatcher->handleText(rpc::makeLoginText(1, "ADMIN", "admin123"), r.connection);
    const rpc::Answer answer = rpc::parseAnswer(login);
    if (answer.error) throw std::runtime_error("bench login refused: " + *answer.error);
    const std::string token = answer.result.at("session").get<std::string>();
    r.request = rpc::makeCallText(2, server::kDeliveryServerName, "GetDelivery", token,
                                  {"0001", "0001", "1001", "T1", Variant(kDay)});
    r.answer = b.dispatcher->handleText(r.request, r.connection);
    return r;
  }();
  return recorded;
}

// The server's share: the request text read, the method run, the answer written.
void BM_GetDelivery20ServerShare(benchmark::State& state) {
  Bench& b = bench();
  const RecordedCall& r = recordedGetDelivery();
  for (auto _ : state) benchmark::DoNotOptimize(b.dispatcher->handleText(r.request, r.connection));
}
BENCHMARK(BM_GetDelivery20ServerShare)->Unit(benchmark::kMicrosecond);

// The client's share: the answer text read into its packet.
void BM_GetDelivery20ClientShare(benchmark::State& state) {
  const std::string& answer = recordedGetDelivery().answer;
  for (auto _ : state) benchmark::DoNotOptimize(rpc::parseCallAnswer(answer));
  state.counters["answer_bytes"] = static_cast<double>(answer.size());
}
BENCHMARK(BM_GetDelivery20ClientShare)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return dlv::bench::runWithRatios(argc, argv, [](const dlv::bench::RatioReporter& r) {
    r.printRatio("GetDelivery (20 deliveries) / bare frame echo", "BM_GetDelivery20", "BM_BareFrameEcho",
                 "within 3x");
    r.printRatio("GetDelivery (20 deliveries) / echo call", "BM_GetDelivery20", "BM_EchoCall");
    r.printRatio("GetDelivery (20 deliveries), answer spin / bare frame echo", "BM_GetDelivery20Spin",
                 "BM_BareFrameEcho");
    r.printRatio("GetDelivery (20 deliveries): no answer spin / answer spin", "BM_GetDelivery20",
                 "BM_GetDelivery20Spin");
    r.printRatio("one line saved and reloaded / GetDelivery (20 deliveries)", "BM_SetServicoDelOneLine",
                 "BM_GetDelivery20", "within 5x");
    r.printRatio("recalculation of 100 lines / GetDelivery (20 deliveries)", "BM_RecalcDelivery100",
                 "BM_GetDelivery20", "within 30x");
  });
}
