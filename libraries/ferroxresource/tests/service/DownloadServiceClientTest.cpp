// The download-service client as the program runs it: the database's idle step drives the
// profile requests, the asset-list client and both requesters against the community test
// server; and the release of the data folders' resource databases.
#include <filesystem>
#include <string>

#include "DownloadTask.h"
#include "ResourceTestSupport.h"
#include "ServiceTestSupport.h"
#include "database/FerroxResourceDatabase.h"
#include "database/KELDatabase.h"
#include "database/KELFolderDatabases.h"
#include "gtest/gtest.h"
#include "service/KELDescriptionRequester.h"
#include "service/KELHaulmark.h"
#include "service/KELProfileTable.h"
#include "service/KELThumbnailRequester.h"

namespace {

// Serves both to build script addresses and, passed alone to Requests, to count the calls made to
// the service's scripts.
constexpr const char* kScripts = "/games/gamefiles/ferrox/scripts/";

class DownloadServiceClient : public ServiceTest::ServiceTest {};

// A record that is not in the index yet gives false rather than a null access, so the test can
// poll this while the lists are still arriving.
bool HasDescription(const KUID& kuid, const char* text) {
  AssetIndexRec* record = KELGetAssetIndex().LookUp(kuid);
  return record && std::string(record->description.Text()) == text;
}

}  // namespace

TEST_F(DownloadServiceClient, TheIdleStepDrivesEveryRequest) {
  const std::string one = WriteGzip("one.gz", "<kuid:100:1> BR 1200 Boxcar\n");
  const std::string two = WriteGzip("two.gz", "<kuid2:100:200:3> BR 1300 Hopper\n");
  SetReply("/lists/one.gz", ::ServiceTest::FileReply(one));
  SetReply("/lists/two.gz", ::ServiceTest::FileReply(two));
  SetReply(std::string(kScripts) + "RecordManager/client.php?LASTRECEIVEDFILE=",
           ::ServiceTest::Body("timestamp \"t1\"\nfiles\n{\n  0 \"" + Site("/lists/one.gz") + "\"\n  1 \"" +
                               Site("/lists/two.gz") + "\"\n}\n"));
  SetReply(std::string(kScripts) + "asset_description.php?SearchCriteria=100:1",
           ::ServiceTest::Body("0\n{\n  description \"A boxcar\"\n}\n"));
  SetReply(std::string(kScripts) + "asset_thumbnail.php?SearchCriteria=100:200:3",
           ::ServiceTest::Body("0\n{\n  asset-kuid <kuid2:100:200:3>\n  thumbnail-path \"" + Site("/images/h.jpg") +
                               "\"\n}\n"));
  // The JPEG start bytes matter: the thumbnail requester drops an image that is not a JPEG file,
  // and the cached copy would then never appear.
  const std::string jpeg = WriteFile("h.jpg", std::string("\xFF\xD8\xFF\xDB", 4) + "hopper");
  SetReply("/images/h.jpg", ::ServiceTest::FileReply(jpeg));
  SetReply(std::string(kScripts) + "profile_details.php?SearchCriteria=100",
           ::ServiceTest::Body("0\n{\n  result \"\"\n  profileid 7\n  userid 100\n  username \"builder\"\n}\n"));

  KELHaulmark::RequestAssetUpdate();
  // Asking for the name is what queues user id 100 for a profile request; until the reply is
  // bound, the answer is the placeholder "#100".
  EXPECT_EQ(KELGetProfileTable().GetAuthorName(100), Brov::PString("#100"));
  const KUID boxcar("<kuid:100:1>", true), hopper("<kuid2:100:200:3>", true);
  // Both records must be in the index first, because the boxcar's description is later read from
  // its record.
  ASSERT_TRUE(TickUntil([&] { return KELGetAssetIndex().LookUp(hopper) && KELGetAssetIndex().LookUp(boxcar); }));
  // The look-ups of assets that are not installed ask the service.
  KELGetDescriptionRequester().Request(boxcar);
  // This takes two transfers: the script's reply names the image address, then the image itself is
  // fetched and cached under the KUID's numbers.
  KELGetThumbnailRequester().Request(hopper);
  const std::string thumbnail = DataRoot() + "/cache/thumbnails/kuid2 100 200 3.jpg";
  // The file's existence alone does not show that the requester is finished with the image, so the
  // wait also asks for the image task to be gone.
  ASSERT_TRUE(TickUntil([&] {
    return HasDescription(boxcar, "A boxcar") && std::filesystem::exists(thumbnail) &&
           std::string(KELGetProfileTable().GetAuthorName(100).Text()) == "builder" &&
           !KELGetThumbnailRequester().GetImageTask();
  }));
  EXPECT_EQ(NetTest::ReadWholeFile(thumbnail), NetTest::ReadWholeFile(jpeg));
  // One log-in carried every request to the service.
  EXPECT_EQ(Requests("remote_login.php").size(), 1u);
  // The four are the asset-list search, one description, one thumbnail query and one profile; the
  // log-in, the lists and the image are not among them.
  EXPECT_EQ(Requests(kScripts).size(), 4u);
  EXPECT_EQ(Requests("/lists/"), (std::vector<std::string>{"/lists/one.gz", "/lists/two.gz"}));

  // Closing closes the transfers and resets the requesters through the index's clear.
  KELCloseDatabase();
  EXPECT_TRUE(log->Contains("KELHaulmark::Close"));
  EXPECT_FALSE(KELGetThumbnailRequester().WasRequested(hopper));
  EXPECT_TRUE(KELGetProfileTable().GetEntries().empty());
}

