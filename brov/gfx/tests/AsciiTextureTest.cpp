// Texture text files: their keys and entries, the alpha hint from the alpha image, merged
// face images, notification once the images have loaded, and image names kept inside the
// database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TextureDatabase.h"
#include "TextureFiles.h"
#include "brov/gfx/SoftwareDisplay.h"
#include "brov/gfx/SoftwareDisplayTexture.h"
#include "brov/gfx/TextureManager.h"
#include "brov/gfx/TextureRes.h"

namespace {

using Brov::AsciiTextureResource;
using Brov::Bitmap;
using Brov::BitmapResource;
using Brov::PString;

class Counter : public Brov::ResourceObserver {
 public:
  void OnResourceLoaded(Brov::Resource*) override { ++calls; }
  int calls = 0;
};

class AsciiTexture : public texturedb::Fixture {
 protected:
  void SetUp() override {
    texturedb::Fixture::SetUp();
    Put("red.tga", texturedb::Tga32(2, 2, {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000}, false));
    Put("big.tga", texturedb::Tga32(4, 4, std::vector<uint32_t>(16, 0xFF00FF00), false));
    Put("bw.tga", texturedb::Tga32(2, 2, {0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000}, false));
    Put("grey.tga", texturedb::Tga32(2, 2, {0xFF000000, 0xFF808080, 0xFFFFFFFF, 0xFF000000}, false));
  }
  // Writes name.texture.txt and locks the text texture: the lock's result, the resource kept
  // in text_ (released by the fixture).
  int Load(const std::string& name, const std::string& text) {
    Put(name + ".texture.txt", text);
    text_ = Get<AsciiTextureResource>((name + ".texture").c_str());
    if (!text_) return -1;
    held_.push_back(text_);
    const int result = text_->Lock();
    if (result == 0) text_->Unlock();
    return result;
  }
  void TearDown() override {
    for (AsciiTextureResource* r : held_) r->ReleaseReference();
    texturedb::Fixture::TearDown();
  }
  AsciiTextureResource* text_ = nullptr;
  std::vector<AsciiTextureResource*> held_;
};

TEST_F(AsciiTexture, KeysEntriesHintsAndTiles) {
  struct Case {
    const char* text;
    int result;
    int wrapU, wrapV, hint, width;
  } cases[] = {
      {"Primary=red.tga\n", 0, 1, 1, 0, 2},
      {"  \tPRIMARY=red.tga\r\n", 0, 1, 1, 0, 2},
      {"primary =red.tga\n", 1, 0, 0, 0, 0},
      {"other=1\n=red.tga\nno equals here\n", 1, 0, 0, 0, 0},
      {"primary=red.tga\nprimary=big.tga\nalpha=bw.tga\n", 1, 0, 0, 0, 0},
      {"primary=red.tga\nprimary=big.tga\nalpha=bw.tga\nalpha=bw.tga\n", 0, 1, 1, 0, 2},
      {"primary=red.tga\ntile=st\n", 0, 2, 2, 0, 2},
      {"primary=red.tga\ntile=t\n", 0, 1, 2, 0, 2},
      {"primary=red.tga\ntile=\n", 0, 1, 1, 0, 2},
      {"primary=red.tga\nhint=Dynamic\n", 0, 1, 1, 1, 2},
      {"primary=red.tga\nhint=fast\n", 1, 0, 0, 0, 0},
      {"primary=absent.tga\n", 1, 0, 0, 0, 0},
      {"primary=t0.texture\n", 1, 0, 0, 0, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(Load("t" + std::to_string(n++), c.text), c.result);
    if (c.result != 0) continue;
    EXPECT_EQ(text_->GetWrapU(), c.wrapU);
    EXPECT_EQ(text_->GetWrapV(), c.wrapV);
    EXPECT_EQ(text_->GetHint(), c.hint);
    EXPECT_EQ(text_->GetSize().width, c.width);
    EXPECT_EQ(text_->GetMinFilter(), 2);
    EXPECT_EQ(text_->GetNumFaces(), 1u);
    EXPECT_EQ(text_->GetNumLevels(), 2u);
  }
}

// A text file read again, as when its resource is loaded anew, takes what this text says and
// the defaults for what it leaves out.
TEST_F(AsciiTexture, AReloadStartsFromTheDefaults) {
  ASSERT_EQ(Load("re", "primary=red.tga\ntile=st\nhint=dynamic\n"), 0);
  ASSERT_EQ(text_->GetWrapU(), 2);
  ASSERT_EQ(text_->GetHint(), 1);
  Put("re.texture.txt", "primary=big.tga\n");
  const std::string path = std::string(text_->GetFilePath().Text()) + ".txt";
  ASSERT_EQ(text_->LoadTxt(path.c_str()), 0);
  EXPECT_EQ(text_->GetWrapU(), 1);
  EXPECT_EQ(text_->GetWrapV(), 1);
  EXPECT_EQ(text_->GetHint(), 0);
  EXPECT_EQ(text_->GetSize().width, 4);
}

// A text texture gives its images as bitmaps like a texture file: the colour image merged
// with the alpha image, at the level's size or another.
TEST_F(AsciiTexture, BitmapsOfTheMergedImage) {
  ASSERT_EQ(Load("b", "primary=red.tga\nalpha=bw.tga\n"), 0);
  ASSERT_EQ(text_->Lock(), 0);
  const Bitmap* full = text_->GetBitmap(0, 0, text_->GetSize());
  ASSERT_NE(full, nullptr);
  ASSERT_EQ(full->Width(), 2);
  EXPECT_EQ(full->GetFormat(), Bitmap::Format32Alpha);
  // Red, with the alpha image's black and white as alpha 0 and 255.
  EXPECT_EQ(std::vector<int>(full->Row(0), full->Row(0) + 8), (std::vector<int>{0, 0, 255, 0, 0, 0, 255, 255}));
  EXPECT_EQ(text_->GetBitmap(0, 0, Brov::Size{2, 2}), full) << "made once, kept by the resource";
  const Bitmap* level1 = text_->GetBitmap(1, 0, Brov::Size{1, 1});
  ASSERT_NE(level1, nullptr);
  EXPECT_EQ(level1->Row(0)[2], 255);
  EXPECT_EQ(text_->GetBitmap(0, 1, Brov::Size{2, 2}), nullptr) << "one face only";
  text_->Unlock();
}

TEST_F(AsciiTexture, AlphaHintAndFormatFollowTheAlphaImage) {
  struct Case {
    const char* text;
    int hint, format;
  } cases[] = {
      {"primary=red.tga\n", 0, 3},
      {"primary=red.tga\nalpha=bw.tga\n", 2, 1},
      {"primary=red.tga\nalpha=grey.tga\n", 1, 1},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(Load("a" + std::to_string(n++), c.text), 0);
    EXPECT_EQ(text_->GetAlphaHint(), c.hint);
    EXPECT_EQ(text_->GetFormat(), c.format);
    EXPECT_EQ(text_->GetDisplayFormat(), c.format);
  }
  // An alpha image of 24-bit pixels is opaque.
  BitmapResource* alpha = Get<BitmapResource>("grey.tga");
  ASSERT_NE(alpha, nullptr);
  ASSERT_EQ(alpha->Lock(), 0);
  Bitmap rgb(Brov::Size{2, 2}, Bitmap::Format24, nullptr);
  alpha->SetBitmap(rgb);
  alpha->Unlock();
  Put("late.tga", texturedb::Tga32(2, 2, std::vector<uint32_t>(4, 0xFF0000FF), false));
  ASSERT_EQ(Load("a24", "primary=late.tga\nalpha=grey.tga\n"), 0);
  EXPECT_EQ(text_->GetAlphaHint(), 0);
  EXPECT_EQ(text_->GetFormat(), 3);
  alpha->ReleaseReference();
}

TEST_F(AsciiTexture, AnImageOfAnotherSizeCannotBePrepared) {
  ASSERT_EQ(Load("m", "primary=red.tga\nalpha=big.tga\n"), 0);
  ASSERT_EQ(text_->Lock(), 0);
  EXPECT_FALSE(text_->PrepareImages());
  EXPECT_FALSE(text_->ReleaseImages());
  std::unique_ptr<Bitmap> face(text_->CreateFaceBitmap(0));
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->GetFormat(), Bitmap::Format32Alpha);
  EXPECT_EQ(face->Row(0)[2], 0) << "pixels the merge cannot fill are zero";
  text_->Unlock();
}

TEST_F(AsciiTexture, ImagesLoadingAfterTheTextNotifyOnceAndFillABoundTexture) {
  Put("w.texture.txt", "primary=red.tga\nalpha=bw.tga\n");
  AsciiTextureResource* text = Get<AsciiTextureResource>("w.texture");
  ASSERT_NE(text, nullptr);
  Counter counter;
  text->AddObserver(&counter);
  Brov::SoftwareDisplay display;
  auto* manager = new Brov::TextureManager(&display);
  auto* texture = static_cast<Brov::TextureRes*>(text->CreateTexture(PString("w"), manager));
  EXPECT_EQ(texture->GetState(), Brov::TextureRes::kWaiting);
  ASSERT_EQ(text->Lock(), 0);  // reads the text, then has its images loaded
  EXPECT_EQ(counter.calls, 1);
  EXPECT_EQ(text->GetAlphaHint(), 2);
  EXPECT_TRUE(text->IsLoaded());
  EXPECT_EQ(text->IsAllLoaded(), 0);
  text->Unlock();
  // The notification made the texture: red colour with the black-and-white alpha, format 1
  // (bytes blue, green, red, alpha).
  EXPECT_EQ(texture->GetState(), Brov::TextureRes::kMade);
  EXPECT_EQ(texture->GetAlphaHint(), 2);
  const auto* made = static_cast<const Brov::SoftwareDisplayTexture*>(texture->GetBitmapHandle());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetSettings().format.id, 1);
  const std::vector<unsigned char>& pixels = *made->GetPixels(0, 0);
  EXPECT_EQ(std::vector<int>(pixels.begin(), pixels.begin() + 8), (std::vector<int>{0, 0, 255, 0, 0, 0, 255, 255}));
  EXPECT_EQ(made->GetUploadCount(1), 1u) << "level 1 downsampled from the face";
  ASSERT_EQ(text->Lock(), 0);
  EXPECT_EQ(counter.calls, 1) << "notified once";
  text->Unlock();
  // The text texture writes a texture file of its merged images.
  const std::string saved = folder_ / "w.saved";
  ASSERT_TRUE(text->Save(saved.c_str(), nullptr));
  Brov::TextureResource copy(PString(saved.c_str()), nullptr);
  ASSERT_EQ(copy.Load(saved.c_str()), 0);
  EXPECT_EQ(copy.GetFormat(), 1);
  EXPECT_EQ(copy.GetNumLevels(), 2u);
  EXPECT_EQ(copy.GetTable()->ImageData(0, 0)[7], 255);
  texture->Release();
  manager->Release();
  text->RemoveObserver(&counter);
  text->ReleaseReference();
}

