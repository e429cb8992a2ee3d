// Throughput and ratio of the LZSS block coder at levels 1, 5 and 9, against zlib at 1, 6 and
// 9, zstd at 1, 3 and 9 and lz4 (fast and high compression), over a generated corpus of the
// kinds of files packages hold, made before any timing. Each file is one block. At the end:
// each LZSS level's compression and decompression speed as a ratio to each peer's.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <lz4hc.h>
#include <zlib.h>
#include <zstd.h>

#include <map>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "brov/hub/LZSSCompress.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A xorshift generator, passed by reference through the corpus builders so they all draw from one
// stream. The state must not be zero, since shifts and xors of zero give zero for ever. An extra
// draw, or a changed order of draws, alters everything generated after it.
struct Rng {
  uint32_t s;
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  // Takes 24 bits because a float holds every integer up to 2^24 exactly, so the result is at
  // least 0 and stays below 1: the largest draw, 0xFFFFFF, gives 16777215/16777216, with no
  // rounding up to 1.
  float Unit() { return static_cast<float>(Next() & 0xFFFFFF) / 16777216.0f; }
};

void PutU32(Bytes& b, uint32_t v) {
  // Low byte first whatever the machine's byte order: 0x01020304 is stored as 04 03 02 01.
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutFloat(Bytes& b, float f) {
  uint32_t v;
  // Copying the bits avoids reading a float through an integer pointer, which the language does
  // not allow.
  std::memcpy(&v, &f, 4);
  PutU32(b, v);
}

// Asset configuration texts: nested tag containers with names, identifiers and numbers.
Bytes ConfigText(Rng& r, size_t size) {
  // The count, 15, is repeated by hand in the two `% 15` draws below; a change to this list must
  // change both.
  static const char* const tags[] = {"kuid", "username", "kind", "category-class", "category-region",
                                     "trackside", "mesh-table", "texture", "light", "auto-create",
                                     "bogey", "attachment", "effects", "description", "thumbnails"};
  std::string s;
  int depth = 0;
  // The last entry may run past `size`, so the text is cut to length afterwards. That can end it
  // in the middle of a line, with containers still open.
  while (s.size() < size) {
    const char* tag = tags[r.Next() % 15];
    s.append(static_cast<size_t>(depth) * 2, ' ');
    switch (r.Next() % 6) {
      case 0:
        // Nesting stops at four levels, which bounds the indentation at eight spaces. The brace
        // stands on a line of its own and so needs its own indentation.
        if (depth < 4) {
          s += tag;
          s += "\n";
          s.append(static_cast<size_t>(depth) * 2, ' ');
          s += "{\n";
          ++depth;
        }
        break;
      case 1:
        if (depth > 0) {
          --depth;
          s += "}\n";
        }
        break;
      case 2:
        s += std::string(tag) + " <kuid2:" + std::to_string(r.Next() % 700000) + ":" +
             std::to_string(r.Next() % 100000) + ":" + std::to_string(r.Next() % 4) + ">\n";
        break;
      case 3:
        // The cast to int comes before the subtraction so that values run from -1000 to 999; in
        // unsigned arithmetic anything below 1000 would wrap to a huge number.
        s += std::string(tag) + " " + std::to_string(static_cast<int>(r.Next() % 2000) - 1000) + "," +
             std::to_string(r.Next() % 100) + "\n";
        break;
      // Takes draws 4 and 5, so quoted file names are picked twice as often as any other kind of
      // entry.
      default:
        s += std::string(tag) + " \"" + tags[r.Next() % 15] + "-" + std::to_string(r.Next() % 50) + ".im\"\n";
        break;
    }
  }
  s.resize(size);
  return Bytes(s.begin(), s.end());
}

// Mesh-like binary: vertex records of slowly varying floats, then 16-bit index lists.
Bytes MeshBinary(Rng& r, size_t size) {
  Bytes b;
  float x = 0, y = 0, z = 0;
  // Three quarters of the file are 32-byte vertex records, and the last record may overrun that
  // mark. For a size of 20,000 the mark is 15,000: 469 records take 15,008 bytes, leaving 4,992
  // for 832 index triples of 6 bytes.
  const size_t vertexBytes = size * 3 / 4;
  while (b.size() < vertexBytes) {
    // A random walk: Unit() less a half is centred on zero, so x and y move by at most 0.05 a
    // vertex and z by 0.025. Neighbouring records therefore tend to share their high float bytes.
    x += (r.Unit() - 0.5f) * 0.1f;
    y += (r.Unit() - 0.5f) * 0.1f;
    z += (r.Unit() - 0.5f) * 0.05f;
    PutFloat(b, x);
    PutFloat(b, y);
    PutFloat(b, z);
    PutFloat(b, 0.0f);  // normal
    PutFloat(b, 1.0f);
    PutFloat(b, 0.0f);
    // Drawn afresh for each vertex, unlike the position, so these eight bytes give a coder little
    // to match.
    PutFloat(b, r.Unit());  // texture coordinates
    PutFloat(b, r.Unit());
  }
  uint16_t base = 0;
  while (b.size() < size) {
    for (uint16_t v : {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2)}) {
      b.push_back(static_cast<uint8_t>(v));
      b.push_back(static_cast<uint8_t>(v >> 8));
    }
    // Moving on by one or two makes each triple share two or one of its indices with the triple
    // before.
    base = static_cast<uint16_t>(base + 1 + (r.Next() & 1));
  }
  b.resize(size);
  return b;
}

