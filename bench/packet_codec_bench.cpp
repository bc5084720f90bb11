// Speed of the packet codec and of locate and filter, on 10,000 service lines (the 47 fields of
// the service line data set: texts of 1 to 50 characters, floats for quantities and money, dates).
// Each benchmark reports rows per second; at the end each one's time is also given relative to a
// bare nlohmann::json::parse of the same packet text measured in the same run, which is the floor
// any JSON decoder built on that library starts from.
#include <cstdint>
#include <cstdio>
#include <map>
#include <span>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "contract/data_set_shapes.h"
#include "core/client_data_set.h"
#include "core/packet_codec.h"
#include "ratio_reporter.h"

namespace {

using dlv::FieldType;

// Row count of the big packets. BM_LocateLastLine spells out the last line number, "L0009999",
// which is kRows - 1, so both must change together.
constexpr int kRows = 10'000;
// Must equal the name of the function registered with BENCHMARK: printRatios looks the time up by
// this text and prints no ratios when it finds none.
constexpr const char* kBareParse = "BM_BareJsonParse";

using Column = dlv::contract::FieldShape;

// The service line fields, in their order: the shape of the screen's data set.
std::span<const Column> serviceLineColumns() { return dlv::contract::dataSetShape("cdsServicoDel").fields; }

// Deterministic filler (a linear congruential generator), so every run measures the same bytes.
struct Filler {
  // A fixed seed, so each Filler starts the same sequence again, whichever benchmarks ran before
  // it.
  std::uint64_t state = 20261218;
  std::uint32_t next() {
    // Unsigned arithmetic wraps modulo 2^64, which serves here as the generator's modulus.
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // Keeps the top 31 bits of the state, since the low bits of a generator with a power of two as
    // modulus repeat after short periods. The result is below 2^31.
    return static_cast<std::uint32_t>(state >> 33);
  }
  // Draws a length from 1 to maxLength and then one letter per position: with maxLength 4 the
  // remainder is 0 to 3 and the length 1 to 4. maxLength must not be 0, as it is the divisor.
  std::string text(int maxLength) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";
    const int length = 1 + static_cast<int>(next() % static_cast<std::uint32_t>(maxLength));
    std::string out;
    // sizeof also counts the terminating zero of the array, hence the - 1: the index runs from 0
    // to 36 over 26 letters, 10 digits and the space.
    for (int i = 0; i < length; ++i) out += letters[next() % (sizeof letters - 1)];
    return out;
  }
};

dlv::Variant cell(const Column& c, int row, Filler& f) {
  const std::string name(c.name);
  switch (c.type) {
    case FieldType::String:
      if (c.size == 1) return std::string(1, static_cast<char>('1' + f.next() % 4));
      if (name == "DSSERVICO") return "Refeição " + f.text(40);
      return f.text(c.size);
    case FieldType::Float:
      if (name.rfind("VR", 0) == 0 || name.rfind("PRECO", 0) == 0)
        return static_cast<double>(f.next() % 1'000'000) / 100.0;  // money, to the cent
      if (name == "NRITEMPLANSP" || name == "NRDELIVERY") return static_cast<double>(row + 1);
      return static_cast<double>(f.next() % 300);  // quantities
    case FieldType::DateTime:
      if (name == "DTHRPLAVOOPV") return dlv::DateTime::fromParts(2026, 12, 1 + row % 28);
      return dlv::DateTime::fromParts(2026, 12, 18, static_cast<int>(f.next() % 24),
                                      static_cast<int>(f.next() % 60), static_cast<int>(f.next() % 60),
                                      static_cast<int>(f.next() % 1000));
    default:
      return dlv::Variant();
  }
}

// The service lines; `withNumero` adds a unique line number "L0000001" for locate and filter.
dlv::DataPacket serviceLines(bool withNumero) {
  dlv::DataPacket p;
  for (const Column& c : serviceLineColumns())
    p.fields.push_back({std::string(c.name), c.type, c.size, false, "SERVICODEL." + std::string(c.name)});
  if (withNumero) p.fields.push_back({"NUMERO", FieldType::String, 10, true, "SERVICODEL.NUMERO"});
  Filler f;
  p.rows.reserve(kRows);
  for (int r = 0; r < kRows; ++r) {
    dlv::PacketRow row;
    for (const Column& c : serviceLineColumns()) row.values.push_back(cell(c, r, f));
    if (withNumero) {
      char numero[16];
      std::snprintf(numero, sizeof numero, "L%07d", r);
      row.values.emplace_back(std::string(numero));
    }
    p.rows.push_back(std::move(row));
  }
  return p;
}

