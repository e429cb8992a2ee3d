// The description and thumbnail requesters against the community test server: the request
// rules shared by both, stored descriptions and cached images.
#include <filesystem>
#include <memory>
#include <string>

#include "DownloadTask.h"
#include "ResourceTestSupport.h"
#include "ServiceTestSupport.h"
#include "database/KELDatabase.h"
#include "gtest/gtest.h"
#include "service/KELDescriptionRequester.h"
#include "service/KELThumbnailRequester.h"

namespace {

constexpr const char* kDescription = "/games/gamefiles/ferrox/scripts/asset_description.php?SearchCriteria=";
constexpr const char* kThumbnail = "/games/gamefiles/ferrox/scripts/asset_thumbnail.php?SearchCriteria=";
// Only the opening and closing bytes are those of a JPEG; that is enough for the requester to keep
// the file, so no real picture is needed.
const std::string kJPEG = std::string("\xFF\xD8\xFF\xE0", 4) + "jpeg-body" + std::string("\xFF\xD9", 2);

// Tests drive the requesters by hand here: a request starts a query, and nothing is done with the
// reply until the requester's Idle runs.
class Requesters : public ServiceTest::ServiceTest {
 protected:
  // Waits for the requester's query and runs its idle step.
  void Finish(KELAssetRequester& requester) {
    // The order matters: Idle handles a finished query and lets go of its task, so it must not run
    // before the transfer is done. For thumbnails the same Idle may start the image transfer.
    ASSERT_TRUE(WaitDone(requester.GetQueryTask()));
    requester.Idle();
    NetworkIdle();
  }
  std::string ThumbnailFile(const std::string& name) { return DataRoot() + "/cache/thumbnails/" + name; }
};

}  // namespace

TEST_F(Requesters, OneQueryAtATimeEveryThreeSecondsNeverTwiceUntilReset) {
  const KUID a("<kuid2:100:200:3>", true), b("<kuid:100:201>", true);
  // Both requesters run through the same steps by way of their common base, so a rule that holds
  // for only one of them fails under that one's name.
  const struct {
    const char* name;
    std::function<std::unique_ptr<KELAssetRequester>()> make;
    const char* path;
  } requesters[] = {
      {"descriptions", [] { return std::make_unique<KELDescriptionRequester>(); }, kDescription},
      {"thumbnails", [] { return std::make_unique<KELThumbnailRequester>(); }, kThumbnail},
  };
  for (const auto& r : requesters) {
    SCOPED_TRACE(r.name);
    // Clears the server's record of requests, so that the exact list compared at the end of the
    // pass holds this requester's queries alone.
    std::filesystem::remove(LogOf("site"));
    const std::string pathA = std::string(r.path) + "100:200:3";
    const std::string pathB = std::string(r.path) + "100:201";
    // One query fails and the other gets an empty answer: neither outcome may lead to the KUID
    // being asked again.
    SetReply(pathA, ::ServiceTest::Body("gone", 500));
    SetReply(pathB, ::ServiceTest::Body("0\n{\n}\n"));
    std::unique_ptr<KELAssetRequester> requester = r.make();

    // Null and local KUIDs ask nothing.
    requester->Request(KUID());
    requester->Request(KUID("<kuid:-2:5>", true));
    EXPECT_EQ(requester->GetQueryTask(), nullptr);

    requester->Request(a);
    ASSERT_NE(requester->GetQueryTask(), nullptr);
    // This request is dropped, not queued, and does not count as asked, which is why `b` can still
    // be sent further down.
    requester->Request(b);  // a query runs
    Finish(*requester);
    EXPECT_EQ(requester->GetQueryTask(), nullptr);
    requester->Request(b);  // within three seconds
    EXPECT_EQ(requester->GetQueryTask(), nullptr);
    running->Advance(3.5);
    YWUpdateRunningTime();
    requester->Request(a);  // the last one asked, and failed: still counted as asked
    EXPECT_EQ(requester->GetQueryTask(), nullptr);
    requester->Request(b);
    ASSERT_NE(requester->GetQueryTask(), nullptr);
    Finish(*requester);
    running->Advance(3.5);
    YWUpdateRunningTime();
    // By now `b` was the last one asked and `a` an earlier one; both are refused, so the whole
    // history counts and not just the latest KUID.
    requester->Request(a);
    requester->Request(b);
    EXPECT_EQ(requester->GetQueryTask(), nullptr);
    EXPECT_TRUE(requester->WasRequested(a));

    // A reset forgets what was asked.
    requester->Reset();
    EXPECT_FALSE(requester->WasRequested(a));
    requester->Request(a);
    ASSERT_NE(requester->GetQueryTask(), nullptr);
    Finish(*requester);
    // Out of all the calls above, three reached the server: `a`, `b`, and `a` again after the
    // reset.
    EXPECT_EQ(Requests(r.path), (std::vector<std::string>{pathA, pathB, pathA}));
  }
}

