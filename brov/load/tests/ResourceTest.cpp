// Resources, databases and the resource system over a folder of test files, with fake
// resource types.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <new>
#include <set>
#include <thread>
#include <fstream>
#include <string>
#include <utime.h>

#include "brov/base/files/File.h"
#include "brov/base/Options.h"
#include "brov/hub/PluginSystem.h"
#include "brov/base/Profiler.h"
#include "brov/load/ResourceDatabase.h"
#include "brov/load/ResourceLoader.h"
#include "brov/load/ResourceSystem.h"
#include "brov/load/ResourceType.h"
#include "Wait.h"

namespace fs = std::filesystem;
using namespace Brov;

namespace {

// Reads and destructions happen on the loader thread too.
std::atomic<int> g_reads{0};
// Counts destructors run since SetUp put it back to zero, so tests can tell a freed resource from
// a parked one.
std::atomic<int> g_destroyed{0};
// The names read, in order (the loader thread reads too).
std::mutex g_readOrderMutex;
std::vector<std::string> g_readOrder;

class FakeResource;
// Holds the addresses of the fake resources that still exist. Tests look a pointer up here before
// using it, because a bin pass or a dump may already have freed the object.
std::set<FakeResource*> g_alive;
// The names of the resources destroyed, in order.
std::vector<std::string> g_destroyedNames;

// A resource whose content is the first bytes of its file and whose sizes are fixed at 100 and
// 1000, so memory totals can be worked out by hand. Its constructor, destructor and reads leave
// traces in the globals above, which the tests compare.
class FakeResource : public Resource {
 public:
  FakeResource(const PString& name, const ResourceDatabase* db) : Resource(name, db) { g_alive.insert(this); }
  // The own name is recorded before the held resource is released. If that release destroys the
  // held one, its name follows the holder's in g_destroyedNames, and the table order test relies
  // on this.
  ~FakeResource() override {
    ++g_destroyed;
    g_alive.erase(this);
    g_destroyedNames.push_back(GetName().Text());
    // A resource that uses another gives its user back as it goes.
    if (holds) holds->ReleaseReference();
  }
  // Load and LoadTxt read the same way and differ in the text flag they leave behind.
  int Load(const char* path) override { return ReadFile(path, false); }
  int LoadTxt(const char* path) override { return ReadFile(path, true); }
  int32_t CalculateSize() override { return 100; }
  int32_t CalculateDataSize() override { return 1000; }

  // Writes the state directly, without telling the system or its lists. Tests use it to set up a
  // state or to play the loader's part.
  void SetState(int state) { state_ = state; }
  // Moves the creation time back, so the resource looks as if it had been waiting that many
  // seconds longer.
  void SetAge(float seconds) { creationTime_ -= seconds; }
  // Opens DropRef to tests that make resources with new and no database, and so must give up the
  // first reference themselves.
  void Release() { DropRef(); }

  std::string data;
  bool text = false;
  // A resource this one uses, or null. The pointer stands for one user of that resource, which the
  // destructor gives back.
  const Resource* holds = nullptr;

 private:
  // Counts and records the attempt before the file is opened, so a failed read counts too: locking
  // a missing file still gives g_reads == 1.
  int ReadFile(const char* path, bool textForm) {
    ++g_reads;
    {
      std::lock_guard<std::mutex> lock(g_readOrderMutex);
      g_readOrder.push_back(path);
    }
    text = textForm;
    // With a database the path gets that database's prefix, which File resolves to the test
    // folder. Without one the name is opened as it stands.
    PString full = GetDatabase() ? GetDatabase()->GetFileName(PString(path)) : PString(path);
    File file;
    if (file.Open(full.Text(), File::kModeRead).Failed()) return RES_FAILED_TO_LOAD;
    // Content past 256 bytes is dropped, which is enough for the short texts the tests write.
    char buffer[256];
    uint32_t n = file.Read(buffer, sizeof(buffer), 1);
    data.assign(buffer, n);
    return RES_OK;
  }
};

const char kRF[] = "4C414E80-BBDA-11d4-9AD7-0001025364B8";

class BigResource : public FakeResource {
 public:
  using FakeResource::FakeResource;
  // Large enough that five of these exceed a limit of 10 MB, while three stay below it.
  int32_t CalculateDataSize() override { return 3000000; }
};

// Runs as the static plugin list. The ids of big, ext and ext.txt must equal those in the
// plugins.ini that SetUp writes. The slow type is left out here, and the tests that need it make
// it themselves.
void MakeTypes() {
  new ResourceType<BigResource>(PString("big"), UId("5A1E0104-0000-4000-8000-000000000104"), UId(kRF));
  new ResourceType<FakeResource>(PString("tga"), UId("4C414E81-BBDA-11d4-9AD7-0001025364B8"), UId(kRF));
  new ResourceType<FakeResource>(PString("ext"), UId("5A1E0101-0000-4000-8000-000000000101"), UId(kRF));
  new ResourceType<FakeResource>(PString("ext.txt"), UId("5A1E0102-0000-4000-8000-000000000102"), UId(kRF));
}

// Gives the tests access to the search handle and the list of included databases, and closes
// itself when destroyed.
class TestDatabase : public ResourceDatabase {
 public:
  explicit TestDatabase(const PString& name) : ResourceDatabase(name) {}
  ~TestDatabase() override { Close(); }
  using ResourceDatabase::GetSearchHandle;
  void Include(ResourceDatabase* other) { included_.push_back(other); }
};

// Builds a private folder with a plugin list and a database directory. SetUp prepares the files
// but starts no system: a test calls Start first, with the options it needs, and only then may use
// Get, since db_ is null until that point.
class ResourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side out of each other's folder. The
    // database name in Start uses it too.
    root_ = fs::temp_directory_path() / ("brov-res-" + std::to_string(getpid()));
    // Clears what an earlier run with the same process id may have left, since a stray file would
    // change which names are found.
    fs::remove_all(root_);
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "db");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the plugin system is pointed at the folder.
    std::ofstream(root_ / "bin" / "plugins.ini")
        << "+Plugin=*:ext:5A1E0101-0000-4000-8000-000000000101:" << kRF << "\n"
        << "+Plugin=*:ext.txt:5A1E0102-0000-4000-8000-000000000102:" << kRF << "\n"
        << "+Plugin=*:slow:5A1E0103-0000-4000-8000-000000000103:" << kRF << "\n"
        << "+Plugin=*:big:5A1E0104-0000-4000-8000-000000000104:" << kRF << "\n";
    PluginSystem::SetProgramFolder((root_ / "bin").c_str());
    PluginSystem::SetStaticPluginList(MakeTypes);
    // These are globals, so without the reset the counts of the previous test in this process
    // would carry over.
    g_reads = 0;
    g_destroyed = 0;
    g_destroyedNames.clear();
    g_readOrder.clear();
  }
  // Takes things down in the reverse order of Start: the database while its system still exists,
  // then the system, then the plugin settings, and the folder last, when no database refers to its
  // files.
  void TearDown() override {
    db_.reset();
    system_.reset();
    PluginSystem::SetStaticPluginList(nullptr);
    PluginSystem::SetProgramFolder(nullptr);
    fs::remove_all(root_);
  }
  // The default option turns background loading off, so a resource is read on the calling thread
  // when it is locked. An empty option text leaves the loader thread running.
  void Start(const char* optionText = "-ResourceCaching") {
    options_.Parse(optionText);
    system_ = std::make_unique<ResourceSystem>();
    system_->Init(&options_);
    dbName_ = "rdb" + std::to_string(getpid());
    // Binds the database name to the db folder. With process id 1234, "rdb1234:wall.tga" opens
    // wall.tga in that folder. The final slash is needed because the rest of the name is joined
    // directly to it.
    File::Subst(PString(dbName_.c_str()), ((root_ / "db").string() + "/").c_str(), true);
    db_ = std::make_unique<TestDatabase>(PString(dbName_.c_str()));
  }
  void Write(const std::string& name, const std::string& text, int age = 0) {
    fs::path p = root_ / "db" / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
    // The stream above is closed by now, so setting the time here is not undone by a late write.
    // An age of 100 makes the file look 100 seconds older than one written now, which decides
    // between plain and text forms.
    if (age) {
      struct utimbuf times;
      times.actime = times.modtime = time(nullptr) - age;
      utime(p.c_str(), &times);
    }
  }
  // The cast is sound because the types registered in these tests make FakeResource or a class
  // derived from it. A resource that is found comes with one user, which the caller gives back
  // with ReleaseReference. A name that leads nowhere gives null.
  FakeResource* Get(const char* name, int flags = 0) {
    return static_cast<FakeResource*>(db_->Get(PString(name), flags));
  }

  fs::path root_;
  std::string dbName_;
  // The system keeps a pointer to this object, so it is declared before system_ and outlives it.
  Options options_;
  std::unique_ptr<ResourceSystem> system_;
  std::unique_ptr<TestDatabase> db_;
};