// Images: 24- or 32-bit pixels with gradients, flat areas and noise; or a high-entropy block
// standing for JPEG data.
Bytes Image(Rng& r, size_t size, int kind) {
  Bytes b;
  // Here each byte is the low byte of a fresh draw, so there is next to nothing to compress.
  if (kind == 2) {
    while (b.size() < size) b.push_back(static_cast<uint8_t>(r.Next()));
    return b;
  }
  const int channels = kind == 0 ? 3 : 4;
  const int width = 512;
  // There is no fixed height: rows of 512 pixels are added until the size is reached, and the
  // final resize trims a pixel that overran it.
  for (int y = 0; b.size() < size; ++y) {
    for (int x = 0; x < width && b.size() < size; ++x) {
      // Cuts the image into 64 by 64 tiles and makes every third diagonal of tiles flat. In the
      // top row, x from 0 to 63 is flat, 64 to 191 is not, and 192 to 255 is flat again.
      const bool flat = ((x / 64) + (y / 64)) % 3 == 0;
      // Noise runs from -4 to 4, and one draw serves all channels of the pixel. Flat pixels draw
      // nothing.
      const int noise = flat ? 0 : static_cast<int>(r.Next() % 9) - 4;
      const int g = flat ? 128 : (x + y) / 4 + noise;
      // The casts keep the low 8 bits, so gradients wrap instead of clamping: with y 0 and noise
      // -4, the third channel becomes 252.
      b.push_back(static_cast<uint8_t>(g));
      b.push_back(static_cast<uint8_t>(flat ? 90 : x / 2 + noise));
      b.push_back(static_cast<uint8_t>(flat ? 200 : y / 2 + noise));
      if (channels == 4) b.push_back(flat ? 255 : static_cast<uint8_t>(200 + noise));
    }
  }
  b.resize(size);
  return b;
}

// The values index the corpus arrays and the names below, and are also passed as benchmark
// arguments. kAll is a class like the others; kClasses is the count and must stay last.
enum Class { kText, kMesh, kImages, kAll, kClasses };
const char* const kClassNames[] = {"text", "mesh", "images", "all"};

// Holds every file twice, once under its own class and once under kAll, so a run over either walks
// one plain vector.
struct Corpus {
  std::vector<Bytes> files[kClasses];
  size_t bytes[kClasses] = {};

  Corpus() {
    Rng r{0x2545F491u};
    auto add = [&](Class c, Bytes data) {
      bytes[c] += data.size();
      bytes[kAll] += data.size();
      // The copy has to come before the move on the next line, which gives up the contents of
      // `data`. The same holds for the sizes taken above.
      files[kAll].push_back(data);
      files[c].push_back(std::move(data));
    };
    // About 12 MB, in file sizes a package holds.
    for (int i = 0; i < 120; ++i) add(kText, ConfigText(r, 2000 + r.Next() % 60000));
    for (int i = 0; i < 40; ++i) add(kMesh, MeshBinary(r, 20000 + r.Next() % 200000));
    // Sizes run from 50,000 to 349,999 bytes, and `i % 3` gives ten images each of 24-bit, 32-bit
    // and high-entropy data.
    for (int i = 0; i < 30; ++i) add(kImages, Image(r, 50000 + r.Next() % 300000, i % 3));
  }
};