// Built at the first call and then shared, so the benchmarks that use the big packet measure the
// same rows and the cost of making them is paid once.
const dlv::DataPacket& packet() {
  static const dlv::DataPacket p = serviceLines(false);
  return p;
}

// The encoded form of packet(), kept for the whole run. The bare parse and BM_PacketFromText read
// this same string, which is what makes their ratio meaningful.
const std::string& packetText() {
  static const std::string text = dlv::packetToText(packet());
  return text;
}

// Call it after the timing loop, when state.iterations() holds the iterations done. The counter is
// the total of rows, which kIsRate divides by the time: 50 iterations of 10,000 rows in 2 seconds
// show as 250,000 rows/s.
void countRows(benchmark::State& state, std::int64_t rowsPerIteration) {
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rowsPerIteration * state.iterations()),
                                                benchmark::Counter::kIsRate);
}

// The parsed document is a temporary, so each iteration pays for freeing it as well as for
// building it. The decoding benchmarks below do the same with their results, which keeps the
// comparison even.
void BM_BareJsonParse(benchmark::State& state) {
  const std::string& text = packetText();
  // The same input adapter (a pointer range) as the codec uses.
  for (auto _ : state)
    benchmark::DoNotOptimize(nlohmann::json::parse(text.data(), text.data() + text.size()));
  countRows(state, kRows);
  state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * state.iterations());
}
BENCHMARK(BM_BareJsonParse)->Unit(benchmark::kMillisecond);

// Times the whole way from text to DataPacket, to be set against BM_BareJsonParse on the same
// string.
void BM_PacketFromText(benchmark::State& state) {
  const std::string& text = packetText();
  for (auto _ : state) benchmark::DoNotOptimize(dlv::packetFromText(text));
  countRows(state, kRows);
  state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * state.iterations());
}
BENCHMARK(BM_PacketFromText)->Unit(benchmark::kMillisecond);

void BM_PacketToText(benchmark::State& state) {
  const dlv::DataPacket& p = packet();
  for (auto _ : state) benchmark::DoNotOptimize(dlv::packetToText(p));
  countRows(state, kRows);
  // packetText() is what encoding this packet yields, so its size is the number of bytes written
  // per iteration. It is asked for after the loop, where building the text would not be timed.
  state.SetBytesProcessed(static_cast<std::int64_t>(packetText().size()) * state.iterations());
}
BENCHMARK(BM_PacketToText)->Unit(benchmark::kMillisecond);

// A packet of the size one delivery call answers with (20 rows of 25 fields), where the fixed cost
// of each call weighs more than on the big packet.
const dlv::DataPacket& smallPacket() {
  // Cuts a copy of the big packet down, leaving the shared one whole.
  static const dlv::DataPacket p = [] {
    dlv::DataPacket small = packet();
    small.fields.resize(25);
    small.rows.resize(20);
    // Each row must be cut like the field list, or it would hold 47 values for 25 fields.
    for (dlv::PacketRow& row : small.rows) row.values.resize(25);
    return small;
  }();
  return p;
}

void BM_SmallPacketFromText(benchmark::State& state) {
  // Encoded before the loop, so only the decoding is timed.
  const std::string text = dlv::packetToText(smallPacket());
  for (auto _ : state) benchmark::DoNotOptimize(dlv::packetFromText(text));
  // The 20 is the row count set in smallPacket; the rate is wrong if only one of them changes.
  countRows(state, 20);
}
BENCHMARK(BM_SmallPacketFromText)->Unit(benchmark::kMicrosecond);

void BM_SmallPacketToText(benchmark::State& state) {
  const dlv::DataPacket& p = smallPacket();
  for (auto _ : state) benchmark::DoNotOptimize(dlv::packetToText(p));
  countRows(state, 20);
}
BENCHMARK(BM_SmallPacketToText)->Unit(benchmark::kMicrosecond);

// An answer shaped like the service lines call's: an array of the lines packet and a one-row packet.
const dlv::Variant& answer() {
  // The second packet has all 47 fields but only the first row, so the two packets together hold
  // kRows + 1 rows, the number that the answer benchmarks count.
  static const dlv::Variant value = [] {
    dlv::DataPacket plan = packet();
    plan.rows.resize(1);
    return dlv::Variant(dlv::Variant::Array{packet(), plan});
  }();
  return value;
}

