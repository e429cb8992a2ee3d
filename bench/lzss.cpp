// Throughput and ratio of the LZSS block coder at levels 1, 5 and 9, against zlib at 1, 6 and
// 9, over a generated corpus of the kinds of files packages hold. Each file is one block.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "brov/LZSSCompress.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Rng {
  uint32_t s;
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  float Unit() { return static_cast<float>(Next() & 0xFFFFFF) / 16777216.0f; }
};

void PutU32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutFloat(Bytes& b, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  PutU32(b, v);
}

// Asset configuration texts: nested tag containers with names, identifiers and numbers.
Bytes ConfigText(Rng& r, size_t size) {
  static const char* const tags[] = {"kuid", "username", "kind", "category-class", "category-region",
                                     "trackside", "mesh-table", "texture", "light", "auto-create",
                                     "bogey", "attachment", "effects", "description", "thumbnails"};
  std::string s;
  int depth = 0;
  while (s.size() < size) {
    const char* tag = tags[r.Next() % 15];
    s.append(static_cast<size_t>(depth) * 2, ' ');
    switch (r.Next() % 6) {
      case 0:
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
        s += std::string(tag) + " " + std::to_string(static_cast<int>(r.Next() % 2000) - 1000) + "," +
             std::to_string(r.Next() % 100) + "\n";
        break;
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
  const size_t vertexBytes = size * 3 / 4;
  while (b.size() < vertexBytes) {
    x += (r.Unit() - 0.5f) * 0.1f;
    y += (r.Unit() - 0.5f) * 0.1f;
    z += (r.Unit() - 0.5f) * 0.05f;
    PutFloat(b, x);
    PutFloat(b, y);
    PutFloat(b, z);
    PutFloat(b, 0.0f);  // normal
    PutFloat(b, 1.0f);
    PutFloat(b, 0.0f);
    PutFloat(b, r.Unit());  // texture coordinates
    PutFloat(b, r.Unit());
  }
  uint16_t base = 0;
  while (b.size() < size) {
    for (uint16_t v : {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2)}) {
      b.push_back(static_cast<uint8_t>(v));
      b.push_back(static_cast<uint8_t>(v >> 8));
    }
    base = static_cast<uint16_t>(base + 1 + (r.Next() & 1));
  }
  b.resize(size);
  return b;
}

// Images: 24- or 32-bit pixels with gradients, flat areas and noise; or a high-entropy block
// standing for JPEG data.
Bytes Image(Rng& r, size_t size, int kind) {
  Bytes b;
  if (kind == 2) {
    while (b.size() < size) b.push_back(static_cast<uint8_t>(r.Next()));
    return b;
  }
  const int channels = kind == 0 ? 3 : 4;
  const int width = 512;
  for (int y = 0; b.size() < size; ++y) {
    for (int x = 0; x < width && b.size() < size; ++x) {
      const bool flat = ((x / 64) + (y / 64)) % 3 == 0;
      const int noise = flat ? 0 : static_cast<int>(r.Next() % 9) - 4;
      const int g = flat ? 128 : (x + y) / 4 + noise;
      b.push_back(static_cast<uint8_t>(g));
      b.push_back(static_cast<uint8_t>(flat ? 90 : x / 2 + noise));
      b.push_back(static_cast<uint8_t>(flat ? 200 : y / 2 + noise));
      if (channels == 4) b.push_back(flat ? 255 : static_cast<uint8_t>(200 + noise));
    }
  }
  b.resize(size);
  return b;
}

enum Class { kText, kMesh, kImages, kAll, kClasses };
const char* const kClassNames[] = {"text", "mesh", "images", "all"};

struct Corpus {
  std::vector<Bytes> files[kClasses];
  size_t bytes[kClasses] = {};

  Corpus() {
    Rng r{0x2545F491u};
    auto add = [&](Class c, Bytes data) {
      bytes[c] += data.size();
      bytes[kAll] += data.size();
      files[kAll].push_back(data);
      files[c].push_back(std::move(data));
    };
    // About 12 MB, in file sizes a package holds.
    for (int i = 0; i < 120; ++i) add(kText, ConfigText(r, 2000 + r.Next() % 60000));
    for (int i = 0; i < 40; ++i) add(kMesh, MeshBinary(r, 20000 + r.Next() % 200000));
    for (int i = 0; i < 30; ++i) add(kImages, Image(r, 50000 + r.Next() % 300000, i % 3));
  }
};

Corpus& TheCorpus() {
  static Corpus corpus;
  return corpus;
}

struct Packed {
  std::vector<Bytes> blocks;
  size_t bytes = 0;
};

Packed PackLZSS(Class c, unsigned level) {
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
    uLongf n = compressBound(f.size());
    Bytes out(n);
    compress2(out.data(), &n, f.data(), f.size(), level);
    out.resize(n);
    p.bytes += n;
    p.blocks.push_back(std::move(out));
  }
  return p;
}

