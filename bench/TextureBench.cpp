// Texture files and their images, each against its floor in the same run:
//  - loading a 1024 x 1024 32-bit texture file with its whole chain of levels, stored plain,
//    against reading the same file's bytes with Brov::File::Read;
//  - the same file with "LZSS"-coded levels, against unpacking those levels with
//    DecompressBlock alone;
//  - decoding a 1024 x 1024 DXT1 and DXT5 image to 32-bit pixels (what GetBitmap does),
//    against memcpy of the 4 MiB result.
// Prints the time of each run and, at the end, each ratio.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "brov/base/files/File.h"
#include "brov/gfx/PixelConverter.h"
#include "brov/gfx/TextureResource.h"
#include "brov/hub/Compress.h"
#include "brov/hub/PluginSystem.h"
#include "support/RatioReporter.h"

namespace {

using namespace Brov;

constexpr uint32_t kSide = 1024;

std::string U32(uint32_t v) {
  std::string out(4, '\0');
  // Lowest byte first, whatever the byte order of the machine: 0x106 becomes 06 01 00 00.
  for (int i = 0; i < 4; ++i) out[i] = char(v >> (8 * i));
  return out;
}

// The stored size counts the payload alone, not the eight bytes of tag and size before it.
std::string Chunk(const char* tag, const std::string& payload) { return tag + U32(uint32_t(payload.size())) + payload; }

std::string Info(uint32_t format, uint32_t levels, const char* codec) {
  std::string r;
  // Fifteen 32-bit values, then the bits of 1.0f, another 32-bit value and the 8-byte name: 60 + 8
  // + 8 = 76 bytes of payload.
  for (uint32_t v : {0x106u, 0u, levels, 1u, format, kSide, kSide, 0u, 2u, 2u, 0u, 1u, 1u, 0u, 0u}) r += U32(v);
  const float one = 1.0f;
  uint32_t bits;
  std::memcpy(&bits, &one, 4);
  r += U32(bits) + U32(1);
  std::string name(codec);
  // Pads or cuts the name to exactly eight bytes, so the chunk has the same size whichever codec
  // is named.
  name.resize(8, '\0');
  return Chunk("INFO", r + name);
}

struct Fixture {
  Fixture() {
    char pattern[] = "/tmp/texture-bench-XXXXXX";
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/texture-bench-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable copy with its own
    // terminator.
    std::vector<char> buffer(templ.begin(), templ.end());
    buffer.push_back('\0');
    folder = mkdtemp(buffer.data()) ? buffer.data() : pattern;
    Compress* lzss = PluginSystem::CreateInstanceOf(PString("LZSS"));
    // The fixed seed gives the same pixels and blocks on every run, so results can be compared
    // between runs.
    std::mt19937 random(7);
    const uint32_t levels = 11;
    std::string plain = Info(1, levels, ""), coded = Info(1, levels, "LZSS");
    for (uint32_t i = 0; i < levels; ++i) {
      // Levels are stored smallest first: i = 0 gives 1024 >> 10 = 1 pixel a side and i = 10 gives
      // the full 1024. The count of 11 follows from kSide and has to change with it.
      const uint32_t side = kSide >> (levels - 1 - i);
      // Smooth gradients with a little noise: compressible as real images are, not trivially.
      std::string level(size_t(side) * side * 4, '\0');
      // p / 4 % side is the pixel's column, so all four bytes of a pixel share one ramp value and
      // differ only by noise of 0 to 3. Column 400 gives 100 to 103. At the right edge of the
      // largest level the sum can pass 255 and wraps to a small byte.
      for (size_t p = 0; p < level.size(); ++p) level[p] = char((p / 4 % side) / 4 + (random() & 3));
      plain += Chunk("MMAP", level);
      // Packed data can be larger than its input, above all for the tiny levels, so there is room
      // to spare: a 4-byte level gets 4 + 2 + 1024 = 1030 bytes.
      std::string packed(level.size() + level.size() / 2 + 1024, '\0');
      const unsigned n = lzss ? lzss->CompressBlock(packed.data(), unsigned(packed.size()), level.data(),
                                                    unsigned(level.size()), 5)
                              : 0;
      packed.resize(n);
      packedLevels.push_back(packed);
      levelBytes.push_back(uint32_t(level.size()));
      // In the coded file each level starts with its unpacked size. packedLevels leaves that
      // prefix out, because BM_Decompress passes the size separately from levelBytes.
      coded += Chunk("MMAP", U32(uint32_t(level.size())) + packed);
    }
    if (lzss) lzss->Release();
    plainPath = folder + "/plain.texture";
    codedPath = folder + "/coded.texture";
    // The size in the header also counts the four bytes of "MMTF", hence the + 4. The whole file
    // adds the two fields in front as well, which is the + 12 in fileBytes.
    Write(plainPath, "JIRF" + U32(uint32_t(plain.size() + 4)) + "MMTF" + plain);
    Write(codedPath, "JIRF" + U32(uint32_t(coded.size() + 4)) + "MMTF" + coded);
    fileBytes = uint32_t(plain.size() + 12);
    for (int i = 0; i < 2; ++i) {
      // Random colour blocks with random indices.
      std::vector<unsigned char>& blocks = i == 0 ? dxt1 : dxt5;
      // One block covers 4 x 4 pixels, so there are 256 x 256 of them: 524,288 bytes for DXT1 at 8
      // bytes a block and 1,048,576 for DXT5 at 16.
      blocks.resize(size_t(kSide / 4) * (kSide / 4) * (i == 0 ? 8 : 16));
      for (unsigned char& b : blocks) b = static_cast<unsigned char>(random());
    }
    result.resize(size_t(kSide) * kSide * 4);
  }
  ~Fixture() {
    std::remove(plainPath.c_str());
    std::remove(codedPath.c_str());
    // rmdir only removes an empty folder, so both files have to go first.
    rmdir(folder.c_str());
  }
  // The stream is a temporary, so the file is flushed and closed by the end of the statement.
  static void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