void BM_AnswerFromText(benchmark::State& state) {
  const std::string text = dlv::variantToText(answer());
  for (auto _ : state) benchmark::DoNotOptimize(dlv::variantFromText(text));
  countRows(state, kRows + 1);
  state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * state.iterations());
}
BENCHMARK(BM_AnswerFromText)->Unit(benchmark::kMillisecond);

void BM_AnswerToText(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(dlv::variantToText(answer()));
  countRows(state, kRows + 1);
}
BENCHMARK(BM_AnswerToText)->Unit(benchmark::kMillisecond);

// A delivery call's answer: 20 deliveries of 25 fields (codes, flags, a description with accents,
// money to the cent, dates, a short blob), about 8 KB of text, as a tagged packet value. Its
// instruction count is what the round trip budget is set against.
const dlv::Variant& deliveryAnswer() {
  static const dlv::Variant value = [] {
    static const Column columns[] = {
        {"NRDOCUMENTO", FieldType::String, 10},   {"IDUTSEQNUMRE", FieldType::String, 1},
        {"IDSITDEL", FieldType::String, 1},       {"CDFILIAL", FieldType::String, 4},
        {"NRDELIVERY", FieldType::Float, 0},      {"DTEMISDEL", FieldType::DateTime, 0},
        {"VRDESCDEL", FieldType::Float, 0},       {"VRDESCDESV", FieldType::Float, 0},
        {"VRDESCFIXO", FieldType::Float, 0},      {"VRDESCCOND", FieldType::Float, 0},
        {"VRTXAEROR", FieldType::Float, 0},       {"VRTXAEROD", FieldType::Float, 0},
        {"CDLOCAFATCIA", FieldType::String, 4},   {"VRTOTDELIV", FieldType::Float, 0},
        {"VRPETXAERO", FieldType::Float, 0},      {"IDTIPNACDEL", FieldType::String, 1},
        {"TXOBSDEL", FieldType::Blob, 0},         {"CDCIA", FieldType::String, 4},
        {"NRVOO", FieldType::String, 5},          {"CDTRECHO", FieldType::String, 4},
        {"DTHRPLAVOOPV", FieldType::DateTime, 0}, {"CDLOCALDELIV", FieldType::String, 4},
        {"IDDELIEXPSAP", FieldType::String, 1},   {"NUMERO", FieldType::String, 10},
        {"DSDELIVERY", FieldType::String, 60}};
    dlv::DataPacket p;
    for (const Column& c : columns)
      p.fields.push_back({std::string(c.name), c.type, c.size, false, "DELIVERY." + std::string(c.name)});
    Filler f;
    for (int r = 0; r < 20; ++r) {
      dlv::PacketRow row;
      for (const Column& c : columns) {
        const std::string name(c.name);
        if (c.type == FieldType::String) {
          if (c.size == 1)
            row.values.emplace_back(std::string(1, static_cast<char>('A' + f.next() % 4)));
          else if (name == "DSDELIVERY")
            row.values.emplace_back("Refeição " + f.text(36) + std::string(24, 'X').substr(0, f.next() % 24));
          else
            row.values.emplace_back(f.text(c.size));
        } else if (c.type == FieldType::Float) {
          row.values.emplace_back(name == "NRDELIVERY" ? static_cast<double>(1001 + r)
                                                       : static_cast<double>(f.next() % 1'000'000) / 100.0);
        } else if (c.type == FieldType::DateTime) {
          row.values.emplace_back(
              dlv::DateTime::fromParts(2026, 12, 1 + r % 28, static_cast<int>(f.next() % 24),
                                       static_cast<int>(f.next() % 60), static_cast<int>(f.next() % 60)));
        } else {
          std::string bytes;
          for (std::uint32_t i = 0, n = 12 + f.next() % 28; i < n; ++i) bytes += static_cast<char>(f.next());
          row.values.emplace_back(dlv::Blob{bytes});
        }
      }
      p.rows.push_back(std::move(row));
    }
    return dlv::Variant(std::move(p));
  }();
  return value;
}

void BM_DeliveryAnswerFromText(benchmark::State& state) {
  const std::string text = dlv::variantToText(deliveryAnswer());
  for (auto _ : state) benchmark::DoNotOptimize(dlv::variantFromText(text));
  countRows(state, 20);
  state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * state.iterations());
}
BENCHMARK(BM_DeliveryAnswerFromText)->Unit(benchmark::kMicrosecond);

