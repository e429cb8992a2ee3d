// The thumbnail view draws one cell per row: 200 cells through DrawThumbnailCell over a
// preview source of 512 × 512 pixels, offscreen, against scaling that bitmap to 240 × 180 with
// QImage::scaled and drawing it with a QPainter. Prints cells per second and the ratio.
#include "app/CGantrelApp.h"

#include "brov/base/Bitmap.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// The view holds four cells, so the 200 draws paint each of the four places 50 times.
constexpr int kCells = 200;

// Colours are 0xAARRGGBB with x in red and y in green. Both run to 511, past one byte: bit 8 of x
// lands in the alpha byte, which is already full, and bit 8 of y lands in the lowest bit of red.
// Pixel x = 300, y = 256 becomes 0xFF2D0040.
void FillPreview(Brov::Bitmap& bitmap) {
  bitmap.Init(Brov::Size{512, 512}, 0, Brov::Bitmap::Format32, nullptr, 0);
  for (int y = 0; y < 512; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(bitmap.Row(y));
    for (int x = 0; x < 512; ++x) row[x] = 0xFF000000u | uint32_t(x << 16) | uint32_t(y << 8) | 0x40u;
  }
}

void BM_DrawThumbnailCell(benchmark::State& state) {
  gantrel::CGantrelApp app;
  // The source fills the bitmap again at each call, so that work counts in the cell's time; the
  // reference fills its bitmap once, before the loop.
  app.SetPreviewSource([](const KUID&, Brov::Bitmap& bitmap) {
    FillPreview(bitmap);
    return 1;
  });
  QImage view(240, 180 * 4, QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter painter(&view);
    // KUIDs differ within a frame and come back in the next one. Cell 5 goes to y = 180, the
    // second place.
    for (int i = 0; i < kCells; ++i)
      benchmark::DoNotOptimize(app.DrawThumbnailCell(KUID(1, i, 0), painter, 0, (i % 4) * 180));
  }
  // kIsRate divides the total number of cells by the elapsed time.
  state.counters["cells/s"] = benchmark::Counter(double(kCells) * double(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}

void BM_ScaledReference(benchmark::State& state) {
  Brov::Bitmap bitmap;
  FillPreview(bitmap);
  QImage view(240, 180 * 4, QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter painter(&view);
    for (int i = 0; i < kCells; ++i) {
      // This constructor wraps the pixels without copying them, so the bitmap must outlive the
      // image. The pitch is passed because a row may be longer than its pixels.
      const QImage source(bitmap.Pixels(), 512, 512, bitmap.Pitch(), QImage::Format_RGB32);
      // Ignoring the aspect ratio gives exactly 240 × 180; keeping it would shrink the square
      // source to 180 × 180.
      painter.drawImage(0, (i % 4) * 180, source.scaled(240, 180, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
  }
  state.counters["cells/s"] = benchmark::Counter(double(kCells) * double(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}

BENCHMARK(BM_DrawThumbnailCell)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaledReference)->Unit(benchmark::kMillisecond);

// Reports each run and, at the end, how many times slower the cells are than the reference.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // Both benchmarks use milliseconds, so the two adjusted times can be divided directly. A later
    // run of the same name replaces the earlier value.
    for (const Run& run : runs) {
      if (run.run_name.function_name == "BM_DrawThumbnailCell") cells_ = run.GetAdjustedRealTime();
      if (run.run_name.function_name == "BM_ScaledReference") reference_ = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // A filter may leave one benchmark out; its time then stays 0 and no ratio is printed.
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (cells_ > 0 && reference_ > 0)
      std::printf("DrawThumbnailCell takes %.2f times the reference's time\n", cells_ / reference_);
  }

 private:
  double cells_ = 0, reference_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Qt takes its own options out of argv first, and the benchmark library parses what remains. The
  // platform variable has to be set before this line, as Qt reads it here; a value already in the
  // environment is kept.
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
