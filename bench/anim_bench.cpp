// Animation files and skeleton updates. ReadAnimationFile of a 60-bone, 3,000-frame file in
// memory (MB/s) against MemoryFile::OpenFile of the same file from disk in the same run, and
// one skeleton update of 60 bones playing three looping animations (time per frame).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "AnimationFileBuilder.h"
#include "brov/base/files/MemoryFile.h"
#include "brov/model/AnimationFile.h"
#include "brov/model/AnimationModifier.h"
#include "brov/model/ParticleBone.h"
#include "brov/model/SkeletonModifier.h"
#include "support/RatioReporter.h"

namespace {

constexpr int kBones = 60;
// With 60 bones this makes 180,000 keys in the file.
constexpr uint32_t kFrames = 3000;

// A chain of bones b.0 .. b.59; key f of bone b at (f * 0.01, b, 0), turning slowly.
const std::vector<uint8_t>& FileBytes() {
  // Built on the first call and kept until exit, so pointers into the buffer stay valid. Callers
  // fetch it before their timed loop to keep the building out of the measurement.
  static const std::vector<uint8_t> bytes = [] {
    fixtures::AnimFileLayout s;
    s.frameCount = kFrames;
    s.frameRate = 30;
    s.flags = 1;
    s.root.name = "b.0";
    fixtures::AnimBone* b = &s.root;
    for (int i = 1; i < kBones; ++i) {
      b->children.push_back(fixtures::AnimBone{"b." + std::to_string(i), 0, {}, 100});
      // Moving b into the vector element is sound because each bone gets one child: nothing is
      // added to that vector afterwards, so the element does not move.
      b = &b->children.back();
    }
    // The outer index is the bone, counted down the chain from the root, and the inner one is the
    // frame.
    s.keys.resize(kBones);
    for (int i = 0; i < kBones; ++i)
      for (uint32_t f = 0; f < kFrames; ++f) {
        fixtures::AnimKey k;
        k.position[0] = static_cast<float>(f) * 0.01f;
        k.position[1] = static_cast<float>(i);
        // The turn starts over every 100 frames and stays below 0.01, so with a fourth component
        // of 1 the orientation keeps nearly unit length. Frame 250 of bone 7 gets position (2.5,
        // 7, 0) and 0.005 here.
        k.orientation[2] = 0.0001f * static_cast<float>(f % 100);
        k.orientation[3] = 1.0f;
        s.keys[static_cast<size_t>(i)].push_back(k);
      }
    return fixtures::AnimationFileBuilder::Build(s);
  }();
  return bytes;
}

// The first call writes the file and later calls return only the path. The process id in the name
// keeps runs at the same time apart.
const std::string& FilePath() {
  static const std::string path = [] {
    const std::string p = std::filesystem::temp_directory_path().string() + "/anim_bench_" +
                          std::to_string(getpid()) + ".kin";
    FILE* f = std::fopen(p.c_str(), "wb");
    if (f) {
      std::fwrite(FileBytes().data(), 1, FileBytes().size(), f);
      std::fclose(f);
    }
    return p;
  }();
  return path;
}

void BM_ReadAnimationFile(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = FileBytes();
  for (auto _ : state) {
    // A new file object and a new context in each iteration make every read start from the same
    // state.
    Brov::MemoryFile file(bytes.data(), static_cast<uint32_t>(bytes.size()), false, 0);
    Brov::AnimationLoadContext context;
    // Starting from null keeps the delete below harmless if a failed read leaves the pointer
    // alone.
    Brov::AnimationModifier* m = nullptr;
    if (Brov::ReadAnimationFile(context, file, Brov::PString("bench.kin"), m).Code() != 0) state.SkipWithError("read");
    delete m;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadAnimationFile)->Unit(benchmark::kMillisecond);

void BM_MemoryFileOpenFile(benchmark::State& state) {
  // Asking for the path here creates the file before the timing starts.
  const std::string& path = FilePath();
  for (auto _ : state) {
    Brov::MemoryFile file;
    if (file.OpenFile(path.c_str(), 16, false, 0).Code() != 0) state.SkipWithError("open");
    benchmark::DoNotOptimize(file.Data());
  }
  // Same byte count as in BM_ReadAnimationFile, so the two rates compare directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(FileBytes().size()));
}
BENCHMARK(BM_MemoryFileOpenFile)->Unit(benchmark::kMillisecond);

// The file is read once as a template and the three plays are clones of it, so the loop times
// updates without any loading.
void BM_SkeletonUpdate(benchmark::State& state) {
  Brov::MemoryFile file(FileBytes().data(), static_cast<uint32_t>(FileBytes().size()), false, 0);
  Brov::AnimationLoadContext context;
  Brov::AnimationModifier* templ = nullptr;
  if (Brov::ReadAnimationFile(context, file, Brov::PString("bench.kin"), templ).Code() != 0) {
    state.SkipWithError("read");
    return;
  }
  Brov::Particle skeleton;
  Brov::Particle* parent = &skeleton;
  for (int i = 0; i < kBones; ++i) {
    auto* bone = new Brov::ParticleBone;
    // The names must be those in FileBytes, b.0 to b.59, nested in the same order.
    bone->SetName(("b." + std::to_string(i)).c_str());
    parent->Add(bone);
    parent = bone;
  }
  {
    // The inner block ends the modifier's life before the template is deleted and while the
    // skeleton still exists.
    Brov::SkeletonModifier modifier(&skeleton, nullptr, 1.0f);
    std::vector<Brov::AnimationModifier*> plays;
    for (int i = 0; i < 3; ++i) {
      Brov::AnimationModifier* m = templ->Clone(Brov::AnimationModifier::kLoop, nullptr);
      // The three plays get priorities 0.2, 0.4 and 0.6 and speeds 1.0, 1.5 and 2.0, so they do
      // not stay in step with each other.
      m->SetPriority(0.2f * static_cast<float>(i + 1));
      m->SetWeight(Brov::PString(), 0.4f);
      m->SetFadeInTime(Brov::PString(), 0.0f);
      m->SetSpeed(1.0f + 0.5f * static_cast<float>(i));
      modifier.Add(m);
      plays.push_back(m);
    }
    for (auto _ : state) modifier.UpdateModifiers(1.0f / 60.0f);
    for (Brov::AnimationModifier* m : plays) delete m;
  }
  delete templ;
}
BENCHMARK(BM_SkeletonUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  const int result = bench_support::RunWithRatios(argc, argv, {{"BM_ReadAnimationFile", "BM_MemoryFileOpenFile"}});
  // Removed after the last benchmark. If a filter left out BM_MemoryFileOpenFile, this call to
  // FilePath writes the file first.
  std::filesystem::remove(FilePath());
  return result;
}