Corpus& TheCorpus() {
  // Built on the first call, which is why main calls this once before the benchmarks start.
  static Corpus corpus;
  return corpus;
}

// blocks[i] is the packed form of files[i] of the same class. The Unpack functions rely on that
// order, as they take each output size from the corpus.
struct Packed {
  std::vector<Bytes> blocks;
  size_t bytes = 0;
};

Packed PackLZSS(Class c, unsigned level) {
  // One coder object serves all files of a pass, so its construction falls into the measured time
  // once per pass, not once per file.
  Brov::LZSSCompress lzss;
  Packed p;
  for (const Bytes& f : TheCorpus().files[c]) {
    Bytes out(f.size() + 1);
    const unsigned n = lzss.CompressBlock(out.data(), static_cast<unsigned>(out.size()), f.data(),
                                          static_cast<unsigned>(f.size()), level);
    out.resize(n);
    p.bytes += n;
    p.blocks.push_back(std::move(out));
  }
  return p;
}

Packed PackZlib(Class c, int level) {
  Packed p;
  for (const Bytes& f : TheCorpus().files[c]) {
    // `n` goes in as the buffer's capacity and comes back as the packed length, so it must be set
    // anew for each file.
    uLongf n = compressBound(f.size());
    Bytes out(n);
    compress2(out.data(), &n, f.data(), f.size(), level);
    out.resize(n);
    p.bytes += n;
    p.blocks.push_back(std::move(out));
  }
  return p;
}

Packed PackZstd(Class c, int level) {
  Packed p;
  for (const Bytes& f : TheCorpus().files[c]) {
    Bytes out(ZSTD_compressBound(f.size()));
    const size_t n = ZSTD_compress(out.data(), out.size(), f.data(), f.size(), level);
    // The size and the error code share one return value, so the check must come before `n` is
    // used as a length.
    if (ZSTD_isError(n)) std::abort();
    out.resize(n);
    p.bytes += n;
    p.blocks.push_back(std::move(out));
  }
  return p;
}

// Level 1 is the fast coder, higher levels the high-compression one.
Packed PackLZ4(Class c, int level) {
  Packed p;
  for (const Bytes& f : TheCorpus().files[c]) {
    Bytes out(static_cast<size_t>(LZ4_compressBound(static_cast<int>(f.size()))));
    const auto* in = reinterpret_cast<const char*>(f.data());
    auto* to = reinterpret_cast<char*>(out.data());
    const int n = level <= 1 ? LZ4_compress_default(in, to, static_cast<int>(f.size()), static_cast<int>(out.size()))
                             : LZ4_compress_HC(in, to, static_cast<int>(f.size()), static_cast<int>(out.size()), level);
    // LZ4 reports failure as 0, which would otherwise be stored as an empty block.
    if (n <= 0) std::abort();
    out.resize(static_cast<size_t>(n));
    p.bytes += static_cast<size_t>(n);
    p.blocks.push_back(std::move(out));
  }
  return p;
}

void UnpackZstd(Class c, const Packed& p) {
  Bytes out;
  const auto& files = TheCorpus().files[c];
  for (size_t i = 0; i < files.size(); ++i) {
    out.resize(files[i].size());
    // An error code is a size_t near the top of its range, so this one comparison catches errors
    // as well as a wrong length.
    if (ZSTD_decompress(out.data(), out.size(), p.blocks[i].data(), p.blocks[i].size()) != files[i].size())
      std::abort();
  }
}

