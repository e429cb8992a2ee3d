// The internet cache: its index file, the clean-up at start-up by age, state and size, and
// the keys the index is written under.
#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "DownloadTestSupport.h"
#include "brov/base/Time.h"
#include "files/RootPath.h"
#include "platform/Clock.h"
#include "tags/TagContainer.h"

using NetTest::DownloadTest;
using NetTest::MakeURI;

namespace {

constexpr int kNow = 1700000000;

// Puts a manual calendar in place for the scope.
class ClockScope {
 public:
  ClockScope() {
    clock.SetCalendarSeconds(kNow);
    platform::SetClock(&clock);
  }
  ~ClockScope() { platform::SetClock(nullptr); }
  platform::ManualClock clock;
};

}  // namespace

TEST_F(DownloadTest, StartUpKeepsEntriesByAgeStateAndSize) {
  DestroyManager();
  const struct {
    const char* uri;
    int state;
    int age;
    int sizeOnDisk;  // -1: no file
    int sizeRecorded;
    bool kept;
  } cases[] = {
      {"http://h/finished-30-days", 3, 2592000, 4, 4, true},
      {"http://h/finished-30-days-and-a-second", 3, 2592001, 4, 4, false},
      {"http://h/short-1-day", 2, 86400, 4, 4, true},
      {"http://h/short-1-day-and-a-second", 2, 86401, 4, 4, false},
      {"http://h/registered", 0, 0, 4, 4, false},
      {"http://h/discarded", 1, 0, 4, 4, false},
      {"http://h/size-differs", 3, 10, 5, 4, false},
      {"http://h/file-missing", 3, 10, -1, 4, false},
      {"ftp://u@h/partial", 0, 2592000, 2, 9, true},
      {"ftp://u@h/partial-too-old", 0, 2592001, 2, 9, false},
      {"ftp://u@h/file-missing", 1, 5, -1, 9, true},
  };
  TagContainer index;
  index.Create();
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "file" + std::to_string(n++) + ".dat";
    TagContainer entry;
    entry.Create();
    entry.SetString("cachefilename", name.c_str());
    entry.SetInt("datedownloaded", kNow - c.age);
    entry.SetInt("datelastreferenced", kNow - c.age);
    entry.SetInt("cachestate", c.state);
    entry.SetInt("cachefilesize", c.sizeRecorded);
    index.SetSubContainer(c.uri, entry);
    if (c.sizeOnDisk >= 0) NetTest::WriteWholeFile(CacheFolder() + "/" + name, std::string(c.sizeOnDisk, 'x'));
  }
  // An entry naming a file outside the folder is dropped and the file left alone.
  TagContainer escape;
  escape.Create();
  escape.SetString("cachefilename", "../outside.dat");
  escape.SetInt("datedownloaded", kNow);
  escape.SetInt("cachestate", 3);
  escape.SetInt("cachefilesize", 3);
  index.SetSubContainer("http://h/escape", escape);
  NetTest::WriteWholeFile(DataRoot() + "/cache/outside.dat", "out");
  NetTest::WriteWholeFile(CacheFolder() + "/unnamed.dat", "nobody's");
  std::filesystem::create_directories(CacheFolder() + "/folder");
  ASSERT_TRUE(index.Write(nullptr, (CacheFolder() + "/cachefile.txt").c_str(), "txt"));

  ClockScope clock;
  manager = new DownloadManager(CacheFolder().c_str());
  const TagContainer loaded = manager->GetCacheIndex();
  n = 0;
  for (const auto& c : cases) {
    const std::string name = "file" + std::to_string(n++) + ".dat";
    EXPECT_EQ(loaded.HasSubTag(c.uri), c.kept) << c.uri;
    if (c.sizeOnDisk >= 0) {
      EXPECT_EQ(std::filesystem::exists(CacheFolder() + "/" + name), c.kept) << c.uri;
    }
  }
  EXPECT_FALSE(loaded.HasSubTag("http://h/escape"));
  EXPECT_TRUE(std::filesystem::exists(DataRoot() + "/cache/outside.dat"));
  EXPECT_FALSE(std::filesystem::exists(CacheFolder() + "/unnamed.dat"));
  EXPECT_TRUE(std::filesystem::exists(CacheFolder() + "/folder"));
  // The cleaned index was saved.
  TagContainer saved;
  ASSERT_TRUE(saved.Read(nullptr, (CacheFolder() + "/cachefile.txt").c_str(), "txt"));
  EXPECT_EQ(saved.GetSubTagCount(), loaded.GetSubTagCount());
}