  std::string folder, plainPath, codedPath;
  uint32_t fileBytes = 0;
  std::vector<std::string> packedLevels;
  std::vector<uint32_t> levelBytes;
  std::vector<unsigned char> dxt1, dxt5, result;
};

Fixture& Shared() {
  // Made by the first benchmark that asks for it. Each one does so before its timing loop, so the
  // setup is not measured.
  static Fixture f;
  return f;
}

void BM_FileRead(benchmark::State& state) {
  Fixture& f = Shared();
  // Allocated once outside the loop, so the floor covers opening and reading the file but not
  // getting memory.
  std::vector<unsigned char> buffer(f.fileBytes);
  for (auto _ : state) {
    File file;
    file.Open(f.plainPath.c_str(), File::kModeRead);
    benchmark::DoNotOptimize(file.Read(buffer.data(), 1, f.fileBytes));
  }
}
BENCHMARK(BM_FileRead)->Unit(benchmark::kMicrosecond);

void Load(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    // A new resource for each iteration makes every load start from nothing. Its construction and
    // destruction are timed with it.
    TextureResource t(PString(path.c_str()), nullptr);
    if (t.Load(path.c_str()) != 0) {
      state.SkipWithError("the texture did not load");
      return;
    }
    benchmark::DoNotOptimize(t.GetTable());
  }
}

void BM_LoadPlain(benchmark::State& state) { Load(state, Shared().plainPath); }
BENCHMARK(BM_LoadPlain)->Unit(benchmark::kMicrosecond);

void BM_Decompress(benchmark::State& state) {
  Fixture& f = Shared();
  Compress* lzss = PluginSystem::CreateInstanceOf(PString("LZSS"));
  if (!lzss) {
    state.SkipWithError("no LZSS compressor");
    return;
  }
  // Sized for the largest level. Every level is unpacked to the start of the same buffer, over the
  // one before.
  std::vector<unsigned char> out(size_t(kSide) * kSide * 4);
  for (auto _ : state)
    for (size_t i = 0; i < f.packedLevels.size(); ++i)
      benchmark::DoNotOptimize(lzss->DecompressBlock(out.data(), f.levelBytes[i], f.packedLevels[i].data(),
                                                     unsigned(f.packedLevels[i].size())));
  lzss->Release();
}
BENCHMARK(BM_Decompress)->Unit(benchmark::kMicrosecond);

void BM_LoadCoded(benchmark::State& state) { Load(state, Shared().codedPath); }
BENCHMARK(BM_LoadCoded)->Unit(benchmark::kMicrosecond);

void BM_Memcpy(benchmark::State& state) {
  Fixture& f = Shared();
  std::vector<unsigned char> out(f.result.size());
  for (auto _ : state) {
    std::memcpy(out.data(), f.result.data(), out.size());
    // Nothing reads the copy, so this keeps the compiler from treating the stores as dead and
    // removing them.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);

void Decode(benchmark::State& state, const std::vector<unsigned char>& blocks, int format) {
  for (auto _ : state) {
    // The caller owns the returned bitmap, and the unique_ptr frees it inside the loop. The time
    // therefore includes its allocation and release, while BM_Memcpy writes into one buffer it
    // keeps.
    std::unique_ptr<Bitmap> bitmap(PixelConverter::Decode(blocks.data(), blocks.size(), format, kSide, kSide));
    benchmark::DoNotOptimize(bitmap.get());
  }
}

void BM_DecodeDxt1(benchmark::State& state) { Decode(state, Shared().dxt1, 10); }
BENCHMARK(BM_DecodeDxt1)->Unit(benchmark::kMicrosecond);

void BM_DecodeDxt5(benchmark::State& state) { Decode(state, Shared().dxt5, 12); }
BENCHMARK(BM_DecodeDxt5)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Each pair names the subject first and its floor second, spelled as registered. Both decoders
  // share BM_Memcpy, since their results have the same size.
  return bench_support::RunWithRatios(argc, argv,
                                      {{"BM_LoadPlain", "BM_FileRead"},
                                       {"BM_LoadCoded", "BM_Decompress"},
                                       {"BM_DecodeDxt1", "BM_Memcpy"},
                                       {"BM_DecodeDxt5", "BM_Memcpy"}});
}
