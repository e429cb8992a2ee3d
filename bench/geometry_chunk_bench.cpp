// Moving the vertices of one 65,536-vertex position-normal-texture chunk, against memcpy of
// the same 2 MiB in the same run:
//  - LoadChunkData from a stored layout that matches the chunk exactly, and from one whose
//    items lie in another order;
//  - CopyChunkData of all three items from another chunk;
//  - the static vertex buffer upload (UpdateStaticBuffers on the software display).
// Prints the time of each run and, at the end, each ratio against memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "brov/gfx/GeometryChunkTemplate.h"
#include "brov/gfx/SoftwareDisplay.h"
#include "support/RatioReporter.h"

namespace {

using namespace Brov;
using PNTChunk = GeometryChunkTemplate<PackedVertexPNT, GeometryChunkSingleStream>;

constexpr uint32_t kVertices = 65536;
// 65,536 vertices of 32 bytes make the 2 MiB that every benchmark here reports per iteration,
// which keeps their rates comparable.
constexpr size_t kBytes = size_t(kVertices) * sizeof(PackedVertexPNT);

// State shared by all the benchmarks: chunk is the destination they write to or upload from,
// source holds the generated vertices, and stored is a plain byte copy of them.
struct Fixture {
  Fixture() {
    chunk = new PNTChunk(kVertices, 0, 0, 0, GeometryChunk::kTriangleList | GeometryChunk::kIndexDynamic);
    source = new PNTChunk(kVertices, 0, 0, 0, GeometryChunk::kTriangleList);
    chunk->ResolveVertexType(&display);
    source->ResolveVertexType(&display);
    auto* v = static_cast<PackedVertexPNT*>(source->GetVertexData(0, 0));
    for (uint32_t i = 0; i < kVertices; ++i)
      v[i] = PackedVertexPNT{Vector3(float(i), 1, 2), Vector3(0, 0, 1), Vector2(0.5f, float(i))};
    // A raw copy of the chunk's memory, so stored has the packed vertex's own layout: position at
    // 0, normal at 12, texture at 24.
    stored.assign(reinterpret_cast<const unsigned char*>(v), reinterpret_cast<const unsigned char*>(v) + kBytes);
    items.Add(VIT_POSITION);
    items.Add(VIT_NORMAL);
    items.Add(VIT_TEXTURE0);
  }
  // The chunks are released in the destructor's body, which runs before the members are destroyed,
  // so the display they were resolved against still exists.
  ~Fixture() {
    chunk->Release();
    source->Release();
  }
  // Describes one stream with the three items at the given byte offsets. The sizes 12 + 12 + 8
  // fill the stride of 32, so offsets must be chosen that neither overlap nor run past it.
  static GeometryStreamLayout Layout(uint32_t position, uint32_t normal, uint32_t texture) {
    GeometryStreamType stream;
    stream.stride = 32;
    stream.items.Add(GeometryStreamType::Item{PString("Position"), DVIDT_FLOAT, 3, position});
    stream.items.Add(GeometryStreamType::Item{PString("Normal"), DVIDT_FLOAT, 3, normal});
    stream.items.Add(GeometryStreamType::Item{PString("Texture0"), DVIDT_FLOAT, 2, texture});
    GeometryStreamLayout layout;
    layout.Add(stream);
    return layout;
  }

  SoftwareDisplay display;
  PNTChunk* chunk;
  PNTChunk* source;
  std::vector<unsigned char> stored;
  VertexItemList items;
};

// Built on first use, ahead of the caller's timing loop. Later benchmarks find the chunk as
// earlier ones left it, which is fine as none of them reads meaning into its values.
Fixture& Shared() {
  static Fixture f;
  return f;
}

void BM_Memcpy(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    // Writes to the same vertex memory as the loads and the copy, so the baseline has the same
    // destination.
    std::memcpy(f.chunk->GetVertexData(0, 0), f.stored.data(), kBytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);

void BM_LoadExactLayout(benchmark::State& state) {
  Fixture& f = Shared();
  const GeometryStreamLayout layout = Fixture::Layout(0, 12, 24);
  // One pointer per stream of the layout, here a single one.
  const void* data[1] = {f.stored.data()};
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.chunk->LoadChunkData(layout, data));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_LoadExactLayout)->Unit(benchmark::kMicrosecond);

void BM_LoadReorderedLayout(benchmark::State& state) {
  Fixture& f = Shared();
  // Only the description changes, not the bytes: position is read from offset 20, where stored
  // holds the end of the normal and the texture pair. The values come out mixed, but the amount
  // moved per vertex is still 32 bytes.
  const GeometryStreamLayout layout = Fixture::Layout(20, 8, 0);  // texture, normal, position
  const void* data[1] = {f.stored.data()};
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.chunk->LoadChunkData(layout, data));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_LoadReorderedLayout)->Unit(benchmark::kMicrosecond);

void BM_CopyChunkData(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    f.chunk->CopyChunkData(f.source, 0, 0, kVertices, f.items, 0);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_CopyChunkData)->Unit(benchmark::kMicrosecond);

void BM_StaticUpload(benchmark::State& state) {
  Fixture& f = Shared();
  // The library may call this function several times while it settles the iteration count, so the
  // buffer is created only if an earlier call has not done so, and outside the timing.
  if (!f.chunk->GetStaticVertexBuffer(0, 0) && !f.chunk->CreateStaticBuffers(&f.display, true)) {
    state.SkipWithError("no static buffer");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.chunk->UpdateStaticBuffers(&f.display));
    // Runs on every pass so that calls noted by the display cannot pile up over the iterations;
    // its cost is part of the measured time.
    f.display.ClearCalls();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_StaticUpload)->Unit(benchmark::kMicrosecond);

}  // namespace

// Each pair names a benchmark and its peer as registered above, so a renamed function must be
// renamed here as well.
int main(int argc, char** argv) {
  return bench_support::RunWithRatios(argc, argv, {{"BM_LoadExactLayout", "BM_Memcpy"}, {"BM_LoadReorderedLayout", "BM_Memcpy"},
                                                   {"BM_CopyChunkData", "BM_Memcpy"}, {"BM_StaticUpload", "BM_Memcpy"}});
}