void BM_DeliveryAnswerToText(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(dlv::variantToText(deliveryAnswer()));
  countRows(state, 20);
}
BENCHMARK(BM_DeliveryAnswerToText)->Unit(benchmark::kMicrosecond);

// The two halves of the codec without the JSON text: from a parsed document, and to one.
void BM_DecodePacketDocument(benchmark::State& state) {
  // Parsed once outside the loop, so the time is that of decodePacket alone, without reading JSON
  // text.
  const nlohmann::json document = nlohmann::json::parse(packetText());
  for (auto _ : state) benchmark::DoNotOptimize(dlv::decodePacket(document));
  countRows(state, kRows);
}
BENCHMARK(BM_DecodePacketDocument)->Unit(benchmark::kMillisecond);

void BM_EncodePacketDocument(benchmark::State& state) {
  const dlv::DataPacket& p = packet();
  for (auto _ : state) benchmark::DoNotOptimize(dlv::encodePacket(p));
  countRows(state, kRows);
}
BENCHMARK(BM_EncodePacketDocument)->Unit(benchmark::kMillisecond);

// One data set serves the locate and filter benchmarks, and its filter and cursor outlast each of
// them. Every benchmark therefore sets the filter state it needs before its loop.
dlv::ClientDataSet& loadedDataSet() {
  static dlv::ClientDataSet cds("cdsServicoDel");
  // The comma expression runs loadPacket and yields true, so the initialization of a static loads
  // the rows exactly once, at the first call.
  static const bool loaded = (cds.loadPacket(serviceLines(true)), true);
  (void)loaded;
  return cds;
}

// Locating the last line scans every row before it.
void BM_LocateLastLine(benchmark::State& state) {
  dlv::ClientDataSet& cds = loadedDataSet();
  cds.setFiltered(false);
  const dlv::Variant last = std::string("L0009999");
  for (auto _ : state) {
    // A hit leaves the cursor on the last line, so it goes back to the start and each iteration
    // begins alike.
    cds.first();
    // A miss marks the run as failed, and RatioReporter then leaves it out, so a wrong result
    // never shows up as a fast time.
    if (!cds.locate("NUMERO", last)) state.SkipWithError("locate did not find the last line");
  }
  countRows(state, kRows);
}
BENCHMARK(BM_LocateLastLine)->Unit(benchmark::kMillisecond);

void BM_LocateMissingCaseInsensitive(benchmark::State& state) {
  dlv::ClientDataSet& cds = loadedDataSet();
  cds.setFiltered(false);
  // Every stored number begins with "L", so no line matches even when case is ignored, and no
  // early hit can shorten the search.
  const dlv::Variant missing = std::string("x0009999");
  for (auto _ : state)
    if (cds.locate("NUMERO", missing, {.caseInsensitive = true}))
      state.SkipWithError("located a missing line");
  countRows(state, kRows);
}
BENCHMARK(BM_LocateMissingCaseInsensitive)->Unit(benchmark::kMillisecond);

// Each new filter text is parsed and evaluated over every row.
void BM_FilterNumero(benchmark::State& state) {
  dlv::ClientDataSet& cds = loadedDataSet();
  cds.setFilter("NUMERO = 'L0000000'");
  cds.setFiltered(true);
  int n = 0;
  for (auto _ : state) {
    char filter[32];
    // The number moves on by one each iteration, so consecutive texts in the loop differ:
    // 'L0000000', 'L0000001' and so on, starting over after 10,000.
    std::snprintf(filter, sizeof filter, "NUMERO = 'L%07d'", n++ % kRows);
    cds.setFilter(filter);
    // The line numbers are unique, so each filter must keep exactly one row.
    if (cds.recordCount() != 1) state.SkipWithError("the filter did not keep exactly one line");
  }
  // Leaves the shared data set unfiltered for whoever uses it next.
  cds.setFiltered(false);
  countRows(state, kRows);
}
BENCHMARK(BM_FilterNumero)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return dlv::bench::runWithRatios(argc, argv, [](const dlv::bench::RatioReporter& r) {
    if (r.seconds(kBareParse) <= 0) return;
    std::printf(
        "\nTime relative to a bare nlohmann::json::parse of the same %zu-byte, %d-row packet text (%.2f "
        "ms):\n",
        packetText().size(), kRows, r.seconds(kBareParse) * 1e3);
    for (const std::string& name : r.names())
      if (name != kBareParse) r.printRatio("  " + name, name, kBareParse);
  });
}
