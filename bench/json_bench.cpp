// JSON writer on 1,000,000 doubles against a bare std::to_chars loop over the same values (as one
// array, value by value, and as 500,000 rows of two keyed numbers), and decoding a 10 MB `bytes`
// argument against simdjson's parse of the same text alone (target at most 1.5): the sides run in
// turn, cold runs reported apart; then the same as Google Benchmark runs for profiling.
#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <simdjson.h>

#include "bench_paired.h"
#include "bench_process.h"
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

// One pass of each side; the sizes are what each wrote.
std::size_t to_chars_loop() {
  const auto& v = values();
  static std::vector<char> buf(v.size() * 25);
  char* p = buf.data();
  for (double x : v) {
    p = std::to_chars(p, buf.data() + buf.size(), x).ptr;
    *p++ = ',';
  }
  return static_cast<std::size_t>(p - buf.data());
}

std::size_t writer_number_array() {
  korvane::JsonWriter w(16 + korvane::JsonWriter::number_array_bound(values().size()));
  w.begin_object().key("y").number_array(values()).end_object();
  return w.str().size();
}

std::size_t writer_value_loop() {
  korvane::JsonWriter w;
  w.begin_array();
  for (double x : values()) w.value(x);
  w.end_array();
  return w.str().size();
}

constexpr std::array<std::string_view, 3> kPoint = {"{\"frequency\":", ",\"amplitude\":", "}"};

std::size_t writer_number_rows() {
  const auto& v = values();
  const std::size_t rows = v.size() / 2;
  korvane::JsonWriter w(korvane::JsonWriter::number_rows_bound<2>(rows, kPoint));
  w.number_rows<2>(rows, kPoint, [&](std::size_t i) { return std::array{v[2 * i], v[2 * i + 1]}; });
  return w.str().size();
}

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

void simdjson_parse_only() {
  static simdjson::dom::parser parser;
  auto doc = parser.parse(save_body());
  benchmark::DoNotOptimize(doc.error());
}

void decode_save_chart_image_args() {
  korvane::Args args("save_chart_image", save_body());
  auto path = args.text("filePath");
  auto bytes = args.take_byte_array("bytes");  // as save_chart_image decodes it
  benchmark::DoNotOptimize(bytes.ok());
}

void args_parse_only() {
  korvane::Args args("save_chart_image", save_body());
  benchmark::DoNotOptimize(&args);
}

using korvane::bench::Side;
using korvane::bench::timed;

// The sides of the figures; each is also a Google Benchmark run of its own name.
std::vector<Side> writer_sides() {
  return {
      {"bare std::to_chars loop", [] { return timed(to_chars_loop); }},
      {"writer: number_array", [] { return timed(writer_number_array); }},
      {"writer: value by value", [] { return timed(writer_value_loop); }},
      {"writer: 500,000 rows {frequency, amplitude}", [] { return timed(writer_number_rows); }},
  };
}

std::vector<Side> argument_sides() {
  return {
      {"simdjson parse alone", [] { return timed(simdjson_parse_only); }},
      {"argument parse", [] { return timed(args_parse_only); }},
      {"argument parse and decoding", [] { return timed(decode_save_chart_image_args); }},
  };
}

void figures() {
  std::printf("\nJSON writer, 1,000,000 doubles, in turn:\n");
  std::vector<Side> writer = writer_sides();
  korvane::bench::run_in_turn(writer);
  korvane::bench::print_ratio("number_array / bare to_chars loop", writer[1], writer[0]);
  korvane::bench::print_ratio("value by value / number_array", writer[2], writer[1]);
  korvane::bench::print_ratio("rows / bare to_chars loop", writer[3], writer[0]);

  std::printf("\nsave_chart_image arguments, %.1f MB body, in turn:\n", static_cast<double>(save_body().size()) / 1e6);
  std::vector<Side> args = argument_sides();
  korvane::bench::run_in_turn(args);
  korvane::bench::print_ratio("decoding / simdjson parse alone", args[2], args[0], 1.5);
}

}  // namespace

int main(int argc, char** argv) {
  for (auto sides : {writer_sides(), argument_sides()}) {
    for (const Side& side : sides) {
      benchmark::RegisterBenchmark(side.name.c_str(),
                                   [run = side.run](benchmark::State& state) {
                                     for (auto _ : state) run();
                                   })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  korvane::bench::figures_then_benchmarks(argc, argv, figures);
  return 0;
}
