/*
 * Checks that the difference between two folders, written to a stream, turns a copy of the old
 * folder into the new one, and that damaged streams are refused. PutName and PutU32 build streams
 * by hand: records that start with a command byte, closed by a zero byte. Results are compared as
 * whole trees read back from disk.
 */
#include "packages/FolderDiff.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "FolderTreeSupport.h"
#include "ResourceTestSupport.h"

using ResourceTest::MemoryStream;
using ResourceTest::Tree;

namespace {

// The length counts the closing zero: "a.txt" is written as 6, 0, 0, 0, the five letters and a 0.
void PutName(std::vector<uint8_t>& out, const std::string& name) {
  const uint32_t n = static_cast<uint32_t>(name.size() + 1);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
  out.insert(out.end(), name.begin(), name.end());
  out.push_back(0);
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

// The trees cover changed, unchanged, added and removed files, a folder that goes, new nested and
// empty folders, an empty file and content with a zero byte.
TEST(FolderDiff, OldToNewAppliedToACopyOfOldGivesNew) {
  ResourceTest::TempRoot root;
  const Tree oldTree = {
      {"config.txt", "kuid <kuid:1:2>\n"}, {"same.txt", "unchanged"},     {"gone.txt", "removed"},
      {"sub/a.pm", std::string(5000, 'a')}, {"sub/old/x.im", "old folder"}, {"keep/", ""},
  };
  const Tree newTree = {
      {"config.txt", "kuid <kuid:1:2>\nname x\n"},
      {"same.txt", "unchanged"},
      {"sub/a.pm", std::string(7000, 'b')},
      {"sub/deep/er/new.tga", std::string("\0\1\2\3", 4)},
      {"empty.txt", ""},
      {"keep/", ""},
      {"emptyfolder/", ""},
  };
  ResourceTest::MakeTree(root / "old", oldTree);
  ResourceTest::MakeTree(root / "new", newTree);
  ResourceTest::MakeTree(root / "target", oldTree);

  MemoryStream diff;
  WriteFolderDiffToStream("", (root / "new").c_str(), "", (root / "old").c_str(), diff.stream);
  diff.Rewind();
  ASSERT_TRUE(ApplyFolderDiffFromStream((root / "target").c_str(), diff.stream));
  EXPECT_EQ(ResourceTest::ReadTree(root / "target"), ResourceTest::ReadTree(root / "new"));
  // Applying must consume the stream exactly to its end.
  EXPECT_EQ(diff.stream.Tell(), diff.stream.GetLength());
}

TEST(FolderDiff, UnchangedFileIsStillWrittenInFull) {
  ResourceTest::TempRoot root;
  ResourceTest::MakeTree(root / "old", {{"a.txt", "same"}});
  ResourceTest::MakeTree(root / "new", {{"a.txt", "same"}});
  MemoryStream diff;
  WriteFolderDiffToStream("", (root / "new").c_str(), "", (root / "old").c_str(), diff.stream);
  // Command 3, the name, two versions, the length, the bytes and the closing 0 make 28 bytes.
  std::vector<uint8_t> expected = {3};
  PutName(expected, "a.txt");
  PutU32(expected, 0);  // file-difference version
  PutU32(expected, 0);  // file record version
  PutU32(expected, 4);
  expected.insert(expected.end(), {'s', 'a', 'm', 'e', 0});
  EXPECT_EQ(diff.Bytes(), expected);
}

TEST(FolderDiff, BadStreamsStopWithoutTouchingAnythingOutside) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // length is what the record claims and present what really follows, so the two can disagree.
  // Command 3 carries one version more than the others.
  auto fileRecord = [](uint8_t command, const std::string& name, uint32_t length, size_t present) {
    std::vector<uint8_t> out = {command};
    PutName(out, name);
    if (command == 3) PutU32(out, 0);
    PutU32(out, 0);
    PutU32(out, length);
    out.insert(out.end(), present, 'x');
    out.push_back(0);
    return out;
  };
  // An empty name joined to the target would mean the target folder itself; keep.txt shows that it
  // survives.
  std::vector<uint8_t> removeEmpty = {2};
  PutName(removeEmpty, "");
  std::vector<uint8_t> version = {3};
  PutName(version, "a.txt");
  PutU32(version, 1);
  const std::vector<Case> cases = {
      {"parent name", fileRecord(1, "../x.txt", 1, 1)},
      {"separator", fileRecord(1, "a\\b", 1, 1)},
      {"drive", fileRecord(1, "c:x", 1, 1)},
      {"dots", fileRecord(4, "..", 0, 0)},
      {"empty name removes nothing", removeEmpty},
      {"unknown command", {9}},
      {"diff version", version},
      {"length beyond the stream", fileRecord(1, "big.txt", 0x7FFFFFFF, 10)},
      {"short stream", fileRecord(1, "short.txt", 20, 10)},
      {"no end", {}},
  };
  for (const auto& c : cases) {
    ResourceTest::TempRoot root;
    // The target lies one level down, so "../x.txt" would land in dir, where the tree read below
    // would show it.
    ResourceTest::MakeTree(root / "dir/target", {{"keep.txt", "k"}});
    MemoryStream stream(c.bytes);
    EXPECT_FALSE(ApplyFolderDiffFromStream((root / "dir/target").c_str(), stream.stream)) << c.what;
    const Tree tree = ResourceTest::ReadTree(root / "dir");
    EXPECT_EQ(tree.count("x.txt"), 0u) << c.what;
    EXPECT_EQ(tree.count("target/keep.txt"), 1u) << c.what;
    EXPECT_EQ(tree.count("target/big.txt"), 0u) << c.what;
  }
}

// The stream creates e.txt with length 0, removes old.txt and then a name that does not exist,
// which is no error.
TEST(FolderDiff, EmptyRecordCreatesAnEmptyFileAndRemovalOfMissingIsFine) {
  ResourceTest::TempRoot root;
  ResourceTest::MakeTree(root / "t", {{"old.txt", "o"}});
  std::vector<uint8_t> bytes = {1};
  PutName(bytes, "e.txt");
  PutU32(bytes, 0);
  PutU32(bytes, 0);
  bytes.push_back(2);
  PutName(bytes, "old.txt");
  bytes.push_back(2);
  PutName(bytes, "missing.txt");
  bytes.push_back(0);
  MemoryStream stream(bytes);
  ASSERT_TRUE(ApplyFolderDiffFromStream((root / "t").c_str(), stream.stream));
  EXPECT_EQ(ResourceTest::ReadTree(root / "t"), (Tree{{"e.txt", ""}}));
}