TEST(ResourceStatesTest, NamesAndResultTexts) {
  const char* names[] = {"None", "Ready", "Cached", "Loading", "Loaded", "Locking", "Available", "Inactive", "Invalid", "Delete"};
  // Compares by index, so the order of the table counts as much as its words.
  for (int i = 0; i < 10; ++i) EXPECT_STREQ(Resource::kStateNames[i], names[i]);
  EXPECT_STREQ(Resource::kResults[0].name, "RES_FAILED_TO_LOAD");
  EXPECT_STREQ(Resource::kResults[5].text, "No load method provided for resource");
  EXPECT_STREQ(Resource::kResults[6].text, "Unable to load resource or is missing");
}

// The folder of the file is put before the name, then "." and ".." are resolved:
// "tex/sub/wall.tga" with "../grass.tga" gives tex/sub, one step up to tex, then "tex/grass.tga".
// A name that starts with a slash or backslash is left alone, and so is an empty one.
TEST(ResourceNameTest, ConvertResourceNameJoinsBesideTheFile) {
  struct Row {
    const char* file;
    const char* name;
    const char* expected;
  } rows[] = {
      {"tex/wall.tga", "bump.tga", "tex/bump.tga"},
      {"tex/sub/wall.tga", "../grass.tga", "tex/grass.tga"},
      {"wall.tga", "bump.tga", "bump.tga"},
      {"tex\\wall.tga", "./a.tga", "tex/a.tga"},
      {"tex/wall.tga", "/abs.tga", "/abs.tga"},
      {"tex/wall.tga", "\\abs.tga", "\\abs.tga"},
      {"tex/wall.tga", "", ""},
  };
  for (const Row& r : rows) {
    // The name is all the conversion needs, so no database, system or file is involved.
    FakeResource resource(PString(r.file), nullptr);
    String name(r.name);
    resource.ConvertResourceName(name);
    EXPECT_STREQ(name.Text(), r.expected) << r.file << " + " << r.name;
  }
}

// A file asking for more memory than there is, in its load or in its completion: the lock
// fails for that resource and the program goes on.
class ExhaustingResource : public FakeResource {
 public:
  ExhaustingResource(bool inCompletion) : FakeResource(PString("huge.ext"), nullptr), inCompletion_(inCompletion) {}
  int Load(const char*) override {
    if (!inCompletion_) throw std::bad_alloc();
    return RES_OK;
  }
  // Reached only after Load has returned RES_OK, so the two modes fail at different steps of the
  // same lock.
  int LoadComplete() override {
    if (inCompletion_) throw std::bad_alloc();
    return RES_OK;
  }

 private:
  bool inCompletion_;
};

TEST(ResourceExhaustionTest, AnAllocationFailureFailsTheLoadOnly) {
  // Both steps must give the same result: the exception stays inside Lock, which returns
  // RES_FAILED_TO_LOAD, and IsAllLoaded goes on reporting that code.
  for (bool inCompletion : {false, true}) {
    ExhaustingResource r(inCompletion);
    EXPECT_EQ(r.Lock(), Resource::RES_FAILED_TO_LOAD) << inCompletion;
    EXPECT_EQ(r.IsAllLoaded(), Resource::RES_FAILED_TO_LOAD) << inCompletion;
  }
}

TEST_F(ResourceTest, LockingAMissingFileFailsOnceThenStaysInvalid) {
  Start();
  // There is no database to add a folder, so the name itself carries the whole path.
  FakeResource loose(PString((root_ / "nothere.tga").c_str()), nullptr);
  EXPECT_EQ(loose.Lock(), Resource::RES_FAILED_TO_LOAD);
  EXPECT_EQ(loose.Lock(), Resource::RES_INVALID);
  EXPECT_EQ(loose.IsAllLoaded(), 1);
  // The second Lock answered from the invalid state without another attempt at the disk.
  EXPECT_EQ(g_reads, 1);
}