// An index as damage leaves it: an entry repeating its fields, entries naming one file (also in
// other case), an entry naming the index itself. Loading settles each so that the index saved
// reads back to itself, and dropping an entry never deletes a file another entry keeps.
TEST_F(DownloadTest, AnIndexWithRepeatedFieldsAndSharedFilesReadsBackToItself) {
  DestroyManager();
  const auto entry = [](const std::string& key, const std::vector<std::string>& fields) {
    std::string text = key + " {\r\n";
    for (const std::string& field : fields) text += "\t" + field + "\r\n";
    return text + "}\r\n";
  };
  const std::string fresh = std::to_string(kNow - 10), old = std::to_string(kNow - 90000000);
  const std::string text =
      "\xEF\xBB\xBF\r\n" +
      // Fresh and whole, but a later entry names its file and so owns it.
      entry("http://127.0.0.1/a.cdp",
            {"cachefilename \"a1.dat\"", "cachestate 3", "cachefilesize 10", "datedownloaded " + fresh}) +
      // Its repeated name and date: the last of each counts. Too old: it goes, with a1.dat.
      entry("ftp://127.0.0.1/b.cdp",
            {"cachefilename \"b.dat\"", "cacheslatest-version-pathilesize 5", "datedownloaded " + fresh,
             "cachefilename \"a1.dat\"", "cachestate 3", "cachefilesize 1state 3", "datedownloaded " + old}) +
      // Two fresh entries of one file in other case: the later keeps it.
      entry("http://127.0.0.1/c.cdp",
            {"cachefilename \"c.dat\"", "cachestate 3", "cachefilesize 3", "datedownloaded " + fresh}) +
      entry("http://127.0.0.1/d.cdp",
            {"cachefilename \"C.DAT\"", "cachestate 3", "cachefilesize 3", "datedownloaded " + fresh}) +
      // The one entry of a file whose name on disk differs in case.
      entry("http://127.0.0.1/e.cdp",
            {"cachefilename \"E.dat\"", "cachestate 3", "cachefilesize 1", "datedownloaded " + fresh}) +
      // A partial download into the index itself would overwrite it.
      entry("ftp://127.0.0.1/index.cdp", {"cachefilename \"CacheFile.txt\"", "cachestate 0", "datedownloaded " + fresh}) +
      entry("http://127.0.0.1/up.cdp",
            {"cachefilename \"../victim.txt\"", "cachestate 3", "cachefilesize 4", "datedownloaded " + fresh});
  NetTest::WriteWholeFile(CacheFolder() + "/cachefile.txt", text);
  NetTest::WriteWholeFile(CacheFolder() + "/a1.dat", std::string(10, 'a'));
  NetTest::WriteWholeFile(CacheFolder() + "/b.dat", "bbbbb");
  NetTest::WriteWholeFile(CacheFolder() + "/c.dat", "ccc");
  NetTest::WriteWholeFile(CacheFolder() + "/e.dat", "e");
  NetTest::WriteWholeFile(DataRoot() + "/cache/victim.txt", "keep");

  ClockScope clock;
  manager = new DownloadManager(CacheFolder().c_str());
  const TagContainer loaded = manager->GetCacheIndex();
  EXPECT_EQ(loaded.GetSubTagCount(), 2);
  EXPECT_FALSE(loaded.HasSubTag("http://127.0.0.1/a.cdp"));
  EXPECT_FALSE(loaded.HasSubTag("ftp://127.0.0.1/b.cdp"));
  EXPECT_FALSE(loaded.HasSubTag("http://127.0.0.1/c.cdp"));
  EXPECT_TRUE(loaded.HasSubTag("http://127.0.0.1/d.cdp"));
  EXPECT_TRUE(loaded.HasSubTag("http://127.0.0.1/e.cdp"));
  EXPECT_FALSE(loaded.HasSubTag("ftp://127.0.0.1/index.cdp"));
  EXPECT_FALSE(std::filesystem::exists(CacheFolder() + "/a1.dat"));
  EXPECT_FALSE(std::filesystem::exists(CacheFolder() + "/b.dat"));
  EXPECT_EQ(NetTest::ReadWholeFile(CacheFolder() + "/c.dat"), "ccc");
  EXPECT_EQ(NetTest::ReadWholeFile(CacheFolder() + "/e.dat"), "e");
  EXPECT_EQ(NetTest::ReadWholeFile(DataRoot() + "/cache/victim.txt"), "keep");
  // Each kept entry's file is there, and is its own.
  std::set<std::string> files;
  for (int i = 0; i < loaded.GetSubTagCount(); ++i) {
    std::string name = loaded.GetSubContainerAt(i).GetString("cachefilename").Text();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(std::filesystem::exists(CacheFolder() + "/" + name)) << name;
    EXPECT_TRUE(files.insert(name).second) << name;
  }

  // What was saved reads back to itself.
  const std::string saved = NetTest::ReadWholeFile(CacheFolder() + "/cachefile.txt");
  RestartManager();
  EXPECT_EQ(NetTest::ReadWholeFile(CacheFolder() + "/cachefile.txt"), saved);
  EXPECT_EQ(manager->GetCacheIndex().GetSubTagCount(), 2);
  // Removing an entry takes its own file only.
  manager->RemoveCacheEntry(MakeURI("http://127.0.0.1/c.cdp"));
  EXPECT_TRUE(std::filesystem::exists(CacheFolder() + "/c.dat"));
  manager->RemoveCacheEntry(MakeURI("http://127.0.0.1/d.cdp"));
  EXPECT_FALSE(std::filesystem::exists(CacheFolder() + "/c.dat"));
  EXPECT_TRUE(std::filesystem::exists(CacheFolder() + "/cachefile.txt"));
}

