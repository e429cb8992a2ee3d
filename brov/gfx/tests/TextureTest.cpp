// Textures and bound textures: duplicate names, making the display texture from a texture
// resource, updates with their levels, the manager's find-or-make, and textures made and
// duplicated on two threads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TextureDatabase.h"
#include "TextureFiles.h"
#include "brov/gfx/SoftwareDisplay.h"
#include "brov/gfx/SoftwareDisplayTexture.h"
#include "brov/gfx/Texture.h"
#include "brov/gfx/TextureManager.h"
#include "brov/gfx/TextureRes.h"

namespace {

using Brov::PString;
using Brov::SoftwareDisplay;
using Brov::SoftwareDisplayTexture;
using Brov::Texture;
using Brov::TextureManager;
using Brov::TextureRes;
using Brov::TextureResource;

// A display and a texture manager on it.
struct Scene {
  // The display is declared before the manager, so it is constructed before its address is passed
  // on. The destructor body then releases the manager while the display still exists.
  Scene() : manager(new TextureManager(&display)) {}
  ~Scene() { manager->Release(); }
  SoftwareDisplay display;
  TextureManager* manager;
};

// Builds a texture file in memory with the smallest level first. For 4 x 2 with three levels the
// chunks are 1 x 1 filled with 'c' (4 bytes), 2 x 1 with 'b' (8 bytes) and 4 x 2 with 'a' (32
// bytes).
std::string TextureBytes(uint32_t width, uint32_t height, uint32_t levels) {
  texturefiles::Info info;
  info.width = width;
  info.height = height;
  info.levels = levels;
  std::vector<std::string> chunks;
  for (uint32_t i = 0; i < levels; ++i) {
    const uint32_t level = levels - 1 - i;
    // The shorter side reaches zero before the longer one does: height 2 shifted by 2 is 0. The
    // floor of 1 keeps such a level from being empty.
    const uint32_t w = std::max(width >> level, 1u), h = std::max(height >> level, 1u);
    chunks.push_back(texturefiles::Chunk("MMAP", std::string(w * h * 4, char('a' + level))));
  }
  return texturefiles::File(info, chunks);
}

// Reads the duplicate number back from the first eight characters. Cutting the name there matters
// because the text after the number isn't part of it.
unsigned HexPrefix(const std::string& name) { return unsigned(std::strtoul(name.substr(0, 8).c_str(), nullptr, 16)); }

TEST(Texture, DuplicatesGetNumberedNamesWithoutGrowingPrefixes) {
  Scene scene;
  Texture* brick = new Texture(PString("brick"), scene.manager);
  Texture* first = brick->Duplicate();
  // Duplicating a duplicate has to replace the number and not add another: the result is the next
  // number, %% and "brick", with a single prefix.
  Texture* second = first->Duplicate();
  Texture* abc = (new Texture(PString("abc"), scene.manager));
  Texture* third = abc->Duplicate();
  // The counter is process-wide: the first duplicate of this program is 00000000.
  const std::string one = first->GetName().Text();
  // Other tests in the same process may already have taken numbers, so the expected names are
  // built relative to this one and not from zero.
  const unsigned n = HexPrefix(one);
  char expected[64];
  // Each %% in the format prints one percent sign, so the four here become the two that stand in
  // the name.
  std::snprintf(expected, sizeof(expected), "%08x%%%%brick", n);
  EXPECT_EQ(one, expected);
  std::snprintf(expected, sizeof(expected), "%08x%%%%brick", n + 1);
  EXPECT_EQ(std::string(second->GetName().Text()), expected);
  std::snprintf(expected, sizeof(expected), "%08x%%%%abc", n + 2);
  EXPECT_EQ(std::string(third->GetName().Text()), expected) << "short names are never taken for duplicates";
  // Eight hex digits and two percent signs make the ten characters.
  EXPECT_EQ(Texture::DuplicateName(PString()).Length(), 10u) << "the empty name gives the digits and %%";
  EXPECT_EQ(scene.manager->GetTextureCount(), 5u);
  // Each texture carries the one reference it was made or duplicated with, so a single release
  // apiece empties the manager's list.
  for (Texture* t : {brick, first, second, abc, third}) t->Release();
  EXPECT_EQ(scene.manager->GetTextureCount(), 0u);
}

TEST(Texture, DuplicateClonesTheDisplayTextureAndCopiesHintAndFlag) {
  Scene scene;
  auto* display = static_cast<SoftwareDisplayTexture*>(scene.display.CreateDisplayTexture());
  Brov::DisplayTextureSettings settings;
  settings.width = settings.height = 2;
  settings.format = Brov::DisplayFormat(1);
  ASSERT_TRUE(display->Create(settings));
  // The texture takes over the display texture: nothing below deletes it, yet the display ends
  // with no live textures once both owners are released.
  Texture* original = new Texture(PString("wall"), scene.manager, display, 2);
  original->SetFlag(true);
  Texture* copy = original->Duplicate();
  EXPECT_NE(copy->GetBitmapHandle(), nullptr);
  // A different handle shows a real clone. With a shared one, releasing the copy would take the
  // original's display texture with it.
  EXPECT_NE(copy->GetBitmapHandle(), original->GetBitmapHandle());
  EXPECT_EQ(copy->GetSize().width, 2);
  EXPECT_EQ(copy->GetAlphaHint(), 2);
  EXPECT_TRUE(copy->GetFlag());
  // The copied flag is counted by the manager as well, not just stored. The count falls back to
  // zero on release although no one clears the flags.
  EXPECT_EQ(scene.manager->GetFlaggedCount(), 2u);
  copy->Release();
  original->Release();
  EXPECT_EQ(scene.manager->GetFlaggedCount(), 0u);
  EXPECT_EQ(scene.display.GetLiveTextureCount(), 0u);
}

// Supplies resources backed by real files in a temporary folder. The scene is declared last and so
// destroyed first, which means textures and resources have to be released inside each test body.
class BoundTexture : public ::testing::Test {
 protected:
  // A resource without a database (its name is its file's path), with a use held by the test.
  TextureResource* Resource(const std::string& bytes) {
    // The running number gives every resource a file of its own (t0.texture, t1.texture), so a
    // second one in the same test doesn't overwrite the first.
    const std::string path = folder_ / ("t" + std::to_string(made_++) + ".texture");
    texturefiles::Write(path, bytes);
    auto* resource = new TextureResource(PString(path.c_str()), nullptr);
    // This use belongs to the test. It keeps the resource alive after a texture gives its own use
    // back, and each test ends by returning it with ReleaseReference.
    resource->AddUse();
    return resource;
  }
  testsupport::TempFolder folder_{"brov-bound"};
  int made_ = 0;
  Scene scene_;
};

TEST_F(BoundTexture, AResourceThatFailsMakesAMissingTexture) {
  TextureResource* resource = Resource("not a texture file");
  // Binding only records the resource and takes a use of it; the bad bytes aren't noticed yet.
  TextureRes* texture = new TextureRes(PString("t"), scene_.manager, resource);
  EXPECT_FALSE(texture->IsMissing()) << "nothing is made before it is needed";
  // Asking for the size is what forces the texture to be made. The load fails here, so the checks
  // below have to come after this line.
  EXPECT_EQ(texture->GetSize().width, 0);
  EXPECT_TRUE(texture->IsMissing());
  EXPECT_EQ(texture->GetDimension(), 3);
  EXPECT_EQ(texture->GetDisplayCount(), 0u);
  EXPECT_EQ(texture->GetResource(), nullptr);
  EXPECT_EQ(resource->GetUsers(), 1) << "the texture gave its use back";
  texture->Release();
  resource->ReleaseReference();
}

TEST_F(BoundTexture, AMadeTextureHasGivenItsResourceUseBack) {
  TextureResource* resource = Resource(TextureBytes(4, 2, 3));
  TextureRes* texture = new TextureRes(PString("t"), scene_.manager, resource);
  // One use is the test's and one the waiting texture's. This has to be read before the first size
  // request, which makes the texture and drops its use.
  EXPECT_EQ(resource->GetUsers(), 2);
  // The bound texture answers with its resource's name and not with the "t" it was constructed
  // with.
  EXPECT_EQ(texture->GetName(), resource->GetName());
  // The first size request loads the resource and makes the display texture; the checks from here
  // on describe the made state.
  EXPECT_EQ(texture->GetSize().width, 4);
  EXPECT_EQ(texture->GetRequestedSize().height, 2);
  EXPECT_EQ(texture->GetDisplayCount(), 3u);
  EXPECT_EQ(texture->GetDimension(), 0);
  EXPECT_FALSE(texture->IsMissing());
  EXPECT_EQ(texture->GetResource(), nullptr);
  EXPECT_EQ(resource->GetUsers(), 1);
  // Making the texture locks the resource to read it. A count of zero shows that the lock was
  // given back along with the use.
  EXPECT_EQ(resource->GetLockCount(), 0);
  texture->Select(1);
  EXPECT_EQ(scene_.display.GetBoundTexture(1), texture->GetBitmapHandle());
  // A texture made later from the loaded resource is made as it registers.
  TextureRes* later = new TextureRes(PString("u"), scene_.manager, resource);
  EXPECT_EQ(later->GetState(), TextureRes::kMade);
  later->Release();
  texture->Release();
  EXPECT_EQ(scene_.display.GetBoundTexture(1), nullptr) << "a deleted texture is unbound";
  resource->ReleaseReference();
}

TEST_F(BoundTexture, SetDisplayTextureOnAWaitingTextureStopsObserving) {
  TextureResource* resource = Resource(TextureBytes(2, 2, 1));
  TextureRes* texture = new TextureRes(PString("t"), scene_.manager, resource);
  Brov::DisplayTexture* given = scene_.display.CreateDisplayTexture();
  // The texture is still waiting, so being handed a display texture both completes it and ends its
  // interest in the resource: the uses drop from two to one.
  texture->SetDisplayTexture(given);
  EXPECT_EQ(texture->GetState(), TextureRes::kMade);
  EXPECT_EQ(resource->GetUsers(), 1);
  // Counted after the given texture was created and before the load, so a rise afterwards could
  // only come from a texture made in answer to the load.
  const uint32_t created = scene_.display.CountOf(Brov::DisplayCallKind::TextureCreate);
  ASSERT_EQ(resource->Lock(), 0);  // loads and notifies its observers
  resource->Unlock();
  EXPECT_EQ(scene_.display.CountOf(Brov::DisplayCallKind::TextureCreate), created);
  EXPECT_EQ(texture->GetBitmapHandle(), given);
  texture->Release();
  resource->ReleaseReference();
}

TEST_F(BoundTexture, WithoutADisplayTextureSelectSwitchesTheStageOff) {
  Brov::DisplayProfile none;
  // This profile has no textures, so making one ends with nothing on the display.
  none.textures = false;
  scene_.display.SetProfile(none);
  TextureResource* resource = Resource(TextureBytes(2, 2, 1));
  TextureRes* texture = new TextureRes(PString("t"), scene_.manager, resource);
  // Selecting forces the making just as a size request does. The state becomes made although there
  // is no valid texture, so the texture isn't left waiting, and stage 2 is switched off instead of
  // keeping an older binding.
  texture->Select(2);
  EXPECT_EQ(texture->GetState(), TextureRes::kMade);
  EXPECT_FALSE(texture->IsValid());
  EXPECT_EQ(scene_.display.CountOf(Brov::DisplayCallKind::TextureStageOff), 1u);
  texture->Release();
  resource->ReleaseReference();
}

// A 32-bit bitmap whose blue channel is 16 x column.
Brov::Bitmap* ColumnRamp(int width, int height) {
  // Allocated on the heap and handed to the caller, which owns it; the callers below wrap it in a
  // unique_ptr.
  auto* b = new Brov::Bitmap(Brov::Size{width, height}, Brov::Bitmap::Format32Alpha, nullptr);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned char* p = b->Row(y) + 4 * x;
      // Four bytes per pixel, blue first and alpha last. 16 * x fits a byte up to column 15 (240),
      // so the ramp works for widths up to 16, the widest used here.
      p[0] = static_cast<unsigned char>(16 * x), p[1] = 0, p[2] = 0, p[3] = 255;
    }
  return b;
}