TEST_F(Requesters, ADescriptionLandsInTheRecord) {
  const KUID kuid("<kuid:100:201>", true);
  {
    // The record has to exist before the reply arrives, since the description is stored in it. The
    // inner scope gives the lock back before the requester runs.
    KELDatabaseLock lock(true, false);
    KELGetAssetIndex().InsertRecord(ResourceTest::NewRecord(kuid, "wagon"));
  }
  SetReply(std::string(kDescription) + "100:201", ::ServiceTest::Body("0\n{\n  description \"A fine wagon\"\n}\n"));
  KELDescriptionRequester requester;
  requester.Request(kuid);
  Finish(requester);
  EXPECT_STREQ(KELGetAssetIndex().LookUp(kuid)->description.Text(), "A fine wagon");
  EXPECT_TRUE(KELGetAssetIndex().IsChanged());
}

// An image is fetched only if the reply names the asset it belongs to and gives an address that is
// not a local file, and it is kept only if its content is JPEG. The four cases are a good image, a
// web page served under a .jpg name, a reply without the asset's KUID and a local file address.
TEST_F(Requesters, ThumbnailsAreKeptOnlyAsJPEGFilesOfTheNamedAsset) {
  const std::string jpeg = WriteFile("image.jpg", kJPEG);
  const std::string html = WriteFile("page.html", "<html><body>not here</body></html>");
  SetReply("/images/good.jpg", ::ServiceTest::FileReply(jpeg));
  SetReply("/images/page.jpg", ::ServiceTest::FileReply(html));
  const struct {
    const char* request;
    std::string reply;
    const char* image;  // requested image path, or empty for none
    const char* file;   // the file then cached, or empty for none
  } cases[] = {
      {"<kuid2:100:200:3>", "0\n{\n  asset-kuid <kuid2:100:200:3>\n  thumbnail-path \"" + Site("/images/good.jpg") + "\"\n}\n",
       "/images/good.jpg", "kuid2 100 200 3.jpg"},
      {"<kuid:100:300>", "0\n{\n  asset-kuid <kuid:100:300>\n  thumbnail-path \"" + Site("/images/page.jpg") + "\"\n}\n",
       "/images/page.jpg", ""},
      {"<kuid:100:301>", "0\n{\n  thumbnail-path \"" + Site("/images/good.jpg") + "\"\n}\n", "", ""},
      {"<kuid:100:302>", "0\n{\n  asset-kuid <kuid:100:302>\n  thumbnail-path \"file:///etc/hostname\"\n}\n", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    std::filesystem::remove(LogOf("site"));
    // The cache and the request log are emptied for each case, so a file or request left by the
    // good first case cannot pass for a result of a later one.
    std::filesystem::remove_all(DataRoot() + "/cache/thumbnails");
    const KUID kuid(c.request, true);
    // The query carries the bare numbers: <kuid2:100:200:3> is sent as 100:200:3.
    SetReply(std::string(kThumbnail) + static_cast<const char*>(kuid.GetShortString(':')), ::ServiceTest::Body(c.reply));
    KELThumbnailRequester requester;
    running->Advance(3.5);
    YWUpdateRunningTime();
    requester.Request(kuid);
    Finish(requester);
    // Finish has already handled the script's reply, so an image task exists at this point only if
    // that reply was accepted. A second Idle is then needed to check the image and store or drop
    // it.
    if (*c.image) {
      ASSERT_NE(requester.GetImageTask(), nullptr);
      ASSERT_TRUE(WaitDone(requester.GetImageTask()));
      requester.Idle();
      EXPECT_EQ(requester.GetImageTask(), nullptr);
      EXPECT_EQ(Requests("/images/"), std::vector<std::string>{c.image});
    } else {
      EXPECT_EQ(requester.GetImageTask(), nullptr);
      EXPECT_TRUE(Requests("/images/").empty());
    }
    std::vector<std::string> cached;
    // The folder was removed above and may not exist when nothing was cached; iterating over a
    // missing folder would throw.
    if (std::filesystem::exists(DataRoot() + "/cache/thumbnails"))
      for (const auto& entry : std::filesystem::directory_iterator(DataRoot() + "/cache/thumbnails"))
        cached.push_back(entry.path().filename().string());
    if (*c.file) {
      EXPECT_EQ(cached, std::vector<std::string>{c.file});
      EXPECT_EQ(NetTest::ReadWholeFile(ThumbnailFile(c.file)), kJPEG);
    } else {
      EXPECT_TRUE(cached.empty());
    }
  }
  EXPECT_TRUE(log->Contains("KELThumbnailRequester::Idle> the image of kuid 100 300 is not a JPEG file; dropped"));
}
