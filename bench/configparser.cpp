// Throughput of the configuration parser and of the number texts it relies on.
#include <benchmark/benchmark.h>

#include <string>

#include "brov/base/ConfigParser.h"
#include "platform/CrtNumbers.h"

namespace {

// Each block adds seven lines after the version line, so 10 blocks give 71 lines and 1000 give
// 7001. The index goes into the block's name and its file value, which keeps the names distinct.
std::string MakeText(int blocks) {
  std::string s = "version 1.0\n";
  for (int i = 0; i < blocks; ++i) {
    s += "mesh" + std::to_string(i) + " (\"part\") {\n";
    s += "  file = meshes/part" + std::to_string(i) + ".im; # source\n";
    s += "  scale = 1.25; lods = 3; flags = 0x1F;\n";
    s += "  colour = 0.5, 0.25, 1.0, 1.0;\n";
    s += "  tags = a, b, c;\n";
    s += "  data = : 0A 1B 2C 3D ;\n";
    s += "}\n";
  }
  return s;
}

void ParseText(benchmark::State& state) {
  const std::string text = MakeText(static_cast<int>(state.range(0)));
  Brov::ConfigParser parser;
  for (auto _ : state) {
    // Made anew in each pass over the one text built before the timing starts, while the parser is
    // kept across passes.
    Brov::MemoryConfigReader reader("bench.txt", text.data(), text.size());
    auto r = parser.Parse(reader);
    benchmark::DoNotOptimize(r.Failed());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(ParseText)->Arg(10)->Arg(1000);

void FormatFloat(benchmark::State& state) {
  char buf[64];
  double v = 0.1;
  for (auto _ : state) {
    platform::CrtSnprintf(buf, sizeof buf, "%f", v);
    benchmark::DoNotOptimize(buf);
    // Changes the value for the next call: 0.1, 1.47, 2.84 and so on.
    v += 1.37;
  }
}
BENCHMARK(FormatFloat);

}  // namespace

BENCHMARK_MAIN();
