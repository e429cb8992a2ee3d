// Bitmap row operations against memcpy/memset on 1024 x 1024 images, and loading a 1024 x 768
// JPEG file against a direct libjpeg-turbo decode of the same file (both read it from the
// file each time). Each reference runs in the same program, and the ratios are printed at the
// end.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "brov/base/Bitmap.h"
#include "brov/base/PString.h"
#include "support/RatioReporter.h"

namespace {

constexpr int kSide = 1024;

// Makes one shared 1024 x 1024 image per format on first use. The format's value is the array
// index, so it has to stay below 6. Seeding the generator with the format gives the same pixels in
// each run.
Brov::Bitmap& Image(Brov::Bitmap::Format format) {
  static Brov::Bitmap images[6];
  Brov::Bitmap& b = images[format];
  if (!b.Pixels()) {
    b.Init({kSide, kSide}, 0, format, nullptr, 0);
    std::mt19937 rng(format);
    const size_t bytes = static_cast<size_t>(b.Pitch()) * kSide;
    for (size_t i = 0; i < bytes; ++i) b.Pixels()[i] = static_cast<unsigned char>(rng());
  }
  return b;
}

// Has to be called after the timing loop, when state.iterations() is final. One iteration is 1024
// * 1024 / 1e6 = 1.048576 Mpixel, and kIsRate divides the total by the measured time: 1,000
// iterations in 0.1 s give about 10,486 Mpixel/s.
void SetPixels(benchmark::State& state) {
  state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kSide * kSide / 1e6,
                                                  benchmark::Counter::kIsRate);
}

void BM_CopyRow32(benchmark::State& state) {
  Brov::Bitmap& src = Image(Brov::Bitmap::Format32);
  Brov::Bitmap dst({kSide, kSide}, Brov::Bitmap::Format32, nullptr);
  for (auto _ : state)
    for (int y = 0; y < kSide; ++y) dst.CopyRow(dst.Row(y), src.Row(y), kSide);
  SetPixels(state);
}

void BM_Memcpy32(benchmark::State& state) {
  Brov::Bitmap& src = Image(Brov::Bitmap::Format32);
  std::vector<unsigned char> dst(static_cast<size_t>(src.Pitch()) * kSide);
  for (auto _ : state) {
    // Copies the 1024 * 4 = 4096 pixel bytes of each row and steps by the pitch, so any padding at
    // a row's end is left out.
    for (int y = 0; y < kSide; ++y) std::memcpy(dst.data() + static_cast<size_t>(y) * src.Pitch(), src.Row(y), kSide * 4);
    benchmark::DoNotOptimize(dst.data());
  }
  SetPixels(state);
}

void BM_FromRow24(benchmark::State& state) {
  Brov::Bitmap& src = Image(Brov::Bitmap::Format24);
  Brov::Bitmap dst({kSide, kSide}, Brov::Bitmap::Format32, nullptr);
  for (auto _ : state)
    for (int y = 0; y < kSide; ++y) dst.FromRow24(dst.Row(y), src.Row(y), kSide);
  SetPixels(state);
}

void BM_Memcpy24(benchmark::State& state) {
  Brov::Bitmap& src = Image(Brov::Bitmap::Format24);
  std::vector<unsigned char> dst(static_cast<size_t>(src.Pitch()) * kSide);
  for (auto _ : state) {
    // The reference copies 1024 * 3 = 3072 bytes per row unchanged, while FromRow24 writes to a
    // 32-bit bitmap, so the ratio sets a conversion against a plain copy of its source bytes.
    for (int y = 0; y < kSide; ++y) std::memcpy(dst.data() + static_cast<size_t>(y) * src.Pitch(), src.Row(y), kSide * 3);
    benchmark::DoNotOptimize(dst.data());
  }
  SetPixels(state);
}

void BM_FillRow32(benchmark::State& state) {
  Brov::Bitmap dst({kSide, kSide}, Brov::Bitmap::Format32, nullptr);
  for (auto _ : state)
    for (int y = 0; y < kSide; ++y) dst.FillRow(dst.Row(y), 0xFF336699u, kSide, 0);
  SetPixels(state);
}

void BM_Memset32(benchmark::State& state) {
  std::vector<unsigned char> dst(static_cast<size_t>(kSide) * kSide * 4);
  for (auto _ : state) {
    // memset repeats the single byte 0x66, while FillRow is given the four-byte value 0xFF336699;
    // the reference covers 4096 bytes per row.
    for (int y = 0; y < kSide; ++y) std::memset(dst.data() + static_cast<size_t>(y) * kSide * 4, 0x66, kSide * 4);
    benchmark::DoNotOptimize(dst.data());
  }
  SetPixels(state);
}

