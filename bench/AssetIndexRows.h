#pragma once
// Generated asset index records for the benchmarks of the asset database: 300,000 rows with
// names, classes, regions, eras, keywords and paths shaped like an installation's, from a fixed
// seed, so every benchmark and run sees the same rows.
#include <random>
#include <vector>

#include "brov/base/AnsiString.h"
#include "index/AssetIndexRec.h"
#include "search/KELVocabulary.h"

constexpr int kGeneratedAssetRows = 300000;

// The rows: a fixed seed, names, classes, regions and paths shaped like an installation's.
inline std::vector<AssetIndexRec>& GeneratedAssetRows() {
  static std::vector<AssetIndexRec> rows = [] {
    std::vector<AssetIndexRec> out(kGeneratedAssetRows);
    std::mt19937 random(20261212);
    const char* words[] = {"Station", "Shed", "Brick", "Old", "Loco", "Wagon", "Bridge", "Tree", "Signal",
                           "Road",    "Grass", "Steam", "Diesel", "Box", "Tank", "Yard", "Halt", "Crane"};
    auto word = [&] { return words[random() % (sizeof(words) / sizeof(words[0]))]; };
    for (int i = 0; i < kGeneratedAssetRows; ++i) {
      AssetIndexRec& r = out[static_cast<size_t>(i)];
      r.kuid = KUID(static_cast<int32_t>(random() % 400000), i, static_cast<int32_t>(random() % 4));
      Brov::AnsiString name;
      name.Setf("%s %s %d (%d)", word(), word(), i % 1000, 1900 + static_cast<int>(random() % 100));
      r.userName = name;
      r.categoryClass = gKELCodeTable[random() % (KEL_CODE_ROWS - 1)].categoryClass;
      r.region = gKELRegionTable[random() % KEL_GENERIC_REGION_ROW].code;
      r.era = KELGetEraText(1900 + random() % 110);
      Brov::AnsiString keywords;
      keywords.Setf("%s;%s", word(), word());
      keywords.ToLower();
      r.keywords = keywords;
      Brov::AnsiString path;
      if (random() % 10 < 3) {
        path.Setf("assets/%d", i);
        r.originalPath = path;
        r.originalArchive = "world/base";
        r.flags1.Put(AssetIndexRec::BUILT_IN, true);
      } else {
        path.Setf("local/%s_%d", word(), i);
        r.localPath = path;
      }
      Brov::AnsiString description;
      description.Setf("A %s %s for the %s line, built in %d.", word(), word(), word(), 1900 + i % 120);
      r.description = description;
      r.size = static_cast<int32_t>(random() % 5000000);
      r.build = 2.0f + static_cast<float>(random() % 20) / 10.0f;
      r.rating = static_cast<uint8_t>(random() % 6);
      r.firstSeen = 1100000000u + random() % 500000000u;
      r.lastModified = r.firstSeen + random() % 1000000u;
    }
    return out;
  }();
  return rows;
}
