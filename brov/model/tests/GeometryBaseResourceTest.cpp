/*
 * Checks that merging geometry flags copies only values whose set byte is on, that a geometry
 * resource with nothing loaded gives fixed answers, and that its missing material names are
 * reference counted. The merge is tried first on a mixed example and then entry by entry, to show
 * that no entry leaks into another. The last test reads the count from the string's own node, so
 * it sees each reference the list takes or drops.
 */
#include "brov/model/GeometryBaseResource.h"

#include <gtest/gtest.h>

#include "brov/base/PStringCache.h"
#include "brov/model/GeometryFlags.h"

using Brov::GeometryBaseResource;
using Brov::GeometryFlags;
using Brov::PString;

TEST(GeometryFlags, MergeTakesOnlyTheEntriesTheSourceSets) {
  GeometryFlags target;
  target.softwareLighting = 1;
  target.softwareLightingSet = 1;
  target.dynamicIndex = 3;
  target.dynamicIndexSet = 1;
  target.lodDistanceLimit = 50.0f;
  target.lodDistanceLimitSet = 1;
  GeometryFlags source;
  source.dynamicIndex = 7;
  source.dynamicIndexSet = 1;
  source.softwareAnimation = 1;  // a value without its set byte is not taken
  source.lodDistanceLimit = 9.0f;

  // Merging into a copy leaves target as it was. The index goes from 3 to 7, while the distance
  // stays 50 because the source's 9 has no set byte.
  GeometryFlags merged = target;
  merged.Merge(source);
  EXPECT_EQ(merged.dynamicIndex, 7);
  EXPECT_EQ(merged.dynamicIndexSet, 1);
  EXPECT_EQ(merged.softwareLighting, 1);
  EXPECT_EQ(merged.softwareLightingSet, 1);
  EXPECT_EQ(merged.softwareAnimation, 0);
  EXPECT_EQ(merged.lodDistanceLimit, 50.0f);

  // Every entry, one at a time.
  struct Entry {
    // Pointers to members pair each value with its set byte, so one loop can cover all the byte
    // entries.
    uint8_t GeometryFlags::*value;
    uint8_t GeometryFlags::*set;
  };
  const Entry entries[] = {{&GeometryFlags::softwareLighting, &GeometryFlags::softwareLightingSet},
                           {&GeometryFlags::softwareAnimation, &GeometryFlags::softwareAnimationSet},
                           {&GeometryFlags::dynamicVertex, &GeometryFlags::dynamicVertexSet},
                           {&GeometryFlags::dynamicIndex, &GeometryFlags::dynamicIndexSet},
                           {&GeometryFlags::hardwareAnimationFloatPrecision, &GeometryFlags::hardwareAnimationFloatPrecisionSet}};
  for (const Entry& e : entries) {
    GeometryFlags one, into;
    one.*e.value = 5;
    one.*e.set = 1;
    into.Merge(one);
    for (const Entry& other : entries) {
      EXPECT_EQ(into.*other.value, &other == &e ? 5 : 0);
      EXPECT_EQ(into.*other.set, &other == &e ? 1 : 0);
    }
    EXPECT_EQ(into.lodDistanceLimitSet, 0);
  }
  // The distance limit is a float and does not fit the table of byte members, so it is merged
  // separately.
  GeometryFlags limit, into;
  limit.lodDistanceLimit = 12.5f;
  limit.lodDistanceLimitSet = 1;
  into.Merge(limit);
  EXPECT_EQ(into.lodDistanceLimit, 12.5f);
}

TEST(GeometryBaseResource, FreshBaseAnswersItsDefaults) {
  GeometryBaseResource r(PString("mesh.im"), nullptr);
  EXPECT_EQ(r.Load("mesh.im"), Brov::Resource::RES_NO_LOAD_METHOD);
  EXPECT_EQ(r.LoadTxt("mesh.im"), Brov::Resource::RES_NO_LOAD_METHOD);
  EXPECT_EQ(r.LoadComplete(), Brov::Resource::RES_OK);
  EXPECT_EQ(r.CreateMeshInstance(), nullptr);
  EXPECT_EQ(r.CalculateDataSize(), 0);
  // All 32 bits set is what -1 gives as an unsigned number; the size is therefore unlike the data
  // size of 0.
  EXPECT_EQ(static_cast<uint32_t>(r.CalculateSize()), 0xFFFFFFFFu);
  EXPECT_FALSE(r.Unload());
  EXPECT_EQ(r.GetRedirection(), nullptr);
  EXPECT_EQ(r.renderKernel, nullptr);
  EXPECT_FALSE(r.allowMissingMaterials);
  EXPECT_EQ(r.buildFlags.dynamicVertexSet, 0);
}

TEST(GeometryBaseResource, MissingMaterialNamesAreReleased) {
  // Names only this test interns: their references drop back when the list lets them go.
  const PString probe("missing-material-probe");
  auto* r = new GeometryBaseResource(PString("mesh.im"), nullptr);
  for (int i = 0; i < 20; ++i) r->missingMaterials.AddString(probe);
  EXPECT_EQ(r->missingMaterials.Count(), 20u);
  // Twenty entries plus the probe itself make 21: equal names are not folded into one, and each
  // holds its own reference.
  EXPECT_EQ(probe.GetNode()->refs.load(), 21u);
  r->ClearList();
  EXPECT_EQ(r->missingMaterials.Count(), 0u);
  EXPECT_EQ(probe.GetNode()->refs.load(), 1u);
  // Adding again after ClearList shows the list can still be used, and leaves one entry for the
  // destructor to release.
  r->missingMaterials.AddString(probe);
  delete r;
  EXPECT_EQ(probe.GetNode()->refs.load(), 1u);
}
