// The other workloads, orvo beside its peers in the same run: setUrl beside uriparser with the
// parts copied out, the timestamp text both ways beside QuickFIX's convertors, MD2 of 16 B, 1 KiB
// and 1 MiB beside libtomcrypt, and the table's put and get by name beside a std::map.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "orvo/connection.h"
#include "orvo/digest.h"
#include "orvo/platform/win32_names.h"
#include "orvo/storage.h"
#include "orvo/utctime.h"
#include "orvo_workloads.h"
#include "peers/peers.h"

namespace {

namespace peers = orvo_bench::peers;
using orvo_bench::runCountingAllocations;

// ---------------------------------------------------------------- setUrl

void setUrlOrvo(benchmark::State& state) {
  orvo_bench::UrlParamTable params;
  ConParams record;
  const char* url = orvo_bench::connectionUrl().c_str();
  runCountingAllocations(state, [&] {
    record.setUrl(url, true, params.get());
    benchmark::DoNotOptimize(record.getPort());
  });
  if (record.getPort() != 8443 || std::strcmp(record.getHost(), "host.example.com") != 0) {
    state.SkipWithError("setUrl took the URL apart wrongly");
  }
}

void setUrlUriparser(benchmark::State& state) {
  peers::UrlParts parts;
  runCountingAllocations(
      state, [&] { benchmark::DoNotOptimize(peers::uriParse(orvo_bench::kUrl, parts)); });
  if (parts.port != 8443 || parts.app != "app" || parts.params.size() != 3) {
    state.SkipWithError("uriparser took the URL apart wrongly");
  }
}

// ---------------------------------------------------------------- timestamps

void formatOrvo(benchmark::State& state) {
  CUTCTimestamp stamp(orvo_bench::kTimestampText);
  char text[32];
  runCountingAllocations(state, [&] {
    stamp.toString(text, sizeof text);
    benchmark::DoNotOptimize(text);
  });
  if (std::strcmp(text, orvo_bench::kTimestampText) != 0) state.SkipWithError("wrong text");
}

void formatQuickFix(benchmark::State& state) {
  std::string text;
  runCountingAllocations(state, [&] { benchmark::DoNotOptimize(peers::qfFormatTimestamp(text)); });
  if (text != orvo_bench::kTimestampText) state.SkipWithError("wrong text");
}

void parseOrvo(benchmark::State& state) {
  const char* text = orvo_bench::kTimestampText;
  runCountingAllocations(state, [&] {
    benchmark::DoNotOptimize(text);
    CUTCTimestamp stamp(text);
    benchmark::DoNotOptimize(stamp.toVariantTime());
  });
  SYSTEMTIME st{};
  CUTCTimestamp(text).toSystemTime(&st);
  if (st.wMilliseconds != 123 || st.wSecond != 9) state.SkipWithError("wrong value");
}

void parseQuickFix(benchmark::State& state) {
  const std::string text = orvo_bench::kTimestampText;
  runCountingAllocations(state, [&] { benchmark::DoNotOptimize(peers::qfParseTimestamp(text)); });
  if (peers::qfTimestampMillisOfDay(text) != ((14 * 60 + 5) * 60 + 9) * 1000 + 123) {
    state.SkipWithError("wrong value");
  }
}

// ---------------------------------------------------------------- MD2

std::vector<unsigned char> md2Input(std::size_t size) {
  std::vector<unsigned char> data(size);
  for (std::size_t i = 0; i < size; ++i) data[i] = orvo_bench::md2InputByte(i);
  return data;
}

void md2Orvo(benchmark::State& state, std::size_t size) {
  std::vector<unsigned char> data = md2Input(size);
  IMDEngine* md2 = new CMD2;
  runCountingAllocations(state, [&] {
    benchmark::DoNotOptimize(md2->getDigest(data.data(), static_cast<unsigned int>(data.size())));
  });
  md2->destruct();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void md2Tomcrypt(benchmark::State& state, std::size_t size) {
  const std::vector<unsigned char> data = md2Input(size);
  std::uint8_t digest[16];
  runCountingAllocations(state, [&] {
    peers::tomcryptMd2(data.data(), data.size(), digest);
    benchmark::DoNotOptimize(digest);
  });
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// The same digest from both, or the comparison is void.
bool md2Agrees(std::size_t size) {
  std::vector<unsigned char> data = md2Input(size);
  std::uint8_t digest[16];
  peers::tomcryptMd2(data.data(), data.size(), digest);
  char hex[33];
  for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  IMDEngine* md2 = new CMD2;
  const bool same =
      std::strcmp(md2->getDigest(data.data(), static_cast<unsigned int>(size)), hex) == 0;
  md2->destruct();
  return same;
}

// ---------------------------------------------------------------- table by name

void tablePutOrvo(benchmark::State& state) {
  StdHashTable table;
  runCountingAllocations(state, [&] {
    table.clear();
    for (const orvo_bench::FieldSpec& f : orvo_bench::kW20) table.put(f.name, f.tag);
  });
}

void tablePutMap(benchmark::State& state) {
  std::map<std::string, int, std::less<>> map;
  runCountingAllocations(state, [&] {
    map.clear();
    for (const orvo_bench::FieldSpec& f : orvo_bench::kW20) map[f.name] = f.tag;
  });
}

void tableGetOrvo(benchmark::State& state) {
  StdHashTable table;
  for (const orvo_bench::FieldSpec& f : orvo_bench::kW20) table.put(f.name, f.tag);
  runCountingAllocations(state, [&] {
    int sum = 0;
    for (const orvo_bench::FieldSpec& f : orvo_bench::kW20) sum += table.getInt(f.name);
    benchmark::DoNotOptimize(sum);
  });
}

void tableGetMap(benchmark::State& state) {
  std::map<std::string, int, std::less<>> map;
  for (const orvo_bench::FieldSpec& f : orvo_bench::kW20) map[f.name] = f.tag;
  runCountingAllocations(state, [&] {
    int sum = 0;
    for (const orvo_bench::FieldSpec& f : orvo_bench::kW20) {
      const auto found = map.find(f.name);
      sum += found != map.end() ? found->second : 0;
    }
    benchmark::DoNotOptimize(sum);
  });
}

const bool registered = [] {
  struct Size {
    const char* label;
    std::size_t bytes;
  };
  for (const Size s : {Size{"16B", 16}, Size{"1KiB", 1024}, Size{"1MiB", 1 << 20}}) {
    const std::string name = std::string("md2_") + s.label;
    const bool agrees = md2Agrees(s.bytes);
    benchmark::RegisterBenchmark((name + "/orvo").c_str(), [s, agrees](benchmark::State& st) {
      md2Orvo(st, s.bytes);
      if (!agrees) st.SkipWithError("orvo and libtomcrypt digests differ");
    });
    benchmark::RegisterBenchmark((name + "/tomcrypt").c_str(),
                                 [s](benchmark::State& st) { md2Tomcrypt(st, s.bytes); });
  }
  return true;
}();

}  // namespace

BENCHMARK(setUrlOrvo)->Name("setUrl/orvo");
BENCHMARK(setUrlUriparser)->Name("setUrl/uriparser");
BENCHMARK(formatOrvo)->Name("timestamp_format/orvo");
BENCHMARK(formatQuickFix)->Name("timestamp_format/quickfix");
BENCHMARK(parseOrvo)->Name("timestamp_parse/orvo");
BENCHMARK(parseQuickFix)->Name("timestamp_parse/quickfix");
BENCHMARK(tablePutOrvo)->Name("table_put/orvo");
BENCHMARK(tablePutMap)->Name("table_put/std_map");
BENCHMARK(tableGetOrvo)->Name("table_get/orvo");
BENCHMARK(tableGetMap)->Name("table_get/std_map");

BENCHMARK_MAIN();