// Counts load notices, to show that an observer is told once, whether it was added before or after
// the load.
struct CountingObserver : ResourceObserver {
  int calls = 0;
  void OnResourceLoaded(Resource*) override { ++calls; }
};

TEST_F(ResourceTest, LoadsThroughTheDatabaseAndParksWhenIdle) {
  Start();
  Write("wall.tga", "pixels");
  FakeResource* r = Get("wall.tga");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetState(), Resource::kReady);
  CountingObserver early, late;
  r->AddObserver(&early);
  // Background loading is off, so this call does the read and the completion itself, and the data
  // can be checked right after it.
  EXPECT_EQ(r->Lock(), 0);
  EXPECT_EQ(r->data, "pixels");
  EXPECT_EQ(early.calls, 1);
  r->AddObserver(&late);
  EXPECT_EQ(late.calls, 1) << "called at once after loading";
  r->Unlock();
  EXPECT_EQ(r->IsAllLoaded(), 0);
  // The last user is gone, yet the resource stays in the database's table as Available and still
  // counts as resident.
  EXPECT_TRUE(r->ReleaseReference());
  EXPECT_EQ(r->GetState(), Resource::kAvailable);
  EXPECT_EQ(system_->GetTotals().resident, 1);
  // Parked in the bin and asked for again before it expires: back unread.
  system_->GetBin()->Add(r);
  EXPECT_EQ(r->GetState(), Resource::kInactive);
  // Get finds the parked resource in the table and takes it out of the bin. The same pointer comes
  // back with its data.
  EXPECT_EQ(Get("wall.tga"), r);
  EXPECT_EQ(r->GetState(), Resource::kAvailable);
  EXPECT_EQ(r->Lock(), 0);
  r->Unlock();
  // The second Lock found the data in place, so the read count has not moved.
  EXPECT_EQ(g_reads, 1);
  r->ReleaseReference();
  // Locked while parked: it leaves the bin first.
  system_->GetBin()->Add(r);
  EXPECT_EQ(r->Lock(), 0);
  EXPECT_EQ(r->GetState(), Resource::kAvailable);
  EXPECT_EQ(static_cast<ResourceBinCache*>(system_->GetBin())->GetCount(), 0u);
  r->Unlock();
  // kNoLoad does not undo a finished load: the state stays Available. The user this Get adds is
  // given back on the next line.
  EXPECT_EQ(Get("wall.tga", ResourceDatabase::kNoLoad)->GetState(), Resource::kAvailable);
  r->ReleaseReference();
  system_->DumpUnusedResourcesFromCache();
  EXPECT_EQ(g_destroyed, 1);
  // Destroying the resource also removed its entry from the table.
  EXPECT_EQ(db_->GetCount(), 0u);
}

TEST_F(ResourceTest, NamesFindTheirFilesTypesAndAliases) {
  Start();
  Write("b.tga", "b");
  // The newer of the two forms is chosen. The plain fresh.ext is 100 seconds older than its .txt
  // file, so the text form wins. For stale.ext the ages are swapped and the plain form wins.
  Write("fresh.ext", "plain", 100);
  Write("fresh.ext.txt", "text");
  Write("stale.ext", "plain");
  Write("stale.ext.txt", "text", 100);
  Write("only.ext.txt", "text");
  // The comment line and the blank line are skipped, the quoted name is taken, and the word after
  // the closing quote is ignored.
  Write("pointer.alias", "; a comment\n\n  \"b.tga\" trailing\n");
  // An alias to itself and, below, two that point at each other must end with null instead of
  // being followed forever.
  Write("self.alias", "self\n");
  Write("ping.alias", "pong\n");
  Write("pong.alias", "ping\n");
  Write("noext", "x");
  fs::create_directories(root_ / "beside");
  // These files really exist outside the db folder. The null results further down therefore come
  // from the form of the path, not from an absent file.
  std::ofstream(root_ / "beside" / "out.tga") << "outside";
  std::ofstream(root_ / "out2.tga") << "outside";

  // Semicolons separate alternatives. There is no a.tga, so the second one answers, and the
  // resource bears the name that was found, not the whole list.
  FakeResource* b = Get("a.tga;b.tga");
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(b->GetName().Text(), "b.tga");
  FakeResource* fresh = Get("fresh.ext", ResourceDatabase::kNoLoad);
  ASSERT_NE(fresh, nullptr);
  EXPECT_STREQ(fresh->GetType()->GetName().Text(), "ext.txt");
  EXPECT_TRUE(fresh->GetFlags() & Resource::kTextForm);
  EXPECT_EQ(fresh->GetState(), Resource::kReady) << "flag 2 leaves it unread";
  EXPECT_EQ(fresh->Lock(), 0);
  EXPECT_EQ(fresh->data, "text");
  fresh->Unlock();
  FakeResource* stale = Get("stale.ext");
  ASSERT_NE(stale, nullptr);
  EXPECT_STREQ(stale->GetType()->GetName().Text(), "ext");
  EXPECT_FALSE(stale->GetFlags() & Resource::kTextForm);
  FakeResource* only = Get("only.ext");
  ASSERT_NE(only, nullptr);
  EXPECT_STREQ(only->GetType()->GetName().Text(), "ext.txt");
  EXPECT_EQ(Get("pointer"), b) << "the alias leads to b.tga";
  EXPECT_EQ(Get("self"), nullptr);
  EXPECT_EQ(Get("ping"), nullptr);
  EXPECT_EQ(Get("noext"), nullptr);
  EXPECT_EQ(Get("../beside/out.tga"), nullptr);
  EXPECT_EQ(Get("../out2.tga"), nullptr);
  // One step into sub and two steps up end in the folder above db, where out2.tga lies, so a check
  // of the first path part alone would miss it.
  EXPECT_EQ(Get("sub/../../out2.tga"), nullptr);
  EXPECT_EQ(Get("C:out2.tga"), nullptr);
  EXPECT_TRUE(db_->Exists(PString("b.tga")));
  EXPECT_FALSE(db_->Exists(PString("zzz.tga")));
  // b appears twice because two calls returned it, the list of alternatives and the alias, and
  // both added a user.
  for (Resource* r : {static_cast<Resource*>(b), static_cast<Resource*>(b), static_cast<Resource*>(fresh),
                      static_cast<Resource*>(stale), static_cast<Resource*>(only)})
    r->ReleaseReference();
}

