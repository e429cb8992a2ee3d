// Block coder of compressed files against zlib on the same 16384-byte blocks of three
// generated corpora: speed (MB/s), ratio (input / output, block headers counted) and the speed
// ratio to zlib levels 1 and 6.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "brov/base/files/File.h"
#include "support/RatioReporter.h"

namespace {

// At 16384 bytes a block, 8 MiB is exactly 512 blocks. The block loops hand over a full kBlock at
// every step without checking for a short tail, so this must stay a multiple of kBlock.
constexpr size_t kCorpus = 8u << 20;
constexpr int kBlock = Brov::File::kBlockSize;

// Each kind has its own fixed seed, so the coder and zlib work on identical bytes. Any kind other
// than 0 or 1 gives random bytes.
std::vector<uint8_t> MakeCorpus(int kind) {
  std::vector<uint8_t> v;
  v.reserve(kCorpus);
  std::mt19937 rng(1234 + kind);
  if (kind == 0) {  // configuration-like text
    static const char* lines[] = {"kuid <kuid:523:19724>\n", "category-region \"AU\"\n", "trackside 0.25\n",
                                  "mesh-table {\n", "  default {\n    mesh \"body.im\"\n  }\n}\n", "username \"Line 7\"\n"};
    while (v.size() < kCorpus) {
      const char* l = lines[rng() % 6];
      v.insert(v.end(), l, l + std::strlen(l));
    }
  } else if (kind == 1) {  // float records
    std::normal_distribution<float> d(0.f, 50.f);
    while (v.size() < kCorpus) {
      // Rounding to eighths clears the low mantissa bits, which leaves repetition for a coder to
      // find: 12.34 becomes 98.72, then 99, then 12.375, whose bit pattern 0x41460000 ends in two
      // zero bytes.
      float f = std::round(d(rng) * 8.f) / 8.f;
      uint8_t b[4];
      std::memcpy(b, &f, 4);
      v.insert(v.end(), b, b + 4);
    }
  } else {
    while (v.size() < kCorpus) v.push_back(static_cast<uint8_t>(rng()));
  }
  // The text loop appends whole lines and can run past the target, so the excess is cut here to
  // keep the blocks full.
  v.resize(kCorpus);
  return v;
}

const std::vector<uint8_t>& Corpus(int kind) {
  // The first call builds all three corpora, whichever kind it asks for. The benchmarks call this
  // before their timed loops, so generation is not measured. The index is not checked and must be
  // 0 to 2.
  static std::vector<uint8_t> corpora[3] = {MakeCorpus(0), MakeCorpus(1), MakeCorpus(2)};
  return corpora[kind];
}

// Indexed by corpus kind, so the order must follow MakeCorpus.
const char* kNames[] = {"text", "floats", "random"};

void BM_CfilCompress(benchmark::State& state) {
  const auto& in = Corpus(static_cast<int>(state.range(0)));
  std::vector<uint8_t> out(kBlock);
  size_t outBytes = 0;
  for (auto _ : state) {
    // Reset on every pass, so the ratio covers one pass over the corpus however many iterations
    // run.
    outBytes = 0;
    // The 2 is the block header, which adds 1024 bytes over 512 blocks.
    for (size_t at = 0; at < in.size(); at += kBlock) outBytes += 2 + Brov::File::CompressBlock(out.data(), in.data() + at, kBlock);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  state.counters["ratio"] = static_cast<double>(in.size()) / static_cast<double>(outBytes);
  state.SetLabel(kNames[state.range(0)]);
}

void BM_CfilDecompress(benchmark::State& state) {
  const auto& in = Corpus(static_cast<int>(state.range(0)));
  std::vector<std::vector<uint8_t>> blocks;
  for (size_t at = 0; at < in.size(); at += kBlock) {
    std::vector<uint8_t> b(kBlock);
    // The returned length becomes the vector's size, which the timed loop reads to tell stored
    // blocks from compressed ones.
    b.resize(static_cast<size_t>(Brov::File::CompressBlock(b.data(), in.data() + at, kBlock)));
    blocks.push_back(std::move(b));
  }
  std::vector<uint8_t> out(kBlock);
  for (auto _ : state) {
    for (const auto& b : blocks) {
      if (b.size() == static_cast<size_t>(kBlock))
        std::memcpy(out.data(), b.data(), kBlock);  // stored
      else
        Brov::File::DecompressBlock(out.data(), b.data(), static_cast<int>(b.size()));
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  state.SetLabel(kNames[state.range(0)]);
}

void BM_ZlibCompress(benchmark::State& state) {
  const auto& in = Corpus(static_cast<int>(state.range(0)));
  const int level = static_cast<int>(state.range(1));
  // compressBound gives zlib's worst case, which is larger than the block, so random data fits
  // too.
  std::vector<uint8_t> out(compressBound(kBlock));
  size_t outBytes = 0;
  for (auto _ : state) {
    outBytes = 0;
    for (size_t at = 0; at < in.size(); at += kBlock) {
      // compress2 takes the capacity in n and leaves the compressed size there, so n must be set
      // again for every block.
      uLongf n = out.size();
      compress2(out.data(), &n, in.data() + at, kBlock, level);
      outBytes += n;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  state.counters["ratio"] = static_cast<double>(in.size()) / static_cast<double>(outBytes);
  state.SetLabel(std::string(kNames[state.range(0)]) + " level " + std::to_string(level));
}

void BM_ZlibDecompress(benchmark::State& state) {
  const auto& in = Corpus(static_cast<int>(state.range(0)));
  const int level = static_cast<int>(state.range(1));
  std::vector<std::vector<uint8_t>> blocks;
  for (size_t at = 0; at < in.size(); at += kBlock) {
    std::vector<uint8_t> b(compressBound(kBlock));
    uLongf n = b.size();
    compress2(b.data(), &n, in.data() + at, kBlock, level);
    b.resize(n);
    blocks.push_back(std::move(b));
  }
  std::vector<uint8_t> out(kBlock);
  for (auto _ : state) {
    for (const auto& b : blocks) {
      uLongf n = kBlock;
      uncompress(out.data(), &n, b.data(), b.size());
    }
  }
  // Speed counts uncompressed bytes, as in the compression runs, so a corpus that packs well does
  // not look slower.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  state.SetLabel(std::string(kNames[state.range(0)]) + " level " + std::to_string(level));
}

}  // namespace

BENCHMARK(BM_CfilCompress)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CfilDecompress)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibCompress)->ArgsProduct({{0, 1, 2}, {1, 6}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibDecompress)->ArgsProduct({{0, 1, 2}, {1, 6}})->Unit(benchmark::kMillisecond);
// Every coder benchmark is paired with zlib at both levels, 12 pairs in all. The names must match
// the registered ones with their arguments, such as BM_CfilCompress/2 against BM_ZlibCompress/2/6,
// so a change to the argument ranges above has to be repeated here.
int main(int argc, char** argv) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const char* corpus : {"0", "1", "2"})
    for (const char* level : {"1", "6"}) {
      pairs.emplace_back(std::string("BM_CfilCompress/") + corpus,
                         std::string("BM_ZlibCompress/") + corpus + "/" + level);
      pairs.emplace_back(std::string("BM_CfilDecompress/") + corpus,
                         std::string("BM_ZlibDecompress/") + corpus + "/" + level);
    }
  return bench_support::RunWithRatios(argc, argv, pairs);
}
