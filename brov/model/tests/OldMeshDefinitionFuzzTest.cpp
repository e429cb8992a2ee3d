// Damaged input through the older mesh definition: files its own writer made (skinned, with
// attachment points, several texture sets) and builder files of every stored version, cut at
// every length and corrupted in a few thousand seeded ways, with damaged "mesh.txt" texts
// beside them. Every load answers one of the definition's results (0 to 8) and never crashes;
// a mesh that loads is prepared and saved again.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "FakeMeshMaterialMaker.h"
#include "OldMeshFileBuilder.h"
#include "TempFolder.h"
#include "brov/base/files/File.h"
#include "brov/gfx/SoftwareDisplay.h"
#include "brov/model/IndexedMeshDefinitionOld.h"

using namespace Brov;
using fixtures::OldMeshFileOptions;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr uint32_t kOldMeshFuzzSeed = 61109;

class Fuzz {
 public:
  Fuzz() {
    DisplayProfile programs;
    programs.SetCapability(SoftwareDisplay::D_HW_VERTEX_PROCESSING, true);
    programs.SetCapability(SoftwareDisplay::D_MULTI_TEXTURE, true);
    programs.constantRegisters = 96;
    withPrograms_.SetProfile(programs);
  }

  void Put(const std::string& path, const void* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  Bytes Get(const std::string& path) {
    Bytes b;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      uint8_t buffer[4096];
      for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) b.insert(b.end(), buffer, buffer + n);
      std::fclose(f);
    }
    return b;
  }

  // Loads bytes (with an options text when given) on one of the two displays; counts results
  // outside 0 to 8. A mesh that loads is prepared and saved.
  uint32_t Load(const Bytes& bytes, const std::string* options, bool programs, const char* what) {
    // A fresh name for every load: rewriting one file in place makes the file system flush it.
    const std::string stem = folder_ / ("m" + std::to_string(++serial_));
    const std::string mesh = stem + ".im", text = stem + ".mesh.txt";
    Put(mesh, bytes.data(), bytes.size());
    if (options) Put(text, options->data(), options->size());
    struct Remove {
      const std::string& mesh;
      const std::string& text;
      bool options;
      ~Remove() {
        std::remove(mesh.c_str());
        if (options) std::remove(text.c_str());
      }
    } remove{mesh, text, options != nullptr};
    GeometryFlags flags;
    IndexedMeshDefinitionOld d(flags);
    SoftwareDisplay& display = programs ? withPrograms_ : plain_;
    maker_.asked.clear();
    maker_.log.clear();
    maker_.hints.clear();
    const uint32_t r = d.Load(&display, &maker_, nullptr, mesh.c_str(), 0xFFFFFFFFu);
    if (r > 8) {
      std::fprintf(stderr, "%s: result %u\n", what, r);
      ++failures;
    }
    if (r == 0) {
      if (d.PrepareChunks(&display) > 8) ++failures;
      File out;
      const std::string saved = stem + ".saved.im";
      if (!out.Open(saved.c_str(), File::kModeWrite).Failed()) {
        if (d.Save(out) != 0) ++failures;
        out.Close();
      }
      std::remove(saved.c_str());
    }
    return r;
  }

  // Writer-made files: builder meshes loaded and saved again.
  Bytes Written(const OldMeshFileOptions& o) {
    const Bytes b = fixtures::BuildOldMeshFile(o);
    Put(folder_ / "w.im", b.data(), b.size());
    GeometryFlags flags;
    IndexedMeshDefinitionOld d(flags);
    if (d.Load(&withPrograms_, &maker_, nullptr, (folder_ / "w.im").c_str(), 0xFF00FF00u) != 0) {
      ++failures;
      return b;
    }
    File out;
    if (out.Open((folder_ / "w2.im").c_str(), File::kModeWrite).Failed()) return b;
    if (d.Save(out) != 0) ++failures;
    out.Close();
    return Get(folder_ / "w2.im");
  }

  int failures = 0;

 private:
  uint32_t serial_ = 0;
  testsupport::TempFolder folder_{"oldfuzz"};
  SoftwareDisplay plain_;
  SoftwareDisplay withPrograms_;
  meshtest::FakeMaker maker_;
};