TEST_F(ResourceTest, MissingNamesAreRememberedOnce) {
  Start();
  unsigned before = db_->GetCount();
  // With kNoRemember the failure leaves no entry behind. The next call, without the flag, does
  // leave one.
  EXPECT_EQ(Get("late.tga", ResourceDatabase::kNoRemember), nullptr);
  EXPECT_EQ(db_->GetCount(), before) << "flag 4 remembers nothing";
  EXPECT_EQ(Get("late.tga"), nullptr);
  EXPECT_EQ(Get("x.tga;y.tga"), nullptr);
  unsigned remembered = db_->GetCount();
  // The files appear after the failures were remembered, so the null results below can only come
  // from the table.
  Write("late.tga", "now here");
  Write("y.tga", "now here");
  EXPECT_EQ(Get("late.tga"), nullptr) << "the disk is not asked again";
  EXPECT_EQ(Get("x.tga;y.tga"), nullptr) << "the whole name is remembered";
  EXPECT_EQ(db_->GetCount(), remembered) << "a repeated failure adds nothing";
}

TEST_F(ResourceTest, GetFileNameOfAnUnnamedDatabase) {
  Start();
  // With no name there is no prefix, and the path comes back unchanged. The named database puts
  // its name and a colon in front.
  TestDatabase unnamed{PString("")};
  EXPECT_STREQ(unnamed.GetFileName(PString("a/b.tga")).Text(), "a/b.tga");
  EXPECT_EQ(std::string(db_->GetFileName(PString("a/b.tga")).Text()), dbName_ + ":a/b.tga");
}

TEST_F(ResourceTest, IncludedDatabasesAnswerThroughRedirections) {
  Start();
  Write("shared.tga", "s");
  // Has no files of its own to offer here, so the resource can only come from the included
  // database.
  TestDatabase outer{PString("")};
  outer.Include(db_.get());
  FakeResource* r = static_cast<FakeResource*>(outer.Get(PString("shared.tga")));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetDatabase(), db_.get());
  EXPECT_EQ(outer.GetCount(), 1u) << "a redirection to the other database's resource";
  EXPECT_EQ(outer.Get(PString("shared.tga")), r);
  // The two calls on the outer database added two users to the one resource, and both are given
  // back below.
  EXPECT_EQ(r->GetUsers(), 2);
  r->ReleaseReference();
  r->ReleaseReference();
  // The target's database ends first while the outer one lives on. A redirection left behind would
  // point at a freed resource.
  db_.reset();
  EXPECT_EQ(outer.GetCount(), 0u) << "the redirection went with its target's database";
  EXPECT_EQ(outer.Get(PString("shared.tga"), ResourceDatabase::kNoRemember), nullptr);
}

TEST_F(ResourceTest, SearchHandlesListTheDatabaseFiles) {
  Start();
  Write("a.tga", "a");
  Write("b.tga", "b");
  Write("c.ext", "c");
  std::unique_ptr<ResourceDatabase::SearchHandle> handle(db_->GetSearchHandle());
  std::vector<std::string> names;
  // Open already stands on the first match, so the entry is read before Next moves on. Both return
  // false when there is nothing more.
  for (bool more = handle->Open("*.tga", db_.get()); more; more = handle->Next())
    names.push_back(handle->GetEntry()->name);
  // The order of a directory listing is not fixed, so the names are sorted before they are
  // compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.tga", "b.tga"}));
  EXPECT_TRUE(handle->Close());
  EXPECT_EQ(handle->GetEntry(), nullptr);
  // No folder is bound to this name, so there is nothing to list and Open fails.
  TestDatabase unbound{PString("nosuchbinding")};
  EXPECT_FALSE(handle->Open("*.tga", &unbound));
}

TEST_F(ResourceTest, DestroyingTheDatabaseDetachesResourcesInUse) {
  Start();
  Write("held.tga", "h");
  Write("idle.tga", "i");
  FakeResource* held = Get("held.tga");
  FakeResource* idle = Get("idle.tga");
  ASSERT_TRUE(held && idle);
  idle->ReleaseReference();
  // A resource without users is destroyed with the database. One in use lives on, but loses its
  // database and owner name, and belongs to its users from then on.
  db_.reset();
  EXPECT_EQ(g_destroyed, 1) << "the idle one went with the database";
  EXPECT_EQ(held->GetOwnerName().Length(), 0u);
  EXPECT_EQ(held->GetDatabase(), nullptr);
  EXPECT_TRUE(held->ReleaseReference()) << "the last release destroys it";
  EXPECT_EQ(g_destroyed, 2);
}

TEST_F(ResourceTest, DestroyingAResourceTakesItsRedirections) {
  Start();
  Write("b.tga", "b");
  Write("pointer.alias", "b.tga\n");
  FakeResource* b = Get("pointer");
  ASSERT_NE(b, nullptr);
  unsigned withAlias = db_->GetCount();
  // Two entries: the resource b.tga and the redirection from "pointer" to it.
  EXPECT_EQ(withAlias, 2u);
  b->ReleaseReference();
  system_->DumpUnusedResourcesFromCache();
  EXPECT_EQ(db_->GetCount(), 0u);
}

TEST_F(ResourceTest, OptionsOfTheSystem) {
  Start("-ResourceCaching +ResourceMemory=5");
  EXPECT_FALSE(system_->IsBackgroundLoading());
  // Asking for 5 gives a limit of 10000000, not 5000000.
  EXPECT_EQ(system_->GetMemoryLimit(), 10000000u);
  EXPECT_EQ(ResourceSystem::GetOptions(), &options_);
  Write("w.tga", "w");
  FakeResource* w = Get("w.tga");
  EXPECT_EQ(w->GetState(), Resource::kReady) << "read only when locked";
  // Get alone opened no file. The read waits for the Lock below.
  EXPECT_EQ(g_reads, 0);
  EXPECT_EQ(w->Lock(), 0);
  w->Unlock();
  w->ReleaseReference();
}

// The loader's read of one resource blocks until the test lets it go.
std::mutex g_gateMutex;
// Serves both directions: the reader announces that it has started, and the test announces that
// the hold is over. The waits use conditions because one notice may wake the wrong side.
std::condition_variable g_gateChanged;
bool g_holdReads = false;
bool g_readStarted = false;