void UnpackLZ4(Class c, const Packed& p) {
  Bytes out;
  const auto& files = TheCorpus().files[c];
  for (size_t i = 0; i < files.size(); ++i) {
    out.resize(files[i].size());
    const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(p.blocks[i].data()),
                                      reinterpret_cast<char*>(out.data()), static_cast<int>(p.blocks[i].size()),
                                      static_cast<int>(out.size()));
    // Malformed input gives a negative result, which fails this comparison too.
    if (n != static_cast<int>(files[i].size())) std::abort();
  }
}

void UnpackLZSS(Class c, const Packed& p) {
  Brov::LZSSCompress lzss;
  // The buffer is reused from file to file, so it allocates again only when a file is larger than
  // those before.
  Bytes out;
  const auto& files = TheCorpus().files[c];
  for (size_t i = 0; i < files.size(); ++i) {
    out.resize(files[i].size());
    const unsigned n = lzss.DecompressBlock(out.data(), static_cast<unsigned>(out.size()), p.blocks[i].data(),
                                            static_cast<unsigned>(p.blocks[i].size()));
    if (n != files[i].size()) std::abort();
  }
}

void UnpackZlib(Class c, const Packed& p) {
  Bytes out;
  const auto& files = TheCorpus().files[c];
  for (size_t i = 0; i < files.size(); ++i) {
    out.resize(files[i].size());
    // Capacity on the way in, unpacked length on the way out, hence reset for each file.
    uLongf n = out.size();
    if (uncompress(out.data(), &n, p.blocks[i].data(), p.blocks[i].size()) != Z_OK || n != files[i].size())
      std::abort();
  }
}

void Report(benchmark::State& state, Class c, size_t packedBytes) {
  // Counts unpacked bytes in both directions, which makes compression and decompression speeds
  // comparable between coders. RatioReporter reads the rate that the library derives from this.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TheCorpus().bytes[c]));
  // Packed over unpacked size, so smaller is better: 0.25 means a quarter of the original.
  state.counters["ratio"] = static_cast<double>(packedBytes) / static_cast<double>(TheCorpus().bytes[c]);
  state.SetLabel(kClassNames[c]);
}

void BM_LZSSCompress(benchmark::State& state) {
  const Class c = static_cast<Class>(state.range(0));
  size_t packed = 0;
  // range(0) is the class and range(1) the level, in the order Levels passes them. Allocating the
  // output blocks is part of the measured time.
  for (auto _ : state) packed = PackLZSS(c, static_cast<unsigned>(state.range(1))).bytes;
  Report(state, c, packed);
}

void BM_LZSSDecompress(benchmark::State& state) {
  const Class c = static_cast<Class>(state.range(0));
  // Packing happens before the loop, so only unpacking is timed.
  const Packed p = PackLZSS(c, static_cast<unsigned>(state.range(1)));
  for (auto _ : state) UnpackLZSS(c, p);
  Report(state, c, p.bytes);
}

void BM_ZlibCompress(benchmark::State& state) {
  const Class c = static_cast<Class>(state.range(0));
  size_t packed = 0;
  for (auto _ : state) packed = PackZlib(c, static_cast<int>(state.range(1))).bytes;
  Report(state, c, packed);
}

void BM_ZlibUncompress(benchmark::State& state) {
  const Class c = static_cast<Class>(state.range(0));
  const Packed p = PackZlib(c, static_cast<int>(state.range(1)));
  for (auto _ : state) UnpackZlib(c, p);
  Report(state, c, p.bytes);
}

void BM_ZstdCompress(benchmark::State& state) {
  const Class c = static_cast<Class>(state.range(0));
  size_t packed = 0;
  for (auto _ : state) packed = PackZstd(c, static_cast<int>(state.range(1))).bytes;
  Report(state, c, packed);
}

void BM_ZstdDecompress(benchmark::State& state) {
  const Class c = static_cast<Class>(state.range(0));
  const Packed p = PackZstd(c, static_cast<int>(state.range(1)));
  for (auto _ : state) UnpackZstd(c, p);
  Report(state, c, p.bytes);
}

void BM_LZ4Compress(benchmark::State& state) {
  const Class c = static_cast<Class>(state.range(0));
  size_t packed = 0;
  for (auto _ : state) packed = PackLZ4(c, static_cast<int>(state.range(1))).bytes;
  Report(state, c, packed);
}

