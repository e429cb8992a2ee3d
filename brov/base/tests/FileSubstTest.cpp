#include "brov/base/files/FileSubst.h"

#include "ArchiveTestSupport.h"
#include "brov/base/files/FileFind.h"
#include "brov/base/files/FileSubArchive.h"
#include "brov/base/files/FilePath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

using Brov::File;
using namespace archive_test;

namespace {

class FileSubstListTest : public TempFolder {
 protected:
  void MakeArchive(const std::string& archive, const std::vector<std::pair<std::string, std::string>>& files) {
    ArchiveBuilder a;
    for (const auto& f : files) a.Plain(f.first, f.second);
    a.Index();
    Put(archive, a.bytes);
  }
};

TEST_F(FileSubstListTest, FolderOverReadOnlyArchive) {
  MakeArchive("base.ja", {{"both.txt", "archive"}, {"only.txt", "in archive"}});
  File::Subst(name, P("base.ja").c_str(), false);
  File::Subst(name, P("over/").c_str(), true);  // missing until the first write
  EXPECT_EQ(ReadAll(N("both.txt")), "archive");
  EXPECT_EQ(Listing(), std::vector<std::string>{"base.ja"}) << "reads create nothing";
  ASSERT_TRUE(Write(N("sub/both.txt"), "folder"));
  ASSERT_TRUE(Write(N("both.txt"), "folder"));
  EXPECT_EQ(Get("over/sub/both.txt"), B("folder"));
  EXPECT_EQ(ReadAll(N("both.txt")), "folder");
  EXPECT_EQ(ReadAll(N("only.txt")), "in archive");
  EXPECT_TRUE(File::Unlink(N("both.txt").c_str()));
  EXPECT_FALSE(File::Unlink(N("only.txt").c_str())) << "the read-only archive is not asked";
  EXPECT_EQ(ReadAll(N("both.txt")), "archive");
  uint32_t time = 1;
  EXPECT_TRUE(File::GetWriteTime(time, N("only.txt").c_str()));
  File::Subst(name, nullptr, false);
  EXPECT_EQ(Reason([&] { File::Subst(name, nullptr, false); }),
            "Subst(" + std::string(name.Text()) + ") Closing non-existant subst?");
}

TEST_F(FileSubstListTest, BaseBindingRefusesToCloseFiles) {
  Brov::FileSub base;
  File f;
  EXPECT_EQ(Reason([&] { base.CloseFile(f); }), "CloseFile() Logic Error");
  EXPECT_TRUE(base.IsReadOnly());
  EXPECT_FALSE(base.IsValid());
}

TEST_F(FileSubstListTest, OneLetterNameServesStaticOperationsOnly) {
  // A drive-like prefix means the file system's root, so the name must be one that no other
  // program leaves there.
  const std::string file = "subst-probe-" + std::to_string(::getpid()) + ".txt";
  const std::string named = "q:" + file;
  ASSERT_EQ(::mkdir(P("q").c_str(), 0755), 0);
  Put("q/" + file, B("x"));
  const Brov::PString letter("q");
  if (File::FindSubst("q:")) File::Subst(letter, nullptr, false);
  File::Subst(letter, P("q/").c_str(), false);
  EXPECT_FALSE(File::Exists(named.c_str()).Failed());
  EXPECT_EQ(ReadAll(named.c_str()), "<fail>") << "Open takes a one-letter prefix as a plain path";
  File::Subst(letter, nullptr, false);
}

// Writing operations through a name with two writable folders over a read-only one.
TEST_F(FileSubstListTest, UnlinkRenameMdAndFullPathsThroughAName) {
  for (const char* folder : {"ro", "low", "high"}) {
    ASSERT_EQ(::mkdir(P(folder).c_str(), 0755), 0);
    Put(std::string(folder) + "/both.txt", B(folder));
  }
  Put("low/a.txt", B("a"));
  Put("low/gone.txt", B("g"));
  File::Subst(name, P("ro/").c_str(), false);
  File::Subst(name, P("low/").c_str(), true);
  File::Subst(name, P("high/").c_str(), true);

  // Unlink removes the file from every writable binding, never from the read-only one.
  EXPECT_TRUE(File::Unlink(N("both.txt").c_str()));
  EXPECT_TRUE(File::Exists(P("high/both.txt").c_str()).Failed());
  EXPECT_TRUE(File::Exists(P("low/both.txt").c_str()).Failed());
  EXPECT_EQ(Get("ro/both.txt"), B("ro"));
  EXPECT_EQ(ReadAll(N("both.txt")), "ro");
  EXPECT_FALSE(File::Unlink(N("both.txt").c_str())) << "only the read-only copy is left";
  EXPECT_TRUE(File::Unlink(name, "/gone.txt"));
  EXPECT_TRUE(File::Exists(P("low/gone.txt").c_str()).Failed());

  // Rename acts in the binding that holds the file; paths leaving the folder are refused.
  EXPECT_TRUE(File::Rename(N("a.txt").c_str(), N("b.txt").c_str()));
  EXPECT_EQ(Get("low/b.txt"), B("a"));
  EXPECT_TRUE(File::Rename(name, "b.txt", "c.txt"));
  EXPECT_EQ(Get("low/c.txt"), B("a"));
  EXPECT_FALSE(File::Rename(N("c.txt").c_str(), N("../c.txt").c_str()));
  EXPECT_EQ(Get("low/c.txt"), B("a"));

  // Md makes the folders in the newest writable binding.
  EXPECT_TRUE(File::Md(N("d/e/f").c_str()));
  struct stat st;
  EXPECT_EQ(::stat(P("high/d/e/f").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_FALSE(File::Md(N("../outside").c_str()));
  EXPECT_NE(::stat(P("outside").c_str(), &st), 0);

  // Each folder binding turns a path it holds into the path on disk.
  Brov::FileSubCollection bindings;
  ASSERT_TRUE(Brov::FileSubstList::Get().Collect(name, bindings));
  ASSERT_EQ(bindings.size(), 3u);
  struct Case {
    size_t binding;
    const char* path;
    std::string expected;  // empty: not found there
  } cases[] = {
      {0, "d/e", P("high/d/e")}, {1, "c.txt", P("low/c.txt")}, {2, "both.txt", P("ro/both.txt")},
      {0, "c.txt", ""},          {1, "../ro/both.txt", ""},     {2, "/both.txt", ""},
  };
  for (const Case& c : cases) {
    char path[File::Path::kCapacity];
    std::snprintf(path, sizeof path, "%s", c.path);
    EXPECT_EQ(bindings[c.binding]->MakeFullPath(path), !c.expected.empty()) << c.binding << " " << c.path;
    EXPECT_EQ(std::string(path), c.expected.empty() ? std::string(c.path) : c.expected) << c.binding << " " << c.path;
  }
  for (Brov::FileSub* b : bindings) b->Release();
}

// Relative paths come from assets and packages: they stay under the folder.
TEST_F(FileSubstListTest, FolderJoinsStayUnderTheFolder) {
  ASSERT_EQ(::mkdir(P("root").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(P("root/a").c_str(), 0755), 0);
  Put("root/b.txt", B("inside"));
  Put("secret.txt", B("outside"));
  File::Subst(name, P("root/").c_str(), true);
  EXPECT_EQ(ReadAll(N("a/../b.txt")), "inside");
  const std::string escapes[] = {"../secret.txt", "a/../../secret.txt", "//" + P("secret.txt"), "c:/x.txt", "a/x:y.txt"};
  for (const std::string& e : escapes) {
    SCOPED_TRACE(e);
    EXPECT_EQ(ReadAll(N(e)), "<fail>");
    EXPECT_TRUE(File::Exists(N(e).c_str()).Failed());
    EXPECT_FALSE(Write(N(e), "overwritten"));
    EXPECT_FALSE(File::Unlink(N(e).c_str()));
  }
  EXPECT_EQ(Get("secret.txt"), B("outside"));
  EXPECT_EQ(Listing(), (std::vector<std::string>{"root", "secret.txt"}));
}

TEST_F(FileSubstListTest, RemovingTheNameWhileAFileIsOpen) {
  ASSERT_EQ(::mkdir(P("d").c_str(), 0755), 0);
  Put("d/x", Bytes(30000, 'x'));
  File::Subst(name, P("d/").c_str(), false);
  File f;
  ASSERT_FALSE(f.Open(N("x").c_str(), 0x10).Failed());
  File::Subst(name, nullptr, false);
  EXPECT_EQ(File::FindSubst(Prefix().c_str()), nullptr);
  std::string got(40000, 0);
  EXPECT_EQ(f.Read(got.data(), 40000, 1), 30000u);
  EXPECT_EQ(f.Close(), 0);
}

TEST_F(FileSubstListTest, DispatchersCountOpenFilesOfAllBindings) {
  ASSERT_EQ(::mkdir(P("d").c_str(), 0755), 0);
  Put("d/x", B("x"));
  File::Subst(name, P("d/").c_str(), false);
  File::Subst(name, P("d/").c_str(), false);  // the same folder twice makes two bindings
  auto* entry = File::FindSubst(Prefix().c_str());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->count, 2);
  File a, b;
  ASSERT_FALSE(a.Open(N("x").c_str(), 0x10).Failed());
  ASSERT_FALSE(b.Open(N("x").c_str(), 0x10).Failed());
  EXPECT_EQ(Brov::FileSubstList::Get().OpenCount(name), 2);
  a.Close();
  EXPECT_EQ(Brov::FileSubstList::Get().OpenCount(name), 1);
}

// A read-only folder is never opened for writing, also not by a mode that reads as well.
TEST_F(FileSubstListTest, ReadOnlyFolderRefusesModesThatWrite) {
  ASSERT_EQ(::mkdir(P("ro").c_str(), 0755), 0);
  Put("ro/x.cfg", B("original"));
  File::Subst(name, P("ro/").c_str(), false);
  for (uint32_t mode : {0x11u, 0x111u, 0x211u, 0x311u, 0x12u, 0x221u}) {
    SCOPED_TRACE(mode);
    File f;
    const File::Result r = f.Open(N("x.cfg").c_str(), mode);
    EXPECT_TRUE(r.Failed());
    if (!r.Failed()) f.Write("new", 1, 3);
    f.Close();
    EXPECT_EQ(Get("ro/x.cfg"), B("original"));
  }
  EXPECT_EQ(ReadAll(N("x.cfg")), "original");
  // Reading with creation makes nothing there either.
  File g;
  EXPECT_TRUE(g.Open(N("new.cfg").c_str(), 0x110).Failed());
  EXPECT_TRUE(File::Exists(P("ro/new.cfg").c_str()).Failed());
}

// One thread binds and removes the name over and over while another opens, tests, deletes,
// renames and searches through it (the loader reading through a database's name while the
// cache drops that database): every operation sees the name whole or not at all.
TEST_F(FileSubstListTest, NameRemovedWhileAnotherThreadUsesIt) {
  ASSERT_EQ(::mkdir(P("d").c_str(), 0755), 0);
  Put("d/x.txt", B("x"));
  const std::string folder = P("d/"), x = N("x.txt"), none = N("none.txt"), pattern = N("*.txt");
  std::atomic<bool> done{false};
  std::thread binder([&] {
    for (int i = 0; !done; ++i) {
      File::Subst(name, folder.c_str(), i % 2 == 0);
      File::Subst(name, nullptr, false);
    }
  });
  for (int round = 0; round < 500; ++round) {
    File f;
    if (!f.Open(x.c_str(), 0x10).Failed()) {
      char c = 0;
      EXPECT_EQ(f.Read(&c, 1, 1), 1u);
      EXPECT_EQ(c, 'x');
      f.Close();
    }
    File g;
    if (!g.Open(name, "x.txt", 0x10).Failed()) g.Close();
    (void)File::Exists(x.c_str()).Failed();
    uint32_t time = 0;
    (void)File::GetWriteTime(time, x.c_str());
    (void)File::Unlink(none.c_str());
    (void)File::Rename(none.c_str(), N("other.txt").c_str());
    (void)File::Md(N("m").c_str());
    File::Find find;
    (void)find.Open(pattern.c_str());
    find.Close();
    try {
      (void)find.Open("*.txt", name);
    } catch (const Brov::FileEx&) {
      // The name was not bound at that moment.
    }
  }
  done = true;
  binder.join();
  EXPECT_EQ(Get("d/x.txt"), B("x"));
}

}  // namespace