// Stops in Load, on whichever thread calls it, until g_holdReads is false. That lets a test look
// at the system in the middle of a read.
class SlowResource : public FakeResource {
 public:
  using FakeResource::FakeResource;
  int Load(const char* path) override {
    {
      std::unique_lock<std::mutex> lock(g_gateMutex);
      g_readStarted = true;
      g_gateChanged.notify_all();
      // The wait lets go of the mutex while it sleeps, so the test can take it to clear the flag.
      g_gateChanged.wait(lock, [] { return !g_holdReads; });
    }
    return FakeResource::Load(path);
  }
};

TEST_F(ResourceTest, ALockWaitsForTheLoaderInsteadOfReadingTwice) {
  Start("");
  ASSERT_TRUE(system_->IsBackgroundLoading());
  // Owned by the host module's record once made: it goes when the host's last use does.
  new ResourceType<SlowResource>(PString("slow"), UId("5A1E0103-0000-4000-8000-000000000103"), UId(kRF));
  Write("a.slow", "slow data");
  // Set before Get, because Get queues the resource and the loader may start on it at once.
  g_holdReads = true;
  g_readStarted = false;
  FakeResource* r = Get("a.slow");
  ASSERT_NE(r, nullptr);
  {
    std::unique_lock<std::mutex> lock(g_gateMutex);
    // The flag is checked as well as the notice, so it does not matter if the loader got there
    // first.
    g_gateChanged.wait(lock, [] { return g_readStarted; });
  }
  EXPECT_EQ(r->GetState(), Resource::kLoading);
  std::atomic<int> lockResult{-1};
  std::atomic<bool> locking{false};
  std::thread caller([&] {
    // Shows that the thread is about to call Lock, not that it is already inside. The result must
    // be the same if the loader finishes first: one read, and a successful lock.
    locking = true;
    lockResult = r->Lock();
  });
  while (!locking) std::this_thread::yield();
  {
    std::lock_guard<std::mutex> lock(g_gateMutex);
    g_holdReads = false;
  }
  g_gateChanged.notify_all();
  caller.join();
  EXPECT_EQ(lockResult.load(), 0);
  EXPECT_EQ(r->data, "slow data");
  EXPECT_EQ(g_reads, 1) << "read once, by the loader";
  // Lock also completed the resource, so no Update was needed to move it from Loaded to Available.
  EXPECT_EQ(r->GetState(), Resource::kAvailable);
  r->Unlock();
  // A queued resource that nobody locks is read by the thread and completed by the update.
  Write("b.slow", "b");
  FakeResource* b = Get("b.slow");
  while (b->GetState() != Resource::kLoaded) std::this_thread::yield();
  // Completion happens here, on the updating thread. The loader itself takes a resource no further
  // than Loaded.
  system_->Update(0.01f);
  EXPECT_EQ(b->GetState(), Resource::kAvailable);
  b->ReleaseReference();
  r->ReleaseReference();
  db_.reset();
}

TEST_F(ResourceTest, UpdateParksIdleResourcesPastTheMemoryLimit) {
  Start("-ResourceCaching ResourceMemory=10");
  std::vector<FakeResource*> all;
  for (int i = 0; i < 5; ++i) {
    std::string name = "m" + std::to_string(i) + ".big";
    Write(name, "x");
    FakeResource* r = Get(name.c_str());
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->Lock(), 0);
    r->Unlock();
    r->ReleaseReference();
    all.push_back(r);
    system_->Update(0.01f);
  }
  for (FakeResource* r : all) EXPECT_EQ(r->GetState(), Resource::kAvailable);
  // This total sums the data sizes alone: five times 3000000. The 100 of each resource's own size
  // is not in it.
  EXPECT_EQ(system_->GetTotals().residentSize, 15000000);
  // The five short updates above parked nothing. In this longer one the total drops from 15.0005
  // MB to 12.0003 and then 9.0002, which is under the limit, so the third newest stays.
  system_->Update(0.2f);
  // 15.0005 MB against 10 MB: two of 3 MB go, taken from the most recently used end.
  EXPECT_EQ(all[4]->GetState(), Resource::kInactive);
  EXPECT_EQ(all[3]->GetState(), Resource::kInactive);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(all[i]->GetState(), Resource::kAvailable) << i;
}

TEST_F(ResourceTest, OneBinPassEvictsABoundedNumberOfExpiredResources) {
  Start();
  // The cast also checks that the caching bin is the one in use when no bin option is given.
  auto* bin = dynamic_cast<ResourceBinCache*>(system_->GetBin());
  ASSERT_NE(bin, nullptr);
  std::vector<FakeResource*> all;
  for (int i = 0; i < 200; ++i) {
    std::string name = "r" + std::to_string(i) + ".tga";
    Write(name, "x");
    FakeResource* r = Get(name.c_str());
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->Lock(), 0);
    r->Unlock();
    r->ReleaseReference();
    bin->Add(r);
    all.push_back(r);
  }
  ASSERT_EQ(bin->GetCount(), 200u);
  // Expiry lies in [10, 12) from now; with 200 parked the slack is 20 / 5 = 4 s.
  bin->Process(0.6f);  // clock 0.6: nothing within 4 s of expiring
  EXPECT_EQ(bin->GetCount(), 200u);
  // The clock is 0.6 + 6.0 = 6.6, and 6.6 + 4 = 10.6, so expiry times from 10 up to 10.6 are due.
  bin->Process(6.0f);  // clock 6.6: those expiring before 10.6 may go, 20 at most
  unsigned left = bin->GetCount();
  EXPECT_GE(left, 180u);
  EXPECT_LT(left, 200u);
  EXPECT_EQ(g_destroyed, static_cast<int>(200 - left));
  // What stays is either the 20 limit at work or not yet within 4 s of expiring.
  int dueLeft = 0;
  // Membership in g_alive is tested first, since an evicted resource must not be touched. For a
  // parked one GetPriority gives its expiry time.
  for (FakeResource* r : all)
    if (g_alive.count(r) && r->GetPriority() - 4.0f <= 6.6f) ++dueLeft;
  // More than 180 left means that the limit of 20 did not stop the pass, so nothing that was due
  // may remain.
  if (left > 180u) {
    EXPECT_EQ(dueLeft, 0);
  }
  system_->DumpUnusedResourcesFromCache();
  EXPECT_EQ(bin->GetCount(), 0u);
  EXPECT_EQ(g_destroyed, 200);
}