TEST(Texture, UpdateUploadsEachLevelDownsampledFromTheGivenBitmap) {
  Scene scene;
  auto* display = static_cast<SoftwareDisplayTexture*>(scene.display.CreateDisplayTexture());
  Brov::DisplayTextureSettings settings;
  settings.width = 8;
  settings.height = 4;
  // Four levels are the full chain for 8 x 4: 8 x 4, 4 x 2, 2 x 1 and 1 x 1.
  settings.levels = 4;
  settings.format = Brov::DisplayFormat(1);
  ASSERT_TRUE(display->Create(settings));
  Texture* texture = new Texture(PString("t"), scene.manager, display, 0);
  std::unique_ptr<Brov::Bitmap> one(ColumnRamp(1, 1));
  ASSERT_TRUE(texture->Update(3, 1, *one, Brov::DisplayFormat(1)));
  EXPECT_EQ(display->GetUploadCount(0), 1u);
  EXPECT_EQ(display->GetUploadCount(1), 0u) << "a 1 x 1 bitmap has one level";
  std::unique_ptr<Brov::Bitmap> full(ColumnRamp(8, 4));
  ASSERT_TRUE(texture->Update(0, 0, *full, Brov::DisplayFormat(1)));
  // Level 0 was uploaded by both updates, the single pixel and the full bitmap. The smaller levels
  // were reached only by the full one.
  for (uint32_t level = 0; level < 4; ++level) EXPECT_EQ(display->GetUploadCount(level), level == 0 ? 2u : 1u);
  // Level 1 (4 x 2): blue (16 * 2i + 16 * (2i + 1)) / 2 = 32i + 8; level 3 (1 x 1): 56.
  const std::vector<unsigned char>& level1 = *display->GetPixels(1, 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(level1[size_t(4 * i)], 32 * i + 8);
  // All rows are alike, so only columns matter. Level 1 holds 8, 40, 72, 104; level 2 averages the
  // pairs to 24 and 88; level 3 averages those to 56.
  EXPECT_EQ((*display->GetPixels(3, 0))[0], 56);
  // Only the width is too large, 16 against 8, while the height fits: one side over the limit is
  // enough for a refusal.
  std::unique_ptr<Brov::Bitmap> big(ColumnRamp(16, 4));
  EXPECT_FALSE(texture->Update(0, 0, *big, Brov::DisplayFormat(1))) << "larger than the texture";
  texture->Release();
}

// Adds nothing to the shared database fixture; it only gives these tests a suite name of their
// own.
class TextureManagerTest : public texturedb::Fixture {};

TEST_F(TextureManagerTest, FindOrCreateGivesOneTexturePerDatabaseAndName) {
  Put("wall.texture", TextureBytes(2, 2, 2));
  Put("sub/roof.texture", TextureBytes(4, 4, 1));
  Scene scene;
  Texture* wall = scene.manager->FindOrCreateTexture(db_.get(), PString("wall.texture"));
  ASSERT_NE(wall, nullptr);
  // The second request returns the same object, and it adds a reference that has to be released
  // separately.
  EXPECT_EQ(scene.manager->FindOrCreateTexture(db_.get(), PString("wall.texture")), wall);
  Texture* roof = scene.manager->FindOrCreateTexture(db_.get(), PString("sub/roof.texture"));
  ASSERT_NE(roof, nullptr);
  EXPECT_NE(roof, wall);
  EXPECT_EQ(wall->GetSize().width, 2);
  EXPECT_EQ(roof->GetSize().width, 4);
  // A name without a file gives null and leaves no half-made texture behind, as the count of zero
  // further down confirms.
  EXPECT_EQ(scene.manager->FindOrCreateTexture(db_.get(), PString("absent.texture")), nullptr);
  Texture* byName = scene.manager->FindTexture(PString("wall.texture"));
  EXPECT_EQ(byName, wall);
  // Every successful look-up handed out a reference, so wall goes back three times: twice for the
  // two find-or-create calls and once, as byName, for the look-up by name.
  for (Texture* t : {wall, wall, roof, byName}) t->Release();
  EXPECT_EQ(scene.manager->GetTextureCount(), 0u);
  // Once released, the next request makes a new texture.
  Texture* again = scene.manager->FindOrCreateTexture(db_.get(), PString("wall.texture"));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetSize().height, 2);
  again->Release();
}