void BM_LZ4Decompress(benchmark::State& state) {
  const Class c = static_cast<Class>(state.range(0));
  const Packed p = PackLZ4(c, static_cast<int>(state.range(1)));
  for (auto _ : state) UnpackLZ4(c, p);
  Report(state, c, p.bytes);
}

// Iterations and repetitions are Google Benchmark's (--benchmark_min_time,
// --benchmark_repetitions).
void Levels(benchmark::internal::Benchmark* b, std::initializer_list<int> levels) {
  // Registers each class with each level, so three levels make 12 runs. The arguments become part
  // of the run's name: class 3 at level 9 is "3/9", the form PrintRatios looks up.
  for (int c = 0; c < kClasses; ++c)
    for (int level : levels) b->Args({c, level});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_LZSSCompress)->Apply([](benchmark::internal::Benchmark* b) { Levels(b, {1, 5, 9}); });
BENCHMARK(BM_LZSSDecompress)->Apply([](benchmark::internal::Benchmark* b) { Levels(b, {1, 5, 9}); });
// Level 6 has to stay in this list, as level 3 in zstd's and 1 in LZ4's: PrintRatios looks up
// exactly those peer runs.
BENCHMARK(BM_ZlibCompress)->Apply([](benchmark::internal::Benchmark* b) { Levels(b, {1, 6, 9}); });
BENCHMARK(BM_ZlibUncompress)->Apply([](benchmark::internal::Benchmark* b) { Levels(b, {1, 6, 9}); });
BENCHMARK(BM_ZstdCompress)->Apply([](benchmark::internal::Benchmark* b) { Levels(b, {1, 3, 9}); });
BENCHMARK(BM_ZstdDecompress)->Apply([](benchmark::internal::Benchmark* b) { Levels(b, {1, 3, 9}); });
BENCHMARK(BM_LZ4Compress)->Apply([](benchmark::internal::Benchmark* b) { Levels(b, {1, 9}); });
BENCHMARK(BM_LZ4Decompress)->Apply([](benchmark::internal::Benchmark* b) { Levels(b, {1, 9}); });

// Console output as usual; keeps the speed (bytes per second, the mean when repeated) of every
// run for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // With repetitions, the median and deviation carry the same run name as the mean and would
      // overwrite it in the map.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean") continue;
      const auto speed = run.counters.find("bytes_per_second");
      if (speed != run.counters.end()) speed_[run.run_name.function_name + "/" + run.run_name.args] = speed->second.value;
    }
  }

  // For each class: every LZSS level against zlib 6, zstd 3 and lz4 (fast), compression and
  // decompression speed as LZSS / peer.
  void PrintRatios() const {
    struct Peer {
      const char* name;
      const char* compress;
      const char* decompress;
      int level;
    };
    // The names and levels must match the registered benchmarks; a pair that was not run simply
    // yields a ratio of 0.
    const Peer peers[] = {{"zlib 6", "BM_ZlibCompress", "BM_ZlibUncompress", 6},
                          {"zstd 3", "BM_ZstdCompress", "BM_ZstdDecompress", 3},
                          {"lz4", "BM_LZ4Compress", "BM_LZ4Decompress", 1}};
    std::printf("\n%-8s %-8s %-8s %18s %18s\n", "class", "LZSS", "peer", "compress x peer", "decompress x peer");
    for (int c = 0; c < kClasses; ++c) {
      for (int level : {1, 5, 9}) {
        for (const Peer& peer : peers) {
          const std::string args = std::to_string(c) + "/" + std::to_string(level);
          const std::string peerArgs = std::to_string(c) + "/" + std::to_string(peer.level);
          const double pack = Ratio("BM_LZSSCompress/" + args, std::string(peer.compress) + "/" + peerArgs);
          const double unpack = Ratio("BM_LZSSDecompress/" + args, std::string(peer.decompress) + "/" + peerArgs);
          // Leaves out a row only when neither direction was measured. If a filter ran just the
          // compression benchmarks, the row still appears, with 0.00 for decompression.
          if (pack <= 0 && unpack <= 0) continue;
          std::printf("%-8s %-8d %-8s %18.2f %18.2f\n", kClassNames[c], level, peer.name, pack, unpack);
        }
      }
    }
  }

 private:
  // Speed of `a` over speed of `b`, so 300 MB/s against 150 gives 2. Returns 0 when either run is
  // absent or the peer's speed is not positive.
  double Ratio(const std::string& a, const std::string& b) const {
    const auto x = speed_.find(a), y = speed_.find(b);
    return x != speed_.end() && y != speed_.end() && y->second > 0 ? x->second / y->second : 0;
  }
  std::map<std::string, double> speed_;
};

