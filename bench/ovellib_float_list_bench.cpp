// Writing back a configuration tag that holds a list of 10,000 and 100,000 numbers, as the
// validation library stores a vector or float-list tag (Container::Write): the numbers are
// parsed and kept as a float array of the tag container. A linear writer takes about ten times
// as long for ten times the numbers; the ratio at the end gives the time at 100,000 over the
// time at 10,000.
#include <benchmark/benchmark.h>

#include <string>

#include "Container.h"
#include "Tag.h"
#include "support/KeepFreedMemory.h"
#include "support/OvelBenchLibrary.h"
#include "support/RatioReporter.h"
#include "tags/TagContainer.h"

namespace {

const bool kKeptFreedMemory = benchsupport::KeepFreedMemory();

constexpr int kSmall = 10000;
constexpr int kLarge = 100000;

void BM_FloatListWrite(benchmark::State& state) {
  static benchsupport::OvelBenchLibrary library{"ovel-float-bench"};
  const int n = static_cast<int>(state.range(0));
  std::string numbers;
  for (int i = 0; i < n; ++i) numbers += (i ? " " : "") + std::to_string(i % 1000) + ".5";
  OvelLib::Container owner("o", nullptr, "x", 0, TagContainer(), TagContainer(), "");
  auto* tag = new OvelLib::Tag(0, &owner, "values");
  tag->value = numbers.c_str();
  tag->type = OvelLib::Tag::kFloatList;
  owner.AddTag(tag);
  for (auto _ : state) {
    TagContainer output;
    owner.Write(&output);
    TagFloatArray stored;
    if (!output.GetFloatArray("values", stored) || stored.Count() != static_cast<uint32_t>(n))
      state.SkipWithError("the list was not stored whole");
    benchmark::DoNotOptimize(stored.Count());
  }
}
BENCHMARK(BM_FloatListWrite)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench_support::RunWithRatios(argc, argv, {{"BM_FloatListWrite/100000", "BM_FloatListWrite/10000"}});
}