void UnpackLZSS(Class c, const Packed& p) {
  Brov::LZSSCompress lzss;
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
    uLongf n = out.size();
    if (uncompress(out.data(), &n, p.blocks[i].data(), p.blocks[i].size()) != Z_OK || n != files[i].size())
      std::abort();
  }
}

void Report(benchmark::State& state, Class c, size_t packedBytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TheCorpus().bytes[c]));
  state.counters["ratio"] = static_cast<double>(packedBytes) / static_cast<double>(TheCorpus().bytes[c]);
  state.SetLabel(kClassNames[c]);
}

void BM_LZSSCompress(benchmark::State& state) {
  const Class c = static_cast<Class>(state.range(0));
  size_t packed = 0;
  for (auto _ : state) packed = PackLZSS(c, static_cast<unsigned>(state.range(1))).bytes;
  Report(state, c, packed);
}

void BM_LZSSDecompress(benchmark::State& state) {
  const Class c = static_cast<Class>(state.range(0));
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

void Levels(benchmark::internal::Benchmark* b, std::initializer_list<int> levels) {
  for (int c = 0; c < kClasses; ++c)
    for (int level : levels) b->Args({c, level});
  b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);
}

BENCHMARK(BM_LZSSCompress)->Apply([](benchmark::internal::Benchmark* b) { Levels(b, {1, 5, 9}); });
BENCHMARK(BM_LZSSDecompress)->Apply([](benchmark::internal::Benchmark* b) { Levels(b, {1, 5, 9}); });
BENCHMARK(BM_ZlibCompress)->Apply([](benchmark::internal::Benchmark* b) { Levels(b, {1, 6, 9}); });
BENCHMARK(BM_ZlibUncompress)->Apply([](benchmark::internal::Benchmark* b) { Levels(b, {1, 6, 9}); });

template <class F>
double Seconds(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// LZSS level 9 against zlib level 6 over the whole corpus: compression speed, decompression
// speed and size, each as LZSS / zlib.
void PrintComparison() {
  Packed lzss;
  Packed zlib;
  const double lzssPack = Seconds([&] { lzss = PackLZSS(kAll, 9); });
  const double zlibPack = Seconds([&] { zlib = PackZlib(kAll, 6); });
  const double lzssUnpack = Seconds([&] { UnpackLZSS(kAll, lzss); });
  const double zlibUnpack = Seconds([&] { UnpackZlib(kAll, zlib); });
  const double mb = static_cast<double>(TheCorpus().bytes[kAll]) / 1e6;
  std::printf("\nCorpus: %.1f MB in %zu files\n", mb, TheCorpus().files[kAll].size());
  std::printf("LZSS 9:  compress %.1f MB/s, decompress %.1f MB/s, ratio %.3f\n", mb / lzssPack, mb / lzssUnpack,
              static_cast<double>(lzss.bytes) / (mb * 1e6));
  std::printf("zlib 6:  compress %.1f MB/s, decompress %.1f MB/s, ratio %.3f\n", mb / zlibPack, mb / zlibUnpack,
              static_cast<double>(zlib.bytes) / (mb * 1e6));
  std::printf("LZSS 9 / zlib 6: compression speed %.2f, decompression speed %.2f, size %.3f\n",
              zlibPack / lzssPack, zlibUnpack / lzssUnpack,
              static_cast<double>(lzss.bytes) / static_cast<double>(zlib.bytes));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintComparison();
  return 0;
}