TEST_F(ResourceTest, DumpingIdleResourcesCompletesReadOnesAndReleasesOnlySettledStates) {
  Start("-ResourceCaching +ResourceInstantBin");
  struct Case {
    int state;
    bool released;
  } cases[] = {
      {Resource::kReady, true},    {Resource::kCached, true},   {Resource::kLoading, false},
      {Resource::kLoaded, true},   {Resource::kLocking, true},  {Resource::kAvailable, true},
      {Resource::kInactive, false}, {Resource::kInvalid, true},  {Resource::kDelete, false},
  };
  std::vector<FakeResource*> made;
  CountingObserver completed;
  for (const Case& c : cases) {
    const std::string name = "s" + std::to_string(c.state) + ".tga";
    Write(name, "x");
    // The file stays unread and the resource starts as Ready. Its user is given back at once, so
    // what decides its fate in the dump is the state set below.
    FakeResource* r = Get(name.c_str(), ResourceDatabase::kNoLoad);
    ASSERT_NE(r, nullptr);
    r->ReleaseReference();
    if (c.state == Resource::kLoaded) {
      // Read by the loader, waiting on the completion list.
      r->SetState(Resource::kLoading);
      r->AddObserver(&completed);
      // Setting kLoaded by hand would leave the resource off the completion list. PostLoaded both
      // enters it there and moves it from Loading to Loaded.
      system_->PostLoaded(r);
      ASSERT_EQ(r->GetState(), Resource::kLoaded);
    } else {
      r->SetState(c.state);
    }
    made.push_back(r);
  }
  system_->DumpUnusedResourcesFromCache();
  // Looks at the addresses alone, because the released ones no longer exist.
  for (size_t i = 0; i < made.size(); ++i)
    EXPECT_EQ(g_alive.count(made[i]) == 0, cases[i].released) << "state " << cases[i].state;
  EXPECT_EQ(completed.calls, 1) << "the read resource is completed before it goes";
  // The kept ones go with the database.
  for (FakeResource* r : made)
    if (g_alive.count(r)) r->SetState(Resource::kAvailable);
  db_.reset();
  EXPECT_EQ(g_destroyed, static_cast<int>(made.size()));
}

TEST_F(ResourceTest, UpdateIsTimedAsItsOwnProfilerZone) {
  Start();
  // Finds the counter by its zone name. The result is 0 if no such counter exists yet, as before
  // the first timed update.
  auto calls = [] {
    for (int i = 0; i < Profiler::GetCounterCount(); ++i)
      if (std::string(Profiler::GetCounter(i)->name) == "ResourceSystem::Update") return Profiler::GetCounter(i)->calls.load();
    return 0u;
  };
  // Other tests in this process may have run updates already, so the check is on the difference.
  const uint32_t before = calls();
  system_->Update(0.01f);
  system_->Update(0.01f);
  EXPECT_EQ(calls(), before + 2);
}

// Waits (bounded) until the condition holds; whether it did.
template <typename Condition>
bool Eventually(Condition condition) {
  return testsupport::WaitUntil(condition, testsupport::kPatience, std::chrono::milliseconds(1));
}

TEST_F(ResourceTest, TheLoaderReadsLongWaitingAndHighPriorityResourcesFirst) {
  Start("");
  ASSERT_NE(system_->GetLoader(), nullptr);
  struct Case {
    const char* name;
    float age, priority;
  } cases[] = {{"plain.tga", 0, 0}, {"urgent.tga", 0, 50}, {"old.tga", 100, 0}, {"some.tga", 0, 20}};
  // A wait of 100 seconds beats a priority of 50, which beats 20, which beats none. It is a
  // different order from the one in which they are queued.
  const char* expected[] = {"old.tga", "urgent.tga", "some.tga", "plain.tga"};
  system_->Pause();  // nothing is read while the queue is made
  std::vector<FakeResource*> made;
  for (const Case& c : cases) {
    Write(c.name, "x");
    FakeResource* r = Get(c.name);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetState(), Resource::kCached) << c.name;
    r->SetAge(c.age);
    // Age and priority are set after the resource has entered the queue and still count, so the
    // order is decided when the loader picks, not when the entry is made.
    r->SetPriority(c.priority);
    made.push_back(r);
  }
  EXPECT_EQ(g_reads, 0);
  system_->Resume();
  // g_reads goes up at the start of a read, so the count alone does not show that a resource has
  // reached Loaded. The next wait looks at a state.
  ASSERT_TRUE(Eventually([&] { return system_->GetLoader()->GetQueued() == 0 && g_reads == 4; }));
  ASSERT_TRUE(Eventually([&] { return made.back()->GetState() == Resource::kLoaded; }));
  {
    std::lock_guard<std::mutex> lock(g_readOrderMutex);
    ASSERT_EQ(g_readOrder.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_NE(g_readOrder[i].find(expected[i]), std::string::npos) << g_readOrder[i];
  }
  for (FakeResource* r : made) r->ReleaseReference();
}

TEST_F(ResourceTest, PausesNestAndAQueuedResourceGivenUpLeavesTheQueue) {
  Start("");
  Write("p.tga", "p");
  Write("g.tga", "g");
  system_->Pause();
  system_->Pause();
  FakeResource* p = Get("p.tga");
  FakeResource* g = Get("g.tga");
  ASSERT_EQ(system_->GetLoader()->GetQueued(), 2u);
  // Includes the reference the queue holds, which keeps a waiting resource alive.
  const int references = g->GetReferences();
  // A caller that reads it itself takes it out of the queue, with the queue's reference.
  system_->GiveUp(g);
  EXPECT_EQ(g->GetState(), Resource::kLocking);
  EXPECT_EQ(g->GetReferences(), references - 1);
  EXPECT_EQ(system_->GetLoader()->GetQueued(), 1u);
  system_->Resume();
  EXPECT_TRUE(system_->GetLoader()->IsPaused()) << "still paused once";
  EXPECT_EQ(p->GetState(), Resource::kCached);
  EXPECT_EQ(g_reads, 0);
  system_->Resume();
  ASSERT_TRUE(Eventually([&] { return p->GetState() == Resource::kLoaded; }));
  EXPECT_EQ(g_reads, 1) << "the given-up resource is not read by the loader";
  // GiveUp left it in Locking for a caller that would now read it. Nobody does so here, so the
  // state is put back by hand before the release.
  g->SetState(Resource::kReady);
  p->ReleaseReference();
  g->ReleaseReference();
}