// Two threads finding, making and releasing one texture: while a thread holds it, finding or
// making it again gives that texture, and the look-up by name a whole texture of the name (the
// other thread may briefly hold a second one it made and is dropping). The release that drops
// the last reference takes a texture off the manager's lists before it is destroyed, so no
// look-up hands out (or reads) a texture on its way out or still being built, and each texture
// is deleted once.
TEST_F(TextureManagerTest, FindingAndReleasingFromTwoThreads) {
  Put("wall.texture", TextureBytes(2, 2, 1));
  Scene scene;
  // The manager is kept across the runs while the threads are new, so a reference leaked in one
  // run would still show in the count at its end.
  for (int run = 0; run < 50; ++run) {
    SCOPED_TRACE(run);
    std::atomic<int> ready{0};
    std::atomic<int> mismatches{0};
    auto work = [&] {
      // Each thread reports in and then spins until both have, so the loops start together and
      // really overlap.
      ++ready;
      while (ready.load() < 2) {
      }
      for (int i = 0; i < 100; ++i) {
        Texture* texture = scene.manager->FindOrCreateTexture(db_.get(), PString("wall.texture"));
        if (!texture) {
          // Failures are counted in an atomic and checked by the main thread after the join.
          // Nothing was obtained in this case, so there is nothing to release.
          ++mismatches;
          continue;
        }
        Texture* made = scene.manager->FindOrCreateTexture(db_.get(), PString("wall.texture"));
        Texture* named = scene.manager->FindTexture(PString("wall.texture"));
        // This thread alone holds two references, texture and made. The other thread may hold more
        // at the same moment, so the count can be bounded from below but not compared exactly.
        if (made != texture || texture->GetReferenceCount() < 2) ++mismatches;
        if (!named || named->GetName() != PString("wall.texture") || named->GetReferenceCount() < 1) ++mismatches;
        for (Texture* t : {made, named})
          if (t) t->Release();
        texture->Release();
      }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(mismatches.load(), 0);
    // Read after both joins, when no thread can hold a texture any longer; a count above zero
    // would mean a lost release.
    EXPECT_EQ(scene.manager->GetTextureCount(), 0u);
  }
}

TEST_F(BoundTexture, TwoThreadsMakeAndDuplicateBoundTextures) {
  TextureResource* resource = Resource(TextureBytes(4, 4, 3));
  // Loads the resource before the threads start, so each texture is made as it registers and the
  // threads don't race over the first load.
  ASSERT_EQ(resource->Lock(), 0);
  resource->Unlock();
  std::mutex namesLock;
  std::set<std::string> names;
  auto work = [&]() {
    for (int i = 0; i < 200; ++i) {
      TextureRes* texture = new TextureRes(PString("t"), scene_.manager, resource);
      // Taken while both threads construct textures on the same manager, display and resource, so
      // the numbering, the registration and the resource's uses are all exercised at once.
      Texture* copy = texture->Duplicate();
      EXPECT_EQ(copy->GetSize().width, 4);
      {
        // The set isn't made for concurrent inserts. The guard covers only the insert, so the
        // releases below run outside it and can still overlap with the other thread.
        std::lock_guard<std::mutex> guard(namesLock);
        // The qualified call skips the bound texture's own answer, which is the resource's name
        // and the same for all; the base name carries the duplicate number.
        names.insert(copy->Texture::GetName().Text());
      }
      copy->Release();
      texture->Release();
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  // Two threads with 200 rounds each make 400 names. A number given out twice would fold into one
  // set entry and leave fewer.
  EXPECT_EQ(names.size(), 400u) << "every duplicate got its own number";
  EXPECT_EQ(scene_.manager->GetTextureCount(), 0u);
  EXPECT_EQ(scene_.display.GetLiveTextureCount(), 0u);
  // Only the test's use remains, so each of the textures returned the one it took.
  EXPECT_EQ(resource->GetUsers(), 1);
  resource->ReleaseReference();
}

}  // namespace