// An index whose addresses or fields hold bytes the index file cannot hold as they stand (no
// address of ours does: such bytes are written "%xx"): the text writer would spell them
// otherwise and write siblings spelled alike once, so the index would load as another or not be
// written at all. Such entries go at loading and own no file; the others keep theirs, and the
// index saved reads back to itself.
TEST_F(DownloadTest, EntriesWhoseNamesTheIndexCannotHoldGo) {
  DestroyManager();
  const std::string fresh = std::to_string(kNow - 10);
  const auto entry = [&](const std::string& key, const std::string& file, const std::string& more = "") {
    return key + " {\r\n\tcachefilename \"" + file + "\"\r\n\tcachestate 3\r\n\tcachefilesize 1\r\n" +
           "\tdatedownloaded " + fresh + "\r\n" + more + "}\r\n";
  };
  const std::string text = "\xEF\xBB\xBF\r\n" +
                           // Two addresses the writer would spell alike, and one it would spell otherwise.
                           entry("http://127.0.0.1/a\x01.cdp", "a1.dat") +
                           entry("http://127.0.0.1/a\x02.cdp", "a2.dat") +
                           entry("http://127.0.0.1/n\xC3\xA4me.cdp", "n.dat") +
                           // Fields the writer would spell alike.
                           entry("http://127.0.0.1/f.cdp", "f.dat", "\tx\x01 1\r\n\tx\x02 2\r\n") +
                           // A whole entry and a later damaged one naming its file.
                           entry("http://127.0.0.1/s.cdp", "s.dat") + entry("http://127.0.0.1/t\x01.cdp", "s.dat") +
                           entry("http://127.0.0.1/good.cdp", "g.dat");
  NetTest::WriteWholeFile(CacheFolder() + "/cachefile.txt", text);
  for (const char* file : {"a1.dat", "a2.dat", "n.dat", "f.dat", "s.dat", "g.dat"})
    NetTest::WriteWholeFile(CacheFolder() + "/" + file, "x");

  ClockScope clock;
  manager = new DownloadManager(CacheFolder().c_str());
  const TagContainer loaded = manager->GetCacheIndex();
  EXPECT_EQ(loaded.GetSubTagCount(), 2);
  EXPECT_TRUE(loaded.HasSubTag("http://127.0.0.1/s.cdp"));
  EXPECT_TRUE(loaded.HasSubTag("http://127.0.0.1/good.cdp"));
  for (const char* file : {"a1.dat", "a2.dat", "n.dat", "f.dat"})
    EXPECT_FALSE(std::filesystem::exists(CacheFolder() + "/" + file)) << file;
  EXPECT_TRUE(std::filesystem::exists(CacheFolder() + "/s.dat"));
  EXPECT_TRUE(std::filesystem::exists(CacheFolder() + "/g.dat"));
  EXPECT_TRUE(manager->WriteCacheFile());

  const std::string saved = NetTest::ReadWholeFile(CacheFolder() + "/cachefile.txt");
  EXPECT_EQ(saved.find('\x01'), std::string::npos);
  RestartManager();
  EXPECT_EQ(NetTest::ReadWholeFile(CacheFolder() + "/cachefile.txt"), saved);
  EXPECT_EQ(manager->GetCacheIndex().GetSubTagCount(), 2);
}

