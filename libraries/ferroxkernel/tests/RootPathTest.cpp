/*
 * Checks the file functions that work below a process-wide root path: pruning, making folders,
 * renaming, testing for existence, choosing temporary paths and copying. RootFixture builds a
 * small tree in the temporary folder, makes its "data" folder the root and puts files just outside
 * it. Tests then pass paths that climb out or only resemble the root, and look at the disk to see
 * that nothing outside was touched.
 */
#include "files/RootPath.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "CheckCapture.h"
#include "KernelTestSupport.h"
#include "brov/base/ExceptionHandler.h"

namespace fs = std::filesystem;

namespace {

// With no database open the checked form reports a failed check; the query form answers an
// empty root without one, for callers to which that is a normal state.
TEST(KELRootPath, TheQueryFormAnswersEmptyWithoutACheck) {
  // Kept as an own copy, because the root is changed twice before it is put back at the end.
  const std::string saved = KELRootPathIfOpen();
  KELSetRootPath("");
  {
    CheckCapture checks;
    // Comes before the checked form, so the single check counted further down can only stem from
    // KELGetRootPath.
    EXPECT_STREQ(KELRootPathIfOpen(), "");
    EXPECT_TRUE(checks.checks.empty());
    EXPECT_STREQ(KELGetRootPath(), "");
#ifdef BROV_CHECKING
    EXPECT_EQ(checks.checks.size(), 1u);
#endif
  }
  KELSetRootPath("/srv/data");
  EXPECT_STREQ(KELRootPathIfOpen(), "/srv/data");
  KELSetRootPath(saved.c_str());
}

// A root "<tmp>/data" with a file "data/local/a.txt" and a neighbour "<tmp>/data-other/x".
struct RootFixture : ::testing::Test {
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's tree.
    top = fs::temp_directory_path() / ("kelroot_" + std::to_string(getpid()));
    fs::create_directories(top / "data" / "local");
    fs::create_directories(top / "data-other");
    Touch(top / "data" / "local" / "a.txt", "a");
    Touch(top / "data-other" / "x", "x");
    // This is where "../../x" leads from data/local, so a climb that was let through would delete
    // a real file.
    Touch(top / "x", "x");
    root = (top / "data").string();
    KELSetRootPath(root.c_str());
    // Answers false to failed checks for the length of one test; TearDown puts the previous hook
    // back.
    previousHook = Brov::ExceptionHandler::SetAssertHook([](const char*, int, const char*, const char*) { return false; });
  }
  void TearDown() override {
    Brov::ExceptionHandler::SetAssertHook(previousHook);
    fs::remove_all(top);
  }
  // The temporary stream closes at the end of the statement, so the text is on disk when this
  // returns. The parent folder must already exist.
  static void Touch(const fs::path& p, const char* text) { std::ofstream(p) << text; }
  fs::path top;
  std::string root;
  Brov::ExceptionHandler::AssertHook previousHook = nullptr;
};

TEST_F(RootFixture, PruneStaysBelowTheRoot) {
  FerroxTest::LogCapture log;
  const std::string other = (top / "data-other" / "x").string();
  // The root itself is refused, with or without a trailing slash.
  EXPECT_FALSE(KELPrune("", root.c_str()));
  EXPECT_FALSE(KELPrune(nullptr, (root + "/").c_str()));
  // "data-other" begins with the same characters as "data", so comparing the bare prefix would
  // wrongly accept it; the match has to end at a separator.
  EXPECT_FALSE(KELPrune("", other.c_str()));
  EXPECT_FALSE(KELPrune("local", "../../x"));
  EXPECT_FALSE(KELPrune("", (root + "/local/../../x").c_str()));
  EXPECT_FALSE(KELPrune("", "relative/path"));
  EXPECT_FALSE(KELPrune("", ""));
  EXPECT_FALSE(KELPrune("", "c:/data/local"));
  EXPECT_TRUE(fs::exists(top / "data" / "local" / "a.txt"));
  EXPECT_TRUE(fs::exists(top / "data-other" / "x"));
  EXPECT_TRUE(fs::exists(top / "x"));
  EXPECT_FALSE(log.messages().empty());

  EXPECT_TRUE(KELPrune("local", "a.txt"));
  EXPECT_FALSE(fs::exists(top / "data" / "local" / "a.txt"));
  // A backslash is taken as a separator too, and a folder goes with all it holds. The root stays.
  EXPECT_TRUE(KELPrune("", (root + "\\local").c_str()));
  EXPECT_FALSE(fs::exists(top / "data" / "local"));
  EXPECT_TRUE(fs::exists(top / "data"));
}

TEST_F(RootFixture, PruneRemovesLinksAndNothingBehindThem) {
  // A link below the root to a folder outside it, pruned itself and as part of a tree.
  fs::create_directory_symlink(top / "data-other", top / "data" / "link");
  fs::create_directories(top / "data" / "tree");
  fs::create_directory_symlink(top / "data-other", top / "data" / "tree" / "inner");
  EXPECT_TRUE(KELPrune("", (root + "/link").c_str()));
  // Asks about the link itself; fs::exists would follow it to its target.
  EXPECT_FALSE(fs::is_symlink(top / "data" / "link"));
  // "." names the folder given by the first argument, so the whole tree goes, including the link
  // inside it.
  EXPECT_TRUE(KELPrune("tree", "."));
  EXPECT_FALSE(fs::exists(top / "data" / "tree"));
  EXPECT_TRUE(fs::exists(top / "data-other" / "x"));
}