TEST_F(ResourceTest, TheQueueHoldsAtMost5000) {
  Start("");
  // With the loader paused nothing leaves the queue while it is being filled.
  system_->Pause();
  std::vector<FakeResource*> made;
  // The bound is inclusive, so one resource more than the queue can hold is made.
  for (size_t i = 0; i <= ResourceLoader::kMaxQueued; ++i) {
    auto* r = new FakeResource(PString(("q" + std::to_string(i)).c_str()), nullptr);
    system_->QueueLoad(r);
    made.push_back(r);
  }
  EXPECT_EQ(system_->GetLoader()->GetQueued(), ResourceLoader::kMaxQueued);
  EXPECT_EQ(made[ResourceLoader::kMaxQueued - 1]->GetState(), Resource::kCached);
  EXPECT_EQ(made.back()->GetState(), Resource::kReady) << "a full queue leaves it as it was";
  // Its one reference is the one it was made with. The refused entry took none.
  EXPECT_EQ(made.back()->GetReferences(), 1);
  for (FakeResource* r : made) {
    // Cancelling gives back the queue's reference, and Release then drops the first one, so the
    // object is destroyed. The last resource was not queued, and cancelling it changes nothing.
    system_->CancelLoad(r);
    r->Release();
  }
  system_->Resume();
  EXPECT_EQ(g_destroyed, static_cast<int>(made.size()));
}

TEST_F(ResourceTest, EachUpdateCompletesAQuarterOfTheWaitingListAndAtLeastFive) {
  struct Case {
    int waiting, completed;
  } cases[] = {{3, 3}, {5, 5}, {8, 5}, {20, 5}, {40, 10}};
  Start("-ResourceCaching");
  // Runs on through the cases so that no name comes twice. A repeated name would return a resource
  // that is already Available.
  int file = 0;
  for (const Case& c : cases) {
    std::vector<FakeResource*> made;
    for (int i = 0; i < c.waiting; ++i) {
      const std::string name = "c" + std::to_string(file++) + ".tga";
      Write(name, "x");
      FakeResource* r = Get(name.c_str(), ResourceDatabase::kNoLoad);
      r->SetState(Resource::kLoading);
      system_->PostLoaded(r);
      made.push_back(r);
    }
    system_->Update(0.01f);
    int done = 0;
    for (size_t i = 0; i < made.size(); ++i) {
      if (made[i]->GetState() == Resource::kAvailable) {
        ++done;
        EXPECT_LT(static_cast<int>(i), c.completed) << "taken from the front";
      }
    }
    EXPECT_EQ(done, c.completed) << c.waiting << " waiting";
    // Empties the completion list, so the next case begins with exactly its own number waiting.
    while (std::any_of(made.begin(), made.end(), [](FakeResource* r) { return r->GetState() == Resource::kLoaded; }))
      system_->Update(0.01f);
    for (FakeResource* r : made) r->ReleaseReference();
  }
}

TEST_F(ResourceTest, TheInstantBinKeepsNothing) {
  Start("-ResourceCaching +ResourceInstantBin");
  ResourceBin* bin = system_->GetBin();
  ASSERT_NE(dynamic_cast<ResourceBinInstant*>(bin), nullptr);
  Write("i.tga", "i");
  FakeResource* r = Get("i.tga");
  ASSERT_EQ(r->Lock(), 0);
  r->Unlock();
  r->ReleaseReference();
  // Adding to this bin parks nothing: the state and the parked total stay as they were, and Reuse
  // has nothing to hand back. The resource itself lives until the dump.
  bin->Add(r);
  EXPECT_EQ(r->GetState(), Resource::kAvailable);
  EXPECT_EQ(system_->GetTotals().parked, 0);
  EXPECT_FALSE(bin->Reuse(r));
  system_->DumpUnusedResourcesFromCache();
  EXPECT_EQ(g_destroyed, 1);
}

TEST_F(ResourceTest, TheLoadGateAdmitsEightReadersAndOneReaderPerResource) {
  Start("-ResourceCaching");
  std::vector<std::unique_ptr<FakeResource>> made;
  for (int i = 0; i < 9; ++i) made.push_back(std::make_unique<FakeResource>(PString(("gate" + std::to_string(i)).c_str()), nullptr));
  // Takes the eight places with eight different resources, from the test's own thread.
  for (int i = 0; i < 8; ++i) system_->BeginLoad(made[i].get());
  std::atomic<bool> ninthIn{false}, secondReaderIn{false};
  std::thread ninth([&] {
    system_->BeginLoad(made[8].get());
    ninthIn = true;
  });
  // Seen waiting under the gate's lock: it found the gate full and sleeps.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return system_->GetGateWaiters() == 1 || ninthIn; }));
  // The wait above also ends if the thread got in, so a gate that lets nine through fails here at
  // once instead of running into the time limit.
  EXPECT_FALSE(ninthIn) << "a ninth reader waits";
  // Frees one place, and the ninth reader takes it. Resources 0 to 6 and 8 are now inside.
  system_->EndLoad(made[7].get());
  ninth.join();
  EXPECT_TRUE(ninthIn);
  // A second reader of the same resource waits for the first.
  std::thread second([&] {
    system_->BeginLoad(made[0].get());
    secondReaderIn = true;
  });
  ASSERT_TRUE(testsupport::WaitUntil([&] { return system_->GetGateWaiters() == 1 || secondReaderIn; }));
  EXPECT_FALSE(secondReaderIn);
  // Ends the first reading of resource 0, after which the second thread may begin its own.
  system_->EndLoad(made[0].get());
  second.join();
  EXPECT_TRUE(secondReaderIn);
  // Number 7 was ended above. Number 0 is ended a second time, for the second reader.
  for (int i = 0; i < 9; ++i)
    if (i != 7) system_->EndLoad(made[i].get());
}