TEST_F(DownloadTest, WithoutAnIndexTheCacheFolderIsEmptied) {
  DestroyManager();
  NetTest::WriteWholeFile(CacheFolder() + "/a.dat", "a");
  NetTest::WriteWholeFile(CacheFolder() + "/b.htm", "b");
  std::filesystem::remove(CacheFolder() + "/cachefile.txt");
  manager = new DownloadManager(CacheFolder().c_str());
  EXPECT_FALSE(std::filesystem::exists(CacheFolder() + "/a.dat"));
  EXPECT_FALSE(std::filesystem::exists(CacheFolder() + "/b.htm"));
  EXPECT_EQ(manager->GetCacheIndex().GetSubTagCount(), 0);
  EXPECT_TRUE(std::filesystem::exists(CacheFolder() + "/cachefile.txt"));
}

TEST_F(DownloadTest, EntriesRecordTheFileItsTimesStateAndSize) {
  ClockScope clock;
  const std::string file = CacheFolder() + "/page.html";
  NetTest::WriteWholeFile(file, "12345");
  const struct {
    const char* uri;
    bool finished;
    int state;
  } cases[] = {
      {"http://h/page.html", false, 0},
      {"http://h/page.html", true, 3},
      {"ftp://u@h/page.html", true, 2},
      {"ftp://u@h/data.bin", true, 3},
  };
  auto saved = [&] {
    TagContainer file;
    EXPECT_TRUE(file.Read(nullptr, (CacheFolder() + "/cachefile.txt").c_str(), "txt"));
    return file;
  };
  for (const auto& c : cases) {
    const bool binary = std::string(c.uri).find(".bin") != std::string::npos;
    manager->StoreCacheEntry(MakeURI(c.uri), binary ? (CacheFolder() + "/data.bin").c_str() : file.c_str(),
                             c.finished);
    const TagContainer entry = manager->GetCacheIndex().GetSubContainer(c.uri);
    EXPECT_EQ(entry.GetInt("cachestate", -1), c.state) << c.uri;
    EXPECT_EQ(entry.GetInt("datedownloaded", 0), kNow);
    EXPECT_EQ(entry.GetInt("datelastreferenced", 0), kNow);
  }
  // The changes wait for the idle step two seconds after the first of them, then go to disk
  // together, written whole.
  EXPECT_EQ(saved().GetSubTagCount(), 0);
  clock.clock.SetMonotonicNanoseconds(DownloadManager::kCacheWriteDelayNs - 1);
  manager->Idle();
  EXPECT_TRUE(manager->IsCacheIndexChanged());
  EXPECT_EQ(saved().GetSubTagCount(), 0);
  clock.clock.SetMonotonicNanoseconds(DownloadManager::kCacheWriteDelayNs);
  manager->Idle();
  EXPECT_FALSE(manager->IsCacheIndexChanged());
  EXPECT_EQ(saved().GetSubTagCount(), 3);
  EXPECT_EQ(saved().GetSubContainer("ftp://u@h/page.html").GetInt("cachestate", -1), 2);
  EXPECT_EQ(saved().GetSubContainer("http://h/page.html").GetInt("cachestate", -1), 3);
  EXPECT_FALSE(std::filesystem::exists(CacheFolder() + "/cachefile.tmp"));
  const TagContainer index = manager->GetCacheIndex();
  EXPECT_EQ(std::string(index.GetSubContainer("http://h/page.html").GetString("cachefilename").Text()), "page.html");
  EXPECT_EQ(index.GetSubContainer("http://h/page.html").GetInt("cachefilesize", -1), 5);

  // A hit refreshes the reference time without writing the index.
  clock.clock.SetCalendarSeconds(kNow + 50);
  char path[DownloadTask::kPathSize];
  int32_t state = 0;
  ASSERT_TRUE(manager->LookupCache(MakeURI("HTTP://H/PAGE.HTML"), path, state));
  EXPECT_EQ(std::string(path), file);
  EXPECT_EQ(state, DownloadTask::kStateDone);
  EXPECT_EQ(manager->GetCacheIndex().GetSubContainer("http://h/page.html").GetInt("datelastreferenced", 0),
            kNow + 50);
  EXPECT_FALSE(manager->IsCacheIndexChanged());
  EXPECT_EQ(saved().GetSubContainer("http://h/page.html").GetInt("datelastreferenced", 0), kNow);
  EXPECT_EQ(manager->GetCachedFileSize(MakeURI("http://h/page.html")), 5u);

  manager->RemoveCacheEntry(MakeURI("http://H/page.html"));
  EXPECT_FALSE(manager->GetCacheIndex().HasSubTag("http://h/page.html"));
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(manager->SaveCacheIfChanged());
  EXPECT_FALSE(saved().HasSubTag("http://h/page.html"));
  EXPECT_EQ(saved().GetSubTagCount(), 2);
}