TEST_F(AsciiTexture, ImageNamesStayInsideTheDatabase) {
  // A file beside the database's folder that no name may reach.
  texturefiles::Write(folder_ / "x.tga", texturedb::Tga32(2, 2, std::vector<uint32_t>(4, 0xFFFFFFFF), false));
  Put("sub/x.tga", texturedb::Tga32(4, 4, std::vector<uint32_t>(16, 0xFFFFFFFF), false));
  EXPECT_EQ(Load("p1", "primary=../x.tga\n"), 1);
  EXPECT_EQ(Load("p2", "primary=C:\\x.tga\n"), 1);
  EXPECT_EQ(Load("p3", "primary=" + name_ + ":x.tga\n"), 1);
  ASSERT_EQ(Load("p4", "primary=/sub/x.tga\n"), 0) << "a leading separator means the database's root";
  EXPECT_EQ(text_->GetSize().width, 4);
  Put("sub/rel.texture.txt", "primary=x.tga\n");
  AsciiTextureResource* relative = Get<AsciiTextureResource>("sub/rel.texture");
  ASSERT_NE(relative, nullptr);
  ASSERT_EQ(relative->Lock(), 0) << "a relative name joins the folder of the text file";
  EXPECT_EQ(relative->GetSize().width, 4);
  relative->Unlock();
  relative->ReleaseReference();
}

}  // namespace
