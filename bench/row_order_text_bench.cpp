// Ordering a list of 300,000 rows by name, as the list's background sort and the search worker
// do, with names in Latin with accents, Cyrillic, Greek and CJK (each a quarter of the rows):
// texts order by Unicode collation through one collation key a row. The peer is the order of
// 300,000 ASCII names as the list made it before it collated (the names' bytes lower-cased
// through the code page's table, a key of their first eight, the rest compared when those are
// equal); the goal is within three times its time. Also the same order of the ASCII names, and
// of 20,000 names in the four scripts: the largest list the window's thread sorts itself (lists
// of more rows are sorted in the background), which should take well under 50 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lists/AssetColumns.h"
#include "lists/CContentLabelItem.h"
#include "lists/RowOrder.h"
#include "platform/CodePage.h"
#include "support/RatioReporter.h"
#include "support/UnicodeNames.h"

namespace {

using namespace gantrel;
using namespace benchsupport;

constexpr size_t kRows = 300000;
constexpr size_t kForegroundRows = 20000;

struct Rows {
  std::vector<std::unique_ptr<CContentLabelItem>> items;
  std::vector<CContentLabelItem*> pointers;
  explicit Rows(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      auto item = std::make_unique<CContentLabelItem>();
      item->info.name = name.c_str();
      pointers.push_back(item.get());
      items.push_back(std::move(item));
    }
  }
};

const Rows& AsciiRows() {
  static const Rows rows(MakeNames(kRows, {&AsciiLetters()}));
  return rows;
}

std::vector<std::string> ScriptNames(size_t count) {
  return MakeNames(count, {&LatinLetters(), &CyrillicLetters(), &GreekLetters(), &CjkLetters()});
}

void Order(benchmark::State& state, const Rows& rows) {
  for (auto _ : state) {
    RowOrder order(rows.pointers, kColumnName, true);
    order.Work();
    benchmark::DoNotOptimize(order.TakeRows());
  }
}

void BM_OrderAsciiNames(benchmark::State& state) { Order(state, AsciiRows()); }

void BM_OrderScriptNames(benchmark::State& state) {
  static const Rows rows(ScriptNames(kRows));
  Order(state, rows);
}

void BM_OrderScriptNamesOnTheWindowsThread(benchmark::State& state) {
  static const Rows rows(ScriptNames(kForegroundRows));
  Order(state, rows);
}

// The peer: the order as the list worked it out before it collated, on the same rows.
void BM_CodePageOrderAsciiNames(benchmark::State& state) {
  const Rows& rows = AsciiRows();
  const unsigned char* lower = platform::LowerTable();
  bool lead[256];
  for (int c = 0; c < 256; ++c) lead[c] = platform::IsLeadByte(static_cast<unsigned char>(c));
  struct Entry {
    uint64_t key;
    uint32_t index;
  };
  for (auto _ : state) {
    std::vector<Brov::String> texts;
    texts.reserve(rows.pointers.size());
    for (const CContentLabelItem* item : rows.pointers) texts.push_back(item->info.name);
    std::vector<Entry> entries;
    entries.reserve(texts.size());
    for (uint32_t i = 0; i < texts.size(); ++i) {
      const auto* p = reinterpret_cast<const unsigned char*>(texts[i].Text());
      uint64_t key = 0;
      bool ended = false, trail = false;
      for (int b = 0; b < 8; ++b) {
        const unsigned char c = ended ? 0 : p[b];
        ended = ended || c == 0;
        key = key << 8 | (ended ? 0u : (trail ? c : lower[c]));
        trail = !ended && !trail && lead[c];
      }
      entries.push_back(Entry{key, i});
    }
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
      if (a.key != b.key) return a.key < b.key;
      return (a.key & 0xFF) != 0 && platform::Stricmp(texts[a.index].Text(), texts[b.index].Text()) < 0;
    });
    std::vector<CContentLabelItem*> ordered;
    ordered.reserve(entries.size());
    for (const Entry& e : entries) ordered.push_back(rows.pointers[e.index]);
    benchmark::DoNotOptimize(ordered);
  }
}

BENCHMARK(BM_CodePageOrderAsciiNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderAsciiNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderScriptNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderScriptNamesOnTheWindowsThread)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench_support::RunWithRatios(argc, argv,
                                      {{"BM_OrderScriptNames", "BM_CodePageOrderAsciiNames"},
                                       {"BM_OrderAsciiNames", "BM_CodePageOrderAsciiNames"}});
}