TEST_F(DownloadTest, KeysLeaveOutPasswordsAndSurviveAReload) {
  const std::string fileA = CacheFolder() + "/a.dat";
  const std::string fileB = CacheFolder() + "/b.dat";
  const std::string fileC = CacheFolder() + "/c.dat";
  NetTest::WriteWholeFile(fileA, "a");
  NetTest::WriteWholeFile(fileB, "b");
  NetTest::WriteWholeFile(fileC, "c");
  // A '}' would end the index early in its text form; blanks and bytes above 127 would be
  // changed by the writer.
  const URI brace = MakeURI("http://h/a}b.dat");
  const URI odd = MakeURI("http://h/x y\xE9.dat");
  const URI secret = MakeURI("ftp://user:hidden@h/c.dat");
  manager->StoreCacheEntry(brace, fileA.c_str(), true);
  manager->StoreCacheEntry(odd, fileB.c_str(), true);
  manager->StoreCacheEntry(secret, fileC.c_str(), true);

  // Changes not yet written go to disk when the manager ends.
  RestartManager();
  const std::string text = NetTest::ReadWholeFile(CacheFolder() + "/cachefile.txt");
  EXPECT_EQ(text.find("hidden"), std::string::npos);
  EXPECT_NE(text.find("ftp://user@h/c.dat"), std::string::npos);
  char path[DownloadTask::kPathSize];
  int32_t state = 0;
  for (const URI* uri : {&brace, &odd, &secret}) {
    EXPECT_TRUE(manager->LookupCache(*uri, path, state)) << uri->GetDisplayString().Text();
  }
  EXPECT_EQ(NetTest::ReadWholeFile(path), "c");
  EXPECT_TRUE(std::filesystem::exists(fileA));

  // A key too long to be read back whole is not indexed: the task bypasses the cache.
  const URI longer = MakeURI("http://127.0.0.1:1/" + std::string(200, '\xE9') + ".dat");
  EXPECT_FALSE(manager->IsCacheable(longer));
  DownloadTask* task = manager->OpenDownload(longer, 0);
  EXPECT_EQ(task->GetOptions() & DownloadTask::kOptionBypassCache, 1u);
  EXPECT_EQ(manager->GetCacheIndex().GetSubTagCount(), 3);
  manager->CloseDownload(task);
}

// The program opens its cache before any installation and closes it after the last one, when
// no installation root is set: the index is written and read back all the same.
TEST_F(DownloadTest, TheIndexIsKeptWhileNoInstallationIsOpen) {
  KELSetRootPath("");
  RestartManager();
  const std::string file = CacheFolder() + "/kept.dat";
  NetTest::WriteWholeFile(file, "kept");
  const URI uri = MakeURI("http://h/kept.dat");
  manager->StoreCacheEntry(uri, file.c_str(), true);
  RestartManager();
  EXPECT_TRUE(std::filesystem::exists(CacheFolder() + "/cachefile.txt"));
  char path[DownloadTask::kPathSize];
  int32_t state = 0;
  EXPECT_TRUE(manager->LookupCache(uri, path, state));
  EXPECT_EQ(NetTest::ReadWholeFile(file), "kept");
}

TEST_F(DownloadTest, StoreInCacheMakesAFileAddressForTheBytes) {
  URI uri;
  ASSERT_TRUE(manager->StoreInCache("payload", 7, uri));
  EXPECT_EQ(std::string(uri.scheme), "file");
  EXPECT_EQ(std::string(uri.host), "ferrox");
  EXPECT_EQ(std::string(uri.path).rfind("/cache/internet/", 0), 0u);
  EXPECT_EQ(DownloadExtension(uri), "dat");
  DownloadTask* task = manager->OpenDownload(uri, 0);
  EXPECT_EQ(Result(task), "payload");
  manager->CloseDownload(task);
  EXPECT_EQ(manager->GetCacheIndex().GetSubTagCount(), 0);
}