TEST_F(RootFixture, RenameMdAndExists) {
  // Creates the missing parent "new" as well.
  EXPECT_TRUE(KELMd("local", "new/deep"));
  EXPECT_TRUE(fs::is_directory(top / "data" / "local" / "new" / "deep"));
  EXPECT_FALSE(KELMd("local", "../../outside"));
  EXPECT_FALSE(fs::exists(top / "outside"));

  EXPECT_TRUE(KELRename("local", "a.txt", "b.txt"));
  EXPECT_TRUE(fs::exists(top / "data" / "local" / "b.txt"));
  // The target is checked as well as the source: from data/local this one leads to a file beside
  // the root.
  EXPECT_FALSE(KELRename("local", "b.txt", "../../stolen.txt"));
  EXPECT_FALSE(KELRename("", (root + "/local/b.txt").c_str(), (top / "data-other" / "y").string().c_str()));
  EXPECT_TRUE(fs::exists(top / "data" / "local" / "b.txt"));

  EXPECT_TRUE(KELExists("", (root + "/local/b.txt").c_str()));
  EXPECT_FALSE(KELExists("", (root + "/local/none").c_str()));
  // A relative path with no base counts as existing, although no such file was made.
  EXPECT_TRUE(KELExists("", "relative/path"));

  // Through a substitution name.
  Brov::File::Subst(Brov::PString("kelsub"), (root + "/").c_str(), false);
  // The first argument may be a substitution name, which stands for the root here. a.txt was
  // renamed above, so only b.txt is found.
  EXPECT_TRUE(KELExists("kelsub", "local/b.txt"));
  EXPECT_FALSE(KELExists("kelsub", "local/a.txt"));
  Brov::File::Subst(Brov::PString("kelsub"), nullptr, false);
}

TEST_F(RootFixture, TemporaryPaths) {
  FerroxTest::LogCapture log;
  const std::string base = root + "/editing/";
  Brov::File::Path out;
  // The preferred name is used while it is free, with ':' replaced by '_'. The base folder is
  // created on the way.
  ASSERT_TRUE(CreateTemporaryFilePath("", base.c_str(), "edit ", nullptr, out, "My Asset: v2"));
  EXPECT_EQ(std::string(out.Text()), base + "My Asset_ v2");
  EXPECT_TRUE(fs::is_directory(base));
  // Takes up the name on disk. The next call adds ".tmp" and so still finds its preferred name
  // free; the one after that does not.
  fs::create_directories(out.Text());
  ASSERT_TRUE(CreateTemporaryFilePath("", base.c_str(), "edit ", "tmp", out, "My Asset: v2"));
  EXPECT_EQ(std::string(out.Text()), base + "My Asset_ v2.tmp");
  fs::create_directories(out.Text());

  // The preferred name is taken: prefix, eight characters of 0-9a-z, the counter.
  ASSERT_TRUE(CreateTemporaryFilePath("", base.c_str(), "edit ", "tmp", out, "My Asset: v2"));
  const std::string name = fs::path(out.Text()).filename().string();
  // 5 for the prefix, 8 random-part characters and 4 for ".tmp" make 17; more than that means the
  // counter has at least one digit.
  ASSERT_GT(name.size(), 5u + 8u + 4u);
  EXPECT_EQ(name.substr(0, 5), "edit ");
  for (char c : name.substr(5, 8)) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) << name;
  EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
  // Only a path is handed out; nothing is created there.
  EXPECT_FALSE(fs::exists(out.Text()));

  // A relative base counts as taken whatever it holds, so every try fails.
  EXPECT_FALSE(CreateTemporaryFilePath("", "relative/", "p", nullptr, out, nullptr));
  EXPECT_EQ(log.messages().back().text,
            "CreateTemporaryFilePath> unable to form valid temp path in 100 tries, at path 'relative/' with prefix 'p'");
}

TEST_F(RootFixture, CopyFileContentsNeverReplacesAndLeavesNoPartialFile) {
  const std::string source = (top / "data" / "local" / "big.bin").string();
  {
    std::ofstream out(source, std::ios::binary);
    // Twenty blocks of 65536 bytes make 1310720, the same as 20u << 16.
    std::string block(1 << 16, 'q');
    for (int i = 0; i < 20; ++i) out << block;
  }
  const std::string target = (top / "data" / "copy.bin").string();
  const Brov::PString none;
  ASSERT_TRUE(CopyFileContents(none, source.c_str(), none, target.c_str()));
  EXPECT_EQ(fs::file_size(target), 20u << 16);

  // An existing target is refused and kept.
  const std::string existing = (top / "data" / "local" / "a.txt").string();
  EXPECT_FALSE(CopyFileContents(none, source.c_str(), none, existing.c_str()));
  // Still the single byte "a" written by SetUp.
  EXPECT_EQ(fs::file_size(existing), 1u);
  EXPECT_FALSE(CopyFileContents(none, (source + ".missing").c_str(), none, (target + "2").c_str()));

  // A copy that fails midway (the file size limit stops the writes) leaves nothing behind.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // Lowers only the soft limit, so it can be raised again afterwards. 100000 falls inside the
  // second of the twenty blocks, so some data may be written before a write fails.
  small.rlim_cur = 100000;
  setrlimit(RLIMIT_FSIZE, &small);
  const bool copied = CopyFileContents(none, source.c_str(), none, (target + "3").c_str());
  // The limit holds for the whole process, so it is lifted before anything is reported.
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_FALSE(copied);
  // Searches for the name as a part of each entry, which also finds a leftover with something
  // added to the target's name.
  for (const auto& e : fs::directory_iterator(top / "data"))
    EXPECT_EQ(e.path().filename().string().find("copy.bin3"), std::string::npos) << e.path();
}

}  // namespace