template <class F>
double Seconds(F&& f) {
  // The steady clock never goes backwards, so a change of the system time cannot distort the
  // interval.
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best of a warm-up run and five timed runs: one cold run would put the first coder's
// cache misses into its figure.
template <class F>
double Best(F&& f) {
  f();
  // This is the first of the five timed runs and the loop adds four, so `f` is called six times in
  // all.
  double best = Seconds(f);
  for (int i = 1; i < 5; ++i) best = std::min(best, Seconds(f));
  return best;
}

// LZSS level 9 against zlib level 6 over the whole corpus: compression speed, decompression
// speed and size, each as LZSS / zlib (each figure the best of five warm runs).
void PrintComparison() {
  Packed lzss;
  Packed zlib;
  const double lzssPack = Best([&] { lzss = PackLZSS(kAll, 9); });
  const double zlibPack = Best([&] { zlib = PackZlib(kAll, 6); });
  // Unpacks what the last packing run left in `lzss`, so the packing measurements must come first.
  const double lzssUnpack = Best([&] { UnpackLZSS(kAll, lzss); });
  const double zlibUnpack = Best([&] { UnpackZlib(kAll, zlib); });
  Packed zstd, lz4;
  const double zstdPack = Best([&] { zstd = PackZstd(kAll, 3); });
  const double lz4Pack = Best([&] { lz4 = PackLZ4(kAll, 1); });
  const double zstdUnpack = Best([&] { UnpackZstd(kAll, zstd); });
  const double lz4Unpack = Best([&] { UnpackLZ4(kAll, lz4); });
  // Millions of bytes, not 2^20; multiplying by 1e6 below gives the byte count back for the
  // ratios.
  const double mb = static_cast<double>(TheCorpus().bytes[kAll]) / 1e6;
  std::printf("\nCorpus: %.1f MB in %zu files\n", mb, TheCorpus().files[kAll].size());
  std::printf("LZSS 9:  compress %.1f MB/s, decompress %.1f MB/s, ratio %.3f\n", mb / lzssPack, mb / lzssUnpack,
              static_cast<double>(lzss.bytes) / (mb * 1e6));
  std::printf("zlib 6:  compress %.1f MB/s, decompress %.1f MB/s, ratio %.3f\n", mb / zlibPack, mb / zlibUnpack,
              static_cast<double>(zlib.bytes) / (mb * 1e6));
  std::printf("zstd 3:  compress %.1f MB/s, decompress %.1f MB/s, ratio %.3f\n", mb / zstdPack, mb / zstdUnpack,
              static_cast<double>(zstd.bytes) / (mb * 1e6));
  std::printf("lz4:     compress %.1f MB/s, decompress %.1f MB/s, ratio %.3f\n", mb / lz4Pack, mb / lz4Unpack,
              static_cast<double>(lz4.bytes) / (mb * 1e6));
  // Speeds are the inverse of times, so zlib's time is on top: 1.0 s against 0.5 s for LZSS prints
  // 2.00. Size is divided directly, so below 1 means LZSS packed smaller.
  std::printf("LZSS 9 / zlib 6: compression speed %.2f, decompression speed %.2f, size %.3f\n",
              zlibPack / lzssPack, zlibUnpack / lzssUnpack,
              static_cast<double>(lzss.bytes) / static_cast<double>(zlib.bytes));
}

}  // namespace

int main(int argc, char** argv) {
  // Removes the options the library knows from argv; whatever is left is reported next and ends
  // the program before the corpus is built.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TheCorpus();  // made before any timing
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  // Does its own timing outside the library, so it runs in full whatever benchmark filter was
  // given.
  PrintComparison();
  return 0;
}