std::vector<Bytes> OldMeshFiles(Fuzz& fuzz) {
  std::vector<Bytes> files;
  for (uint32_t sets : {1u, 3u}) {
    OldMeshFileOptions o;
    o.geometryVersion = 104;
    o.textureSets = sets;
    o.chunkCount = 2;
    o.tail = OldMeshFileOptions::kInfluences;
    o.attachments = true;
    files.push_back(fuzz.Written(o));
  }
  // Every stored version of INFO and of GEOM once.
  const std::vector<uint32_t>& infos = fixtures::OldInfoVersions();
  for (size_t k = 0; k < fixtures::OldGeometryVersions().size(); ++k) {
    const uint32_t info = infos[k % infos.size()], geom = fixtures::OldGeometryVersions()[k];
    {
      OldMeshFileOptions o;
      o.infoVersion = info;
      o.geometryVersion = geom;
      o.materialVersion = geom % 2 ? 103 : 102;
      o.chunkCount = 2;
      o.neighbours = geom % 2 == 0;
      o.tail = static_cast<OldMeshFileOptions::Tail>(geom % 3);
      o.attachments = info % 2 == 0;
      files.push_back(fixtures::BuildOldMeshFile(o));
    }
  }
  return files;
}

// Options texts: a valid one, then damaged copies of it.
std::vector<std::string> OptionsTexts(std::mt19937& random) {
  const std::string valid =
      "version 1.0\nMesh { SoftwareAnimation = false; DynamicVertex = true; HardwareAnimationFloatPrecision = true; }\n"
      "Material ( \"**m.onetex\" ) { Shininess = 4; Opacity = 0.5; Rename = \"woodm.onetex\";\n"
      "  Texture ( bump ) { Bitmap = \"b.bmp\"; } Properties { RustAge = 7; }\n"
      "  Extension ( D_MULTI_TEXTURE ) { Diffuse = 1.0, 0.0, 0.0, 1.0; } }\n";
  std::vector<std::string> texts{valid};
  const char pieces[] = "{}();=\"\\ \n0123456789.-abcMaterialExtension";
  for (int k = 0; k < 40; ++k) {
    std::string t = valid;
    for (uint32_t n = 1 + random() % 3; n > 0 && !t.empty(); --n) {
      const size_t at = random() % t.size();
      switch (random() % 3) {
        case 0: t.erase(at, 1 + random() % 8); break;
        case 1: t.insert(at, 1, pieces[random() % (sizeof pieces - 1)]); break;
        default: t[at] = pieces[random() % (sizeof pieces - 1)];
      }
    }
    texts.push_back(t);
  }
  return texts;
}

}  // namespace

TEST(OldMeshDefinitionFuzz, DamagedFilesAndOptionsAnswerResults) {
  std::printf("seed %u\n", kOldMeshFuzzSeed);
  Fuzz fuzz;
  std::mt19937 random(kOldMeshFuzzSeed);
  const std::vector<Bytes> files = OldMeshFiles(fuzz);
  const std::vector<std::string> options = OptionsTexts(random);

  for (size_t f = 0; f < files.size(); ++f) {
    const Bytes& file = files[f];
    EXPECT_EQ(fuzz.Load(file, nullptr, f % 2 == 0, "whole"), 0u) << f;
    for (size_t n = 0; n < file.size(); ++n) {
      const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
      const uint32_t r = fuzz.Load(cut, nullptr, n % 2 == 0, "cut");
      if (r != 3) {
        ADD_FAILURE() << "file " << f << " cut at " << n << " answers " << r;
        break;
      }
    }
  }

  const uint32_t words[] = {0, 1, 0xFF, 0xFFFF, 0x10000, 0x7FFFFFFF, 0xFFFFFFFE, 0xFFFFFFFF};
  for (int round = 0; round < 3000; ++round) {
    Bytes b = files[random() % files.size()];
    if (round % 2 == 0) {
      for (uint32_t k = 1 + random() % 4; k > 0; --k) b[random() % b.size()] = static_cast<uint8_t>(random());
    } else {
      fixtures::PutU32(b, (random() % (b.size() / 4)) * 4, words[random() % 8]);
    }
    const std::string* text = round % 5 == 0 ? &options[random() % options.size()] : nullptr;
    fuzz.Load(b, text, round % 3 != 0, "corrupted");
  }

  // Every damaged options text beside an intact mesh.
  for (const std::string& text : options)
    for (const Bytes& file : {files[0], files.back()}) fuzz.Load(file, &text, true, "options");
  EXPECT_EQ(fuzz.failures, 0) << "seed " << kOldMeshFuzzSeed;
}
