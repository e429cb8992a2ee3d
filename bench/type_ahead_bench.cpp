// Type-ahead of one key over a list of 300,000 names, as the window's type-ahead looks for it
// (the rows as last shown, from the current row, wrapping): names of one script each time, the
// key a letter of that script that starts no name, so every name is compared. Names in
// Latin with accents (precomposed, and decomposed: base letters and combining marks), Cyrillic,
// Greek, CJK, letters outside the basic plane (CJK Extension B, emoji, Gothic, Deseret) and the
// first four mixed against ASCII names; the goal is within two times the time for ASCII names.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "lists/AssetListControl.h"
#include "lists/CContentLabelItem.h"
#include "support/RatioReporter.h"
#include "support/UnicodeNames.h"

namespace {

using namespace gantrel;
using namespace benchsupport;

constexpr size_t kRows = 300000;

void TypeOneKey(benchmark::State& state, const std::vector<const std::vector<std::string>*>& alphabets,
                const char* key) {
  AssetListControl list;
  std::vector<CContentLabelItem*> rows;
  rows.reserve(kRows);
  int i = 0;
  for (const std::string& name : MakeNames(kRows, alphabets)) {
    auto* item = new CContentLabelItem();
    item->kuid = KUID(1000 + i % 97, i, 0);
    item->info.name = name.c_str();
    rows.push_back(item);
    ++i;
  }
  // The names packed together a few hundred to a block, as the asset index keeps its records'
  // texts: a row's name costs its bytes, not a block of its own.
  constexpr size_t kNamesPerBlock = 256;
  std::vector<Brov::String*> names;
  for (size_t first = 0; first < rows.size(); first += kNamesPerBlock) {
    names.clear();
    for (size_t n = first; n < std::min(rows.size(), first + kNamesPerBlock); ++n) names.push_back(&rows[n]->info.name);
    Brov::String::PackTogether(names.data(), names.size());
  }
  list.SetRows(nullptr, std::move(rows));
  list.TakeViewState();
  int64_t ms = 0;
  for (auto _ : state) {
    ms += 10000;  // each key a text of its own
    if (list.FindTypedRow(key, 0, ms, 400) != -1) state.SkipWithError("a name starts with the key");
  }
  list.RemoveAll();
}

void BM_TypeAheadAscii(benchmark::State& state) { TypeOneKey(state, {&AsciiLetters()}, kAsciiAbsent); }
void BM_TypeAheadLatin(benchmark::State& state) { TypeOneKey(state, {&LatinLetters()}, kLatinAbsent); }
void BM_TypeAheadDecomposedLatin(benchmark::State& state) {
  TypeOneKey(state, {&DecomposedLatinLetters()}, kLatinAbsent);
}
void BM_TypeAheadCyrillic(benchmark::State& state) { TypeOneKey(state, {&CyrillicLetters()}, kCyrillicAbsent); }
void BM_TypeAheadGreek(benchmark::State& state) { TypeOneKey(state, {&GreekLetters()}, kGreekAbsent); }
void BM_TypeAheadCjk(benchmark::State& state) { TypeOneKey(state, {&CjkLetters()}, kCjkAbsent); }
void BM_TypeAheadSupplementary(benchmark::State& state) {
  TypeOneKey(state, {&SupplementaryLetters()}, kSupplementaryAbsent);
}
void BM_TypeAheadMixed(benchmark::State& state) {
  TypeOneKey(state, {&LatinLetters(), &CyrillicLetters(), &GreekLetters(), &CjkLetters()}, kCyrillicAbsent);
}

BENCHMARK(BM_TypeAheadAscii)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeAheadLatin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeAheadDecomposedLatin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeAheadCyrillic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeAheadGreek)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeAheadCjk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeAheadSupplementary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeAheadMixed)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench_support::RunWithRatios(argc, argv,
                                      {{"BM_TypeAheadLatin", "BM_TypeAheadAscii"},
                                       {"BM_TypeAheadDecomposedLatin", "BM_TypeAheadAscii"},
                                       {"BM_TypeAheadCyrillic", "BM_TypeAheadAscii"},
                                       {"BM_TypeAheadGreek", "BM_TypeAheadAscii"},
                                       {"BM_TypeAheadCjk", "BM_TypeAheadAscii"},
                                       {"BM_TypeAheadSupplementary", "BM_TypeAheadAscii"},
                                       {"BM_TypeAheadMixed", "BM_TypeAheadAscii"}});
}