void BM_BlendFromRow32(benchmark::State& state) {
  Brov::Bitmap& src = Image(Brov::Bitmap::Format32Alpha);
  // dst is not reset between iterations, so each pass works on what the one before left there.
  Brov::Bitmap dst({kSide, kSide}, Brov::Bitmap::Format32, nullptr);
  for (auto _ : state)
    for (int y = 0; y < kSide; ++y) dst.BlendFromRow32(dst.Row(y), src.Row(y), kSide);
  SetPixels(state);
}

// A 1024 x 768 JPEG written once for the run.
const std::string& JpegPath() {
  static std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string p = std::string(tmp && *tmp ? tmp : "/tmp") + "/bitmap-bench-" + std::to_string(::getpid()) + ".jpg";
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // libjpeg reports errors through this struct, even from jpeg_create_compress, so it has to be
    // in place first.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    FILE* f = std::fopen(p.c_str(), "wb");
    jpeg_stdio_dest(&c, f);
    c.image_width = 1024;
    c.image_height = 768;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // Reads in_color_space, so it comes after the input fields are set; it also sets a default
    // quality, so jpeg_set_quality has to follow it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(1024 * 3);
    while (c.next_scanline < c.image_height) {
      for (int x = 0; x < 1024; ++x) {
        // The casts keep the low eight bits: at x = 300 in row 5 the three bytes are 297 cut to
        // 41, 305 cut to 49, and 5.
        row[x * 3] = static_cast<unsigned char>(x ^ c.next_scanline);
        row[x * 3 + 1] = static_cast<unsigned char>(x + c.next_scanline);
        row[x * 3 + 2] = static_cast<unsigned char>(c.next_scanline);
      }
      JSAMPROW r = row.data();
      jpeg_write_scanlines(&c, &r, 1);
    }
    // Writes out the last of the compressed data to f, so it has to come before fclose.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
    return p;
  }();
  return path;
}

void BM_LoadJpeg(benchmark::State& state) {
  const Brov::PString name(JpegPath().c_str());
  for (auto _ : state) {
    Brov::Bitmap b;
    if (!b.Load(name, Brov::PString(), false)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(b.Pixels());
  }
}

void BM_LibjpegDecode(benchmark::State& state) {
  // Sized for the picture from JpegPath at four bytes a pixel, 3,145,728 bytes in all; a larger
  // picture would make the row pointer below run past the end. Both buffers live outside the loop,
  // so later iterations reuse their memory.
  std::vector<unsigned char> out(1024 * 768 * 4);
  std::vector<unsigned char> bytes;
  for (auto _ : state) {
    // Read from the file as the subject does.
    bytes.clear();
    FILE* f = std::fopen(JpegPath().c_str(), "rb");
    unsigned char chunk[65536];
    size_t n;
    while (f && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    if (f) std::fclose(f);
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    // libjpeg reads straight from bytes without copying it, so the vector must stay unchanged
    // until decoding has finished.
    jpeg_mem_src(&d, bytes.data(), bytes.size());
    jpeg_read_header(&d, TRUE);
    // Set after jpeg_read_header, which fills in a default, and before jpeg_start_decompress,
    // which fixes the output format. This libjpeg-turbo extension gives four bytes per pixel.
    d.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&d);
    while (d.output_scanline < d.output_height) {
      JSAMPROW r = out.data() + static_cast<size_t>(d.output_scanline) * d.output_width * 4;
      jpeg_read_scanlines(&d, &r, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    benchmark::DoNotOptimize(out.data());
  }
}

}  // namespace

BENCHMARK(BM_CopyRow32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FromRow24)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy24)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillRow32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memset32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlendFromRow32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegDecode)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // Each pair names a benchmark and its reference, spelled as registered above. BM_BlendFromRow32
  // is in no pair, as it has no reference here.
  const int result = bench_support::RunWithRatios(argc, argv,
                                                  {{"BM_CopyRow32", "BM_Memcpy32"},
                                                   {"BM_FromRow24", "BM_Memcpy24"},
                                                   {"BM_FillRow32", "BM_Memset32"},
                                                   {"BM_LoadJpeg", "BM_LibjpegDecode"}});
  std::remove(JpegPath().c_str());
  return result;
}
