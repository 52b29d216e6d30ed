// JSON writer on 1,000,000 doubles against a bare std::to_chars loop over the same values, and
// decoding a 10 MB `bytes` argument against simdjson's parse of the same text alone.
#include <benchmark/benchmark.h>

#include <charconv>
#include <random>
#include <string>
#include <vector>

#include <simdjson.h>

#include "core/json_args.h"
#include "core/json_writer.h"

namespace {

const std::vector<double>& values() {
  static const std::vector<double> v = [] {
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> d(-1000.0, 1000.0);
    std::vector<double> out(1'000'000);
    for (double& x : out) x = d(rng);
    return out;
  }();
  return v;
}

void BM_ToCharsLoop(benchmark::State& state) {
  const auto& v = values();
  std::vector<char> buf(v.size() * 25);
  for (auto _ : state) {
    char* p = buf.data();
    for (double x : v) {
      p = std::to_chars(p, buf.data() + buf.size(), x).ptr;
      *p++ = ',';
    }
    benchmark::DoNotOptimize(p);
    state.SetBytesProcessed(state.bytes_processed() + (p - buf.data()));
  }
}
BENCHMARK(BM_ToCharsLoop)->Unit(benchmark::kMillisecond);

void BM_JsonWriterNumberArray(benchmark::State& state) {
  const auto& v = values();
  for (auto _ : state) {
    korvane::JsonWriter w;
    w.begin_object().key("y").number_array(v).end_object();
    benchmark::DoNotOptimize(w.str().data());
    state.SetBytesProcessed(state.bytes_processed() + static_cast<int64_t>(w.str().size()));
  }
}
BENCHMARK(BM_JsonWriterNumberArray)->Unit(benchmark::kMillisecond);

void BM_JsonWriterValueLoop(benchmark::State& state) {
  const auto& v = values();
  for (auto _ : state) {
    korvane::JsonWriter w;
    w.begin_array();
    for (double x : v) w.value(x);
    w.end_array();
    benchmark::DoNotOptimize(w.str().data());
    state.SetBytesProcessed(state.bytes_processed() + static_cast<int64_t>(w.str().size()));
  }
}
BENCHMARK(BM_JsonWriterValueLoop)->Unit(benchmark::kMillisecond);

const std::string& save_body() {
  static const std::string body = [] {
    std::mt19937 rng(7);
    std::string s = "{\"filePath\":\"/tmp/x.png\",\"bytes\":[";
    while (s.size() < 10'000'000) {
      s += std::to_string(rng() % 256);
      s += ',';
    }
    s.back() = ']';
    s += '}';
    return s;
  }();
  return body;
}

void BM_SimdjsonParseOnly(benchmark::State& state) {
  const std::string& body = save_body();
  simdjson::dom::parser parser;
  for (auto _ : state) {
    auto doc = parser.parse(body);
    benchmark::DoNotOptimize(doc.error());
    state.SetBytesProcessed(state.bytes_processed() + static_cast<int64_t>(body.size()));
  }
}
BENCHMARK(BM_SimdjsonParseOnly)->Unit(benchmark::kMillisecond);

void BM_DecodeSaveChartImageArgs(benchmark::State& state) {
  const std::string& body = save_body();
  for (auto _ : state) {
    korvane::Args args("save_chart_image", body);
    auto path = args.text("filePath");
    auto bytes = args.byte_array("bytes");
    benchmark::DoNotOptimize(bytes.ok());
    state.SetBytesProcessed(state.bytes_processed() + static_cast<int64_t>(body.size()));
  }
}
BENCHMARK(BM_DecodeSaveChartImageArgs)->Unit(benchmark::kMillisecond);

void BM_ArgsParseOnly(benchmark::State& state) {
  const std::string& body = save_body();
  for (auto _ : state) {
    korvane::Args args("save_chart_image", body);
    benchmark::DoNotOptimize(&args);
  }
}
BENCHMARK(BM_ArgsParseOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