// Two threads pause at once (two databases deleted on two threads while the loader reads): the
// second one, too, returns only when the read in progress is over.
TEST_F(ResourceTest, EveryPauseWaitsForTheReadInProgress) {
  Start("");
  new ResourceType<SlowResource>(PString("slow"), UId("5A1E0103-0000-4000-8000-000000000103"), UId(kRF));
  Write("p.slow", "p");
  g_holdReads = true;
  g_readStarted = false;
  FakeResource* r = Get("p.slow");
  ASSERT_NE(r, nullptr);
  {
    std::unique_lock<std::mutex> lock(g_gateMutex);
    g_gateChanged.wait(lock, [] { return g_readStarted; });
  }
  std::atomic<int> paused{0};
  std::thread first([&] {
    system_->Pause();
    ++paused;
  });
  // The loader counts as paused as soon as the first call has asked for it, though that call is
  // still waiting for the read.
  ASSERT_TRUE(Eventually([&] { return system_->GetLoader()->IsPaused(); }));
  std::thread second([&] {
    system_->Pause();
    ++paused;
  });
  // Time for the second pause to return, were it not waiting for the read.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(paused.load(), 0) << "no pause returns while the loader reads";
  {
    std::lock_guard<std::mutex> lock(g_gateMutex);
    g_holdReads = false;
  }
  g_gateChanged.notify_all();
  first.join();
  second.join();
  EXPECT_EQ(paused.load(), 2);
  // The read was allowed to finish. No update has run, so the resource waits in Loaded.
  EXPECT_EQ(r->GetState(), Resource::kLoaded);
  system_->Resume();
  EXPECT_TRUE(system_->GetLoader()->IsPaused()) << "still paused once";
  system_->Resume();
  EXPECT_FALSE(system_->GetLoader()->IsPaused());
  r->ReleaseReference();
}

// A caller raises priorities and asks for states while the loader orders its queue by those
// priorities and moves the states on (what the thread sanitizer's build checks here).
TEST_F(ResourceTest, PrioritiesAndStatesChangeWhileTheLoaderWorks) {
  Start("");
  system_->Pause();
  std::vector<FakeResource*> made;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "q" + std::to_string(i) + ".tga";
    Write(name, "q");
    made.push_back(Get(name.c_str()));
    ASSERT_NE(made.back(), nullptr);
  }
  system_->Resume();
  auto allRead = [&] {
    return std::all_of(made.begin(), made.end(), [](FakeResource* r) { return r->GetState() == Resource::kLoaded; });
  };
  float priority = 0;
  // The condition does the work of the test: one poll gives priorities 1 to 40, the next 41 to 80,
  // and so on, while the loader is picking from the same resources.
  ASSERT_TRUE(Eventually([&] {
    for (FakeResource* r : made) {
      r->SetPriority(priority += 1);
      // Without an update nothing is completed, so the answer is the same for a queued, a loading
      // and a read resource.
      EXPECT_EQ(r->IsAllLoaded(), Resource::RES_PARTIAL_LOAD);
    }
    return allRead();
  }));
  // Changing priorities in the queue neither lost a resource nor had one read twice.
  EXPECT_EQ(g_reads, 40);
  for (FakeResource* r : made) r->ReleaseReference();
}

}  // namespace

// Idle resources go in the order of the database's table, and after each one the table is
// scanned again from its start: a resource freed by another's going is met in its own place of
// the table, before those after it. Here "holder" uses "held", which lies earlier in the table;
// "before" lies before the holder, "after" after it. Both when idle resources are dumped and
// when the database ends: before, holder, held, after.
TEST_F(ResourceTest, AResourceFreedByAnotherGoesInItsPlaceOfTheTable) {
  for (const bool dump : {true, false}) {
    Start();
    g_destroyedNames.clear();
    // The table's place of a name is its interned node's; the names are kept interned while
    // the resources are made, so their places are known beforehand.
    constexpr unsigned kBuckets = 401;
    // Keeps the strings alive so that their nodes stay at the same addresses. A name dropped and
    // interned again could land in another bucket.
    std::vector<PString> names;
    std::vector<std::pair<unsigned, size_t>> places;  // bucket, name
    for (size_t n = 0; n < 2000; ++n) {
      names.emplace_back(("r" + std::to_string(n) + ".tga").c_str());
      places.emplace_back(unsigned(reinterpret_cast<uintptr_t>(names.back().GetNode()) % kBuckets), n);
    }
    // Sorts by bucket first, which is the order in which the table is scanned.
    std::sort(places.begin(), places.end());
    // Four names in four different buckets, in table order.
    std::vector<std::string> chosen;
    // Takes candidates 400 apart, at 0, 400, 800 and so on. One that shares its bucket with the
    // candidate before it is skipped, since the order inside a bucket is not what is tested.
    for (size_t p = 0; p < places.size() && chosen.size() < 4; p += places.size() / 5)
      if (chosen.empty() || places[p].first != places[p - places.size() / 5].first)
        chosen.push_back(names[places[p].second].Text());
    ASSERT_EQ(chosen.size(), 4u);
    const std::string& held = chosen[0];
    const std::string& before = chosen[1];
    const std::string& holder = chosen[2];
    const std::string& after = chosen[3];
    for (const std::string& name : chosen) Write(name, "x");
    FakeResource* heldResource = Get(held.c_str(), ResourceDatabase::kNoLoad);
    FakeResource* holderResource = Get(holder.c_str(), ResourceDatabase::kNoLoad);
    ASSERT_NE(heldResource, nullptr);
    ASSERT_NE(holderResource, nullptr);
    holderResource->holds = heldResource;  // takes over the user Get gave
    // The holder is idle now. The held resource keeps its user and cannot go until the holder
    // does.
    holderResource->ReleaseReference();
    for (const std::string* name : {&before, &after}) {
      FakeResource* r = Get(name->c_str(), ResourceDatabase::kNoLoad);
      ASSERT_NE(r, nullptr);
      r->ReleaseReference();
    }
    // The resources carry their own names by now, so the helper list is no longer needed to keep
    // them interned.
    names.clear();
    if (dump) {
      system_->DumpUnusedResourcesFromCache();
      EXPECT_EQ(db_->GetCount(), 0u);
    } else {
      db_.reset();
    }
    // The first scan passes held, which is in use, and takes before. The next passes held again
    // and takes holder, whose destructor frees held. The scan after that meets held at the front,
    // and after is left for last. A single pass without restarts would give before, holder, after,
    // held.
    EXPECT_EQ(g_destroyedNames, (std::vector<std::string>{before, holder, held, after})) << (dump ? "dump" : "end");
    // Clears both for the next round, whose Start builds a new system and database over the same
    // folder. The database has to end before its system.
    db_.reset();
    system_.reset();
  }
}
