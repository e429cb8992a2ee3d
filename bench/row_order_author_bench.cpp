// Ordering a list of 300,000 rows by author, as the search worker does: the order looks each
// row's author up in a table of the authors' names, once an author. Author ids come from the
// asset index, so whoever publishes assets chooses them: 20,000 authors with ids at random
// against 20,000 ids chosen to share one bucket of an integer table under the standard hash
// (multiples of its bucket count). The two should cost the same.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "lists/AssetColumns.h"
#include "lists/CContentLabelItem.h"
#include "lists/RowOrder.h"

namespace {

using namespace gantrel;

constexpr size_t kRows = 300000;
constexpr size_t kAuthors = 20000;

std::vector<int32_t> RandomIds() {
  std::mt19937 random(7);
  std::uniform_int_distribution<int32_t> id(1, 2000000000);
  std::unordered_set<int32_t> seen;
  std::vector<int32_t> ids;
  while (ids.size() < kAuthors) {
    const int32_t n = id(random);
    if (seen.insert(n).second) ids.push_back(n);
  }
  return ids;
}

std::vector<int32_t> ChosenIds() {
  std::unordered_map<int32_t, int> probe;
  for (size_t i = 0; i < kAuthors; ++i) probe.emplace(static_cast<int32_t>(i), 0);
  const size_t buckets = probe.bucket_count();
  std::vector<int32_t> ids;
  for (size_t i = 1; i <= kAuthors; ++i) ids.push_back(static_cast<int32_t>(i * buckets));
  return ids;
}

struct Rows {
  std::vector<std::unique_ptr<CContentLabelItem>> items;
  std::vector<CContentLabelItem*> pointers;
  explicit Rows(const std::vector<int32_t>& authors) {
    std::mt19937 random(11);
    for (size_t i = 0; i < kRows; ++i) {
      auto item = std::make_unique<CContentLabelItem>();
      item->info.name = ("Asset " + std::to_string(i)).c_str();
      const int32_t author = authors[random() % authors.size()];
      item->info.authorId = author;
      item->authorText = std::to_string(author);
      pointers.push_back(item.get());
      items.push_back(std::move(item));
    }
  }
};

void OrderByAuthor(benchmark::State& state, const std::vector<int32_t>& authors) {
  const Rows rows(authors);
  for (auto _ : state) {
    RowOrder order(rows.pointers, kColumnAuthor, true);
    order.Work();
    benchmark::DoNotOptimize(order.TakeRows());
  }
}

void BM_OrderByAuthor_RandomIds(benchmark::State& state) { OrderByAuthor(state, RandomIds()); }
void BM_OrderByAuthor_ChosenIds(benchmark::State& state) { OrderByAuthor(state, ChosenIds()); }

BENCHMARK(BM_OrderByAuthor_RandomIds)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OrderByAuthor_ChosenIds)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
