// Software skinning of 50,000 vertices with 4 influences each (four bones in a chain, one
// chunk): InfluenceMesh::Update, in ns per influence, against a plain loop of the same
// multiply-adds over arrays, in one run. And loading an older-layout mesh of 200,000 vertices
// in 8 skinned chunks, written by the mesh writer, on the software display: MB/s of file
// against reading the same bytes with Brov::File. Ratios at the end.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "FakeMeshMaterialMaker.h"
#include "TempFolder.h"
#include "brov/base/files/File.h"
#include "brov/gfx/SoftwareDisplay.h"
#include "brov/model/GeometryDefinitionBaseOld.h"
#include "brov/model/IndexedMeshDefinitionOld.h"
#include "brov/model/IndexedMeshWriterOld.h"

#include "brov/base/Matrix4.h"
#include "brov/gfx/GeometryChunkSingleStream.h"
#include "brov/gfx/GeometryChunkTemplate.h"
#include "brov/model/InfluenceMesh.h"
#include "brov/model/ParticleBone.h"
#include "support/RatioReporter.h"

namespace {

constexpr uint32_t kVertices = 50000;
constexpr uint32_t kBones = 4;

// Shows the time per influence (seconds, inverted rate) beside the totals.
void PerInfluence(benchmark::State& state) {
  // One iteration handles 50,000 x 4 = 200,000 influences. The invariant rate scales that by the
  // iterations and divides by the time, and the inversion turns it into seconds per influence: an
  // iteration of 1 ms would show as 5 ns.
  state.counters["per_influence"] = benchmark::Counter(double(kVertices) * kBones,
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

using PNChunk = Brov::GeometryChunkTemplate<Brov::PackedVertexPN, Brov::GeometryChunkSingleStream>;

// Gives each bone one entry, for chunk 0, that lists every vertex with weight 0.25, so the four
// weights of a vertex add up to 1. Both skinning benchmarks take their influences from here, which
// keeps their workloads equal.
std::vector<Brov::InfluenceDefinition> Definitions() {
  std::vector<Brov::InfluenceDefinition> d(kBones);
  for (uint32_t b = 0; b < kBones; ++b) {
    d[b].name = ("bone" + std::to_string(b)).c_str();
    if (b) d[b].parentName = ("bone" + std::to_string(b - 1)).c_str();
    d[b].position = Brov::Vector3(b ? 1.0f : 0.0f, 0, 0);
    Brov::InfluenceDefinition::Entry entry;
    entry.chunk = 0;
    // The offsets vary with the vertex and the bone, but only in small whole numbers: vertex 8 has
    // (1, 3, b) for bone b.
    for (uint32_t v = 0; v < kVertices; ++v)
      entry.influences.push_back({v, 0.25f, Brov::Vector3(float(v % 7), float(v % 5), float(b))});
    d[b].Entries().push_back(std::move(entry));
  }
  return d;
}

// Builds a live skeleton with the same names and parent chain as Definitions, then times Update
// alone. The mesh gets its definitions and its skeleton before the loop, so neither step is part
// of the figure.
void BM_InfluenceMeshUpdate(benchmark::State& state) {
  const auto defs = Definitions();
  Brov::ParticleBone root;
  root.SetName("bone0");
  Brov::Particle* parent = &root;
  for (uint32_t b = 1; b < kBones; ++b) {
    auto* bone = new Brov::ParticleBone;
    bone->SetName(("bone" + std::to_string(b)).c_str());
    bone->SetPosition(Brov::Vector3(1, 0, 0));
    bone->SetOrientation(Brov::Quaternion(0, 0, 0.0998334f, 0.9950042f));
    parent->Add(bone);
    // The next bone is added under this one, which makes a chain and not three children of the
    // root.
    parent = bone;
  }
  PNChunk* chunk = new PNChunk(kVertices, 1, 3, 0, Brov::GeometryChunk::kTriangleList);
  Brov::GeometryChunk* chunks[1] = {chunk};
  Brov::InfluenceMesh mesh;
  mesh.InitFromDefinitions(kBones, defs.data(), false);
  mesh.BindSkeleton(&root);
  for (auto _ : state) mesh.Update(1, chunks, 0, 0);
  PerInfluence(state);
  // The chunk was made with new and is given up through Release, after the last Update that uses
  // it.
  chunk->Release();
}
BENCHMARK(BM_InfluenceMeshUpdate)->Unit(benchmark::kMicrosecond);

// The same sums over plain arrays: clear, then per bone and influence one point transform
// and a weighted add.
void BM_PlainSkinningLoop(benchmark::State& state) {
  const auto defs = Definitions();
  std::vector<Brov::Matrix4> matrices(kBones);
  for (uint32_t b = 0; b < kBones; ++b) {
    matrices[b].SetIdentity();
    // Moves bone b to x = b, where unit steps along the chain would put it if no bone were turned.
    // The values differ from the live skeleton's, but the number of transforms and adds per
    // influence does not depend on them.
    matrices[b].m[12] = float(b);
  }
  std::vector<Brov::Vector3> positions(kVertices);
  for (auto _ : state) {
    // The loop below adds to the positions, so they must start at zero in each iteration or the
    // sums would grow from one to the next.
    for (Brov::Vector3& p : positions) p = Brov::Vector3(0, 0, 0);
    for (uint32_t b = 0; b < kBones; ++b) {
      const Brov::Matrix4& m = matrices[b];
      for (const Brov::InfluenceRecord& inf : defs[b].GetEntry(0).influences) {
        Brov::Vector3& p = positions[inf.vertex];
        // Vertex 0 has offset (0, 0, b), which bone b moves to (b, 0, b). A quarter of each,
        // summed over bones 0 to 3, gives (1.5, 0, 1.5).
        p = p + (inf.offset * m) * inf.weight;
      }
    }
    benchmark::DoNotOptimize(positions.data());
  }
  PerInfluence(state);
}
BENCHMARK(BM_PlainSkinningLoop)->Unit(benchmark::kMicrosecond);

// ---- Loading

constexpr uint32_t kChunks = 8;
// Must stay within 65,536, since the indices of a chunk are 16-bit. Eight chunks of 25,000 make
// the 200,000 vertices.
constexpr uint32_t kChunkVertices = 25000;

// A mesh for the writer: kChunks grids of quads, each moved half by each of two bones.
class BenchSource : public Brov::GeometryDefinitionBaseOld {
 public:
  // One index list serves all the chunks, because they have the same layout: 6,250 quads, so
  // 37,500 indices.
  BenchSource() {
    for (uint32_t q = 0; q + 3 < kChunkVertices; q += 4)
      for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) indices_.push_back(static_cast<uint16_t>(q + i));
  }
  uint32_t GetNumChunks() const override { return kChunks; }
  Brov::Vector3 GetPosition() const override { return {0, 0, 0}; }
  Brov::Quaternion GetOrientation() const override { return {0, 0, 0, 1}; }
  uint32_t GetMaxVertexWeights() const override { return 2; }
  uint32_t GetMaxChunkMatrices() const override { return 2; }
  uint32_t GetNumVertices(uint32_t) const override { return kChunkVertices; }
  uint32_t GetNumIndices(uint32_t) const override { return static_cast<uint32_t>(indices_.size()); }
  uint32_t GetNumFaceNormals(uint32_t) const override { return 0; }
  uint32_t GetNumTextureSets(uint32_t) const override { return 1; }
  uint32_t GetMaxInfluences(uint32_t) const override { return 2; }
  // Puts 12 bytes, three floats, per vertex. Each chunk lies in its own plane x = chunk, in rows
  // of 100: vertex 250 of chunk 3 is at (3, 50, 2).
  void GetPositions(uint32_t chunk, Brov::StridedDestination out) const override {
    for (uint32_t v = 0; v < kChunkVertices; ++v) {
      const float p[3] = {float(chunk), float(v % 100), float(v / 100)};
      out.Put(v, p, 12);
    }
  }
  void GetTextureCoordinates(uint32_t, uint32_t, Brov::StridedDestination out) const override {
    for (uint32_t v = 0; v < kChunkVertices; ++v) {
      const float uv[2] = {float(v % 2), float(v % 3)};
      out.Put(v, uv, 8);
    }
  }
  // Copies two bytes per index, so out must have room for GetNumIndices entries, here 75,000
  // bytes.
  void GetIndices(uint32_t, uint16_t* out) const override {
    std::memcpy(out, indices_.data(), indices_.size() * 2);
  }
  void GetNormals(uint32_t, Brov::StridedDestination out) const override {
    const float n[3] = {0, 0, 1};
    for (uint32_t v = 0; v < kChunkVertices; ++v) out.Put(v, n, 12);
  }
  void GetColours(uint32_t, Brov::StridedDestination out, uint32_t colour, bool) const override {
    for (uint32_t v = 0; v < kChunkVertices; ++v) out.Put(v, &colour, 4);
  }
  void GetFaceNormals(uint32_t, float*) const override {}
  Brov::PString GetMaterialName(uint32_t) const override { return Brov::PString("benchm.notex"); }
  // Returns a reference, so the list has to be a member that lives as long as the source; nothing
  // here adds to it.
  const Brov::Material::TextureList& GetMaterialTextures(uint32_t) const override { return textures_; }
  bool IsTwoSided(uint32_t) const override { return false; }
  float GetOpacity(uint32_t) const override { return 1; }
  void GetDisplayMaterial(uint32_t, Brov::DisplayMaterial& out) const override { out = Brov::DisplayMaterial(); }
  uint32_t GetNumMaterialProperties(uint32_t) const override { return 0; }
  Brov::PString GetMaterialProperty(uint32_t, uint32_t, uint32_t) const override { return Brov::PString(""); }
  // Leaves both references untouched, so the caller's own values stand.
  void GetTextureTiling(const Brov::PString&, float&, float&) const override {}
  uint32_t GetNumBones() const override { return 2; }
  Brov::PString GetBoneName(uint32_t bone) const override { return Brov::PString(bone ? "arm" : "root"); }
  // The parent is given by name, so this must match what GetBoneName returns for bone 0.
  Brov::PString GetBoneParentName(uint32_t bone) const override { return Brov::PString(bone ? "root" : ""); }
  Brov::Vector3 GetBonePosition(uint32_t bone) const override { return {0, float(bone), 0}; }
  Brov::Quaternion GetBoneOrientation(uint32_t) const override { return {0, 0, 0, 1}; }
  uint32_t GetNumBoneChunks(uint32_t) const override { return kChunks; }
  // Every bone has an entry for every chunk, in chunk order, so the entry number is also the chunk
  // number.
  uint32_t GetBoneChunk(uint32_t, uint32_t entry) const override { return entry; }
  uint32_t GetNumBoneInfluences(uint32_t, uint32_t) const override { return kChunkVertices; }
  // Fills GetNumBoneInfluences records, one per vertex in order. Both bones give weight 0.5, so
  // the weights of a vertex add up to 1, in line with the maximum of two influences reported
  // above.
  void GetBoneInfluences(uint32_t, uint32_t, BoneInfluence* out) const override {
    for (uint32_t v = 0; v < kChunkVertices; ++v) out[v] = BoneInfluence{v, 0.5f, {0, 0, 0}};
  }
  uint32_t GetNumAttachments() const override { return 0; }
  Brov::PString GetAttachmentName(uint32_t) const override { return Brov::PString(""); }
  Brov::Quaternion GetAttachmentOrientation(uint32_t) const override { return {0, 0, 0, 1}; }
  Brov::Vector3 GetAttachmentPosition(uint32_t) const override { return {0, 0, 0}; }

 private:
  std::vector<uint16_t> indices_;
  Brov::Material::TextureList textures_;
};

struct OldMeshFile {
  testsupport::TempFolder folder{"oldmeshbench"};
  std::string path;
  int64_t bytes = 0;

  // If the file cannot be opened, the constructor returns with bytes still 0.
  OldMeshFile() {
    path = folder / "bench.im";
    Brov::File file;
    if (file.Open(path.c_str(), Brov::File::kModeWrite).Failed()) return;
    BenchSource source;
    Brov::IndexedMeshWriterOld writer;
    writer.WriteFile(source, file);
    // The position after the last write is the file's size; it has to be taken before the file is
    // closed.
    bytes = file.Tell();
    file.Close();
  }
};

// Written once, on first use, and shared by the load and the plain read, so both work on the same
// bytes.
const OldMeshFile& BenchFile() {
  static OldMeshFile file;
  return file;
}

// A load counts only if it returns 0 and yields all eight chunks. The definition is made and
// destroyed inside the loop, so both are part of the time.
void BM_OldMeshLoad(benchmark::State& state) {
  const OldMeshFile& file = BenchFile();
  Brov::SoftwareDisplay display;
  meshtest::FakeMaker maker;
  for (auto _ : state) {
    Brov::GeometryFlags flags;
    Brov::IndexedMeshDefinitionOld d(flags);
    if (d.Load(&display, &maker, nullptr, file.path.c_str(), 0xFFFFFFFFu) != 0 || d.GetNumChunks() != kChunks)
      state.SkipWithError("the mesh did not load");
    maker.hints.clear();
    maker.asked.clear();
    maker.log.clear();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * file.bytes);
}
BENCHMARK(BM_OldMeshLoad)->Unit(benchmark::kMillisecond);

void BM_OldMeshFileRead(benchmark::State& state) {
  const OldMeshFile& file = BenchFile();
  // Sized from the written file before the loop, so an iteration measures opening and reading, not
  // allocating.
  std::vector<uint8_t> buffer(static_cast<size_t>(file.bytes));
  for (auto _ : state) {
    Brov::File f;
    if (f.Open(file.path.c_str(), Brov::File::kModeRead).Failed() ||
        f.Read(buffer.data(), 1, static_cast<uint32_t>(buffer.size())) != 1)
      state.SkipWithError("read failed");
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * file.bytes);
}
BENCHMARK(BM_OldMeshFileRead)->Unit(benchmark::kMillisecond);

}  // namespace

// Each pair sets a measured benchmark against its baseline, by the names they are registered
// under; renaming a function means changing its name here too.
int main(int argc, char** argv) {
  return bench_support::RunWithRatios(
      argc, argv,
      {{"BM_InfluenceMeshUpdate", "BM_PlainSkinningLoop"}, {"BM_OldMeshLoad", "BM_OldMeshFileRead"}});
}