TEST_F(DownloadServiceClient, WithoutTheClientFlagTheIdleStepLeavesTheAssetListAlone) {
  // The fixture's database is already open, so it is closed and opened again with the client
  // switched off.
  KELCloseDatabase();
  KELDatabaseParams params = DatabaseTest::ParamsFor(DataRoot());
  params.runDownloadClient = false;
  DatabaseTest::OpenAndLoad(params);
  SetReply(std::string(kScripts) + "RecordManager/client.php?LASTRECEIVEDFILE=", ::ServiceTest::Body("timestamp \"t\"\n"));
  KELHaulmark::RequestAssetUpdate();
  for (int i = 0; i < 10; ++i) Tick();
  // The request stays noted, but ten steps start no search for it.
  EXPECT_EQ(KELHaulmark::GetUpdateSearchTask(), nullptr);
  EXPECT_TRUE(KELHaulmark::IsUpdateRequested());
}

TEST(FolderDatabases, ReleasedOnceAndForgotten) {
  ResourceTest::TempRoot root;
  const char* names[] = {"trains", "data", "video", "local", "editing", "cache", "settings"};
  for (int i = 0; i < 7; ++i) {
    std::filesystem::create_directories(root / names[i]);
    // Position matters below: index 1 is "data", the one database that gets a second user.
    gKELFolderDatabases[i] = NewResourceDatabase(names[i], root.path.c_str());
    ASSERT_NE(gKELFolderDatabases[i], nullptr);
  }
  // Another user of one of them keeps its own use.
  FerroxResourceDatabase* other = NewResourceDatabase("data", root.path.c_str());
  KELReleaseFolderDatabases();
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(gKELFolderDatabases[i], nullptr);
    // Opening the same folder twice shares one cached database with a use count, so "data" drops
    // from 2 to 1 while the other six drop to 0.
    EXPECT_EQ(GetResourceCacheUses(names[i]), i == 1 ? 1 : 0) << names[i];
  }
  // The pointers are null by now, so a second release must not take away the use that `other`
  // still holds.
  KELReleaseFolderDatabases();
  EXPECT_EQ(GetResourceCacheUses("data"), 1);
  ReleaseResourceDatabase(other);
  FlushResourceCache();
}
