// The write side of the service lines against the read round trip it is measured by, in process
// through the Dispatcher (the request and answer texts are encoded and decoded as on the wire, no
// socket) on the SQLite demo database of a temporary file:
//   BM_GetDelivery          the read round trip of the leg's deliveries (the unit of the ratios);
//   BM_GetServicoDel        the read round trip of a delivery's lines (for comparison);
//   BM_SetServicoDelOneLine one changed line saved (its answer holds the reloaded deliveries and
//                           lines) followed by the screen's reload of the lines (GetServicoDel);
//   BM_RecalcDelivery100    recalculation of a delivery of 100 lines.
// The ratios to BM_GetDelivery are printed after the runs (of the medians, with --benchmark_repetitions).
// Each save and recalculation commits, so the figures include SQLite's synchronous commit.
#include <benchmark/benchmark.h>

#include <spdlog/spdlog.h>
#include <unistd.h>
#include "ratio_reporter.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/data_packet.h"
#include "core/date_time.h"
#include "db/connection.h"
#include "rpc/dispatcher.h"
#include "rpc/net_connection.h"
#include "rpc/session.h"
#include "rpc/transport.h"
#include "server/authorization.h"
#include "server/database.h"
#include "server/delivery_server.h"
#include "server/demo/demo_server.h"
#include "server/lines/service_lines.h"
#include "server/packet_shape.h"
#include "server/schema/schema.h"

namespace {

using namespace dlv;
using namespace dlv::server;

const DateTime kDay = DateTime::fromParts(2026, 12, 18);

// The demo database, the demo server (every server object) on it, and a
// logged-in in-process connection. Delivery 5 of branch 0001 (flight 1001, leg T1) is grown to
// 100 lines for the recalculation.
struct World {
  std::filesystem::path path;
  std::shared_ptr<Database> database;
  std::shared_ptr<rpc::Dispatcher> dispatcher;
  std::unique_ptr<rpc::TNetConnection> net;

  World() {
    path = std::filesystem::temp_directory_path() /
           ("dlv_lines_bench_" + std::to_string(::getpid()) + ".sqlite");
    database = Database::open(path.string());
    loadDemoDatabase(*database, kDay);
    database->run([](db::Connection& c) {
      db::Transaction transaction(c);
      const DataPacket line =
          c.query("SELECT * FROM SERVPLANO WHERE CDFILIAL = '0001' AND NRDELIVERY = 5 ORDER BY NRITEMPLANSP");
      if (line.rows.size() != 1) throw std::runtime_error("lines_bench: delivery 5 should hold one line");
      std::string columns, names;
      db::Params params;
      for (std::size_t f = 0; f < line.fields.size(); ++f) {
        const std::string& name = line.fields[f].name;
        if (!columns.empty()) {
          columns += ", ";
          names += ", ";
        }
        columns += name;
        names += ":" + name;
        params.set(name, line.rows[0].values[f]);
      }
      for (int item = 1000; item < 1099; ++item) {
        params.set("NRITEMPLANSP", item);
        c.execute("INSERT INTO SERVPLANO (" + columns + ") VALUES (" + names + ")", params);
      }
      transaction.commit();
    });
    const DemoServer demo = startDemoServer(database);
    dispatcher = demo.dispatcher;
    net = demo.connect("ADMIN", "admin123");
  }

  ~World() {
    net.reset();
    dispatcher.reset();
    database.reset();
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix, ignored);
  }

  DataPacket lines() {
    return net->call("GetServicoDel", {"0001", "1", "0001", "1001", "T1", Variant(kDay)})
        .arrayRef()
        .at(0)
        .packetRef();
  }
};

World& world() {
  static World instance;
  return instance;
}

void BM_GetDelivery(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) {
    Variant answer = w.net->call("GetDelivery", {"0001", "0001", "1001", "T1", Variant(kDay)});
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_GetDelivery)->Unit(benchmark::kMicrosecond);

// The lines' read alone, for telling the save's own cost from the reads it answers with.
void BM_GetServicoDel(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) benchmark::DoNotOptimize(w.lines());
}
BENCHMARK(BM_GetServicoDel)->Unit(benchmark::kMicrosecond);

void BM_SetServicoDelOneLine(benchmark::State& state) {
  World& w = world();
  DataPacket loaded = w.lines();
  const std::size_t row = [&] {
    for (std::size_t r = 0; r < loaded.rows.size(); ++r) {
      if (loaded.value(r, "CDARVSERV").toText() == "101002") return r;
    }
    throw std::runtime_error("lines_bench: delivery 1 has no line of service 101002");
  }();
  const std::size_t quantity = fieldAt(loaded, "QTANTAPRODSP");
  double count = 0;
  for (auto _ : state) {
    DataPacket changes;
    changes.fields = loaded.fields;
    PacketRow change{RowKind::Updated, loaded.rows[row].values, loaded.rows[row].values};
    change.values[quantity] = Variant(++count);
    changes.rows.push_back(std::move(change));
    const Variant answer = w.net->call("SetServicoDel", {Variant(changes), "0001", Variant(std::int64_t{1}),
                                                         "FAT0001", "0001", "1001", "T1", Variant(kDay)});
    if (!answer.arrayRef().at(0).packetRef().rows.empty()) {
      state.SkipWithError("SetServicoDel refused the change");
      break;
    }
    loaded = w.lines();
  }
}
BENCHMARK(BM_SetServicoDelOneLine)->Unit(benchmark::kMicrosecond);

void BM_RecalcDelivery100(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) {
    const Variant answer = w.net->call(
        "RecalcDelivery", {"0001", Variant(std::int64_t{5}), "", "", "", Variant(0), "", "FAT0001"});
    if (!answer.packetRef().rows.empty()) {
      state.SkipWithError("RecalcDelivery refused");
      break;
    }
  }
}
BENCHMARK(BM_RecalcDelivery100)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return dlv::bench::runWithRatios(argc, argv, [](const dlv::bench::RatioReporter& r) {
    for (const char* name : {"BM_GetServicoDel", "BM_SetServicoDelOneLine", "BM_RecalcDelivery100"})
      r.printRatio(std::string(name) + " / GetDelivery round trip", name, "BM_GetDelivery");
  });
}
