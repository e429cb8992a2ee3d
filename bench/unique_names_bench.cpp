// The unique-names rule on one container of a configuration with very many children and tags:
// 50,000 of each, all named apart (nothing to report, the usual case), against the same with
// every name given twice (each second one reported; no error list, so only the finding is
// measured). The rule should grow as N log N, not as the number of pairs.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "Container.h"
#include "Tag.h"
#include "ValidationRules.h"
#include "tags/TagContainer.h"

namespace {

constexpr int kItems = 50000;

std::unique_ptr<OvelLib::Container> MakeContainer(int distinct) {
  auto container = std::make_unique<OvelLib::Container>("c", nullptr, "x", 0, TagContainer(), TagContainer(), "");
  for (int i = 0; i < kItems; ++i) {
    const std::string name = "entry-" + std::to_string(i % distinct);
    container->AddChild(new OvelLib::Container(name.c_str(), container.get(), "x", 0, TagContainer(), TagContainer(), ""));
    auto* tag = new OvelLib::Tag(0, container.get(), name.c_str());
    tag->value = "1";
    container->AddTag(tag);
  }
  return container;
}

void UniqueNames(benchmark::State& state, int distinct) {
  const auto container = MakeContainer(distinct);
  TagContainer arguments;
  for (auto _ : state) benchmark::DoNotOptimize(OvelLib::ValidateUniqueNames(*container, arguments));
}

void BM_UniqueNames_AllApart(benchmark::State& state) { UniqueNames(state, kItems); }
void BM_UniqueNames_EachTwice(benchmark::State& state) { UniqueNames(state, kItems / 2); }

BENCHMARK(BM_UniqueNames_AllApart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UniqueNames_EachTwice)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
