#include "platform/PathScan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/FileSystem.h"

namespace {

// Names of page 936 as code-page bytes and as UTF-8 on disk. Two end in 0x5C, the byte of '\'.
const std::string kJi = "\x87\x5C";                     // 嘰
const std::string kJiUtf8 = "\xE5\x98\xB0";
const std::string kCheng = "\x81\x5C\xB3\xB5";          // 乗车
const std::string kChengUtf8 = "\xE4\xB9\x97\xE8\xBD\xA6";
const std::string kBiao = "\xB1\xED";                   // 表
const std::string kBiaoUtf8 = "\xE8\xA1\xA8";

class PathScan : public ::testing::Test {
 protected:
  void TearDown() override { platform::SetCodePage(platform::kCodePageWestern); }
};

TEST_F(PathScan, TheSecondByteOfACharacterIsNeverASeparator) {
  constexpr size_t npos = std::string::npos;
  struct Case {
    uint32_t page;
    std::string text;
    size_t first, last;
    bool endsWithSeparator;
    std::string forward;
  };
  const Case cases[] = {
      // A single-byte page: every '\' separates, 0x87 is a character of its own.
      {1252, "a" + kJi + "\\b", 2, 3, false, "a\x87//b"},
      {1252, kJi, 1, 1, true, "\x87/"},
      {1252, "x/y\\", 1, 3, true, "x/y/"},
      // Page 936: the 0x5C of 嘰 and 乗 belongs to its character.
      {936, "a" + kJi + "\\b", 3, 3, false, "a" + kJi + "/b"},
      {936, kJi, npos, npos, false, kJi},
      {936, "c:\\" + kCheng + "\\" + kJi + "\\" + kBiao, 2, 10, false, "c:/" + kCheng + "/" + kJi + "/" + kBiao},
      {936, kCheng + "/" + kJi + "\\", 4, 7, true, kCheng + "/" + kJi + "/"},
      // A lead byte at the very end, or before a byte that cannot end a character, stands
      // alone: it never hides a '/' from a check for "..".
      {936, "a\\\x87", 1, 1, false, "a/\x87"},
      {936, "\x87/../x", 1, 4, false, "\x87/../x"},
      // Page 949 has no 0x5C second byte: a lead byte before '\' leaves it a separator.
      {949, "\xC7\xD1\\\xB1\xDB/x", 2, 5, false, "\xC7\xD1/\xB1\xDB/x"},
      {949, "\xC7\\x", 1, 1, false, "\xC7/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.page << " " << testing::PrintToString(c.text));
    ASSERT_TRUE(platform::SetCodePage(c.page));
    EXPECT_EQ(platform::FindSeparator(c.text), c.first);
    EXPECT_EQ(platform::FindLastSeparator(c.text), c.last);
    EXPECT_EQ(platform::EndsWithSeparator(c.text), c.endsWithSeparator);
    std::string forward = c.text;
    platform::ForwardSlashes(forward);
    EXPECT_EQ(forward, c.forward);
  }
  // The search goes on from a given character.
  ASSERT_TRUE(platform::SetCodePage(936));
  const std::string path = kJi + "\\" + kCheng + "\\x";
  EXPECT_EQ(platform::FindSeparator(path, 3), 7u);
  EXPECT_EQ(platform::FindCharOf(kCheng + ".\\x", ".\\"), 4u);
  EXPECT_EQ(platform::FindLastCharOf(kJi + ".a" + kJi, ".\\"), 2u);
  EXPECT_EQ(platform::FindCharOf(std::string_view("\x87\0x", 3), std::string_view("\0", 1)), 1u);
}

// Folders named 嘰 and 乗车 beside 表, made, filled, listed and found without regard to case
// through the file functions, with '\' separators between them. On disk they are UTF-8 names.
TEST_F(PathScan, FoldersWhoseNamesEndInTheSeparatorByteHoldTheirFiles) {
  const std::string root = ::testing::TempDir() + "pathscan-" + std::to_string(::getpid());
  std::filesystem::remove_all(root);
  ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
  ASSERT_TRUE(platform::SetCodePage(platform::kCodePageSimplifiedChinese));
  const std::string base = root + "\\";
  for (const std::string& folder : {kJi, kCheng, kBiao}) {
    SCOPED_TRACE(testing::PrintToString(folder));
    ASSERT_TRUE(platform::MakeDirectory((base + folder).c_str()));
    ASSERT_TRUE(platform::MakeDirectory((base + folder + "\\Sub").c_str()));
    const int fd = platform::OpenFile((base + folder + "\\Sub\\Data.TXT").c_str(), O_CREAT | O_RDWR, platform::Share::Exclusive);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, folder.data(), folder.size()), static_cast<ssize_t>(folder.size()));
    platform::CloseFile(fd);
  }
  // The disk holds the characters whole, one folder each.
  for (const std::string& utf8 : {kJiUtf8, kChengUtf8, kBiaoUtf8})
    EXPECT_TRUE(std::filesystem::is_regular_file(root + "/" + utf8 + "/Sub/Data.TXT")) << utf8;
  std::vector<std::string> onDisk;
  for (const auto& entry : std::filesystem::directory_iterator(root)) onDisk.push_back(entry.path().filename());
  EXPECT_EQ(onDisk.size(), 3u);

  std::vector<platform::DirEntry> entries;
  ASSERT_TRUE(platform::ListDirectory(root.c_str(), entries));
  std::vector<std::string> listed;
  for (const auto& e : entries) {
    listed.push_back(e.name);
    EXPECT_TRUE(e.info.attrib & platform::kAttribDirectory);
  }
  // Sorted by bytes: 0x81 (乗车), 0x87 (嘰), 0xB1 (表).
  EXPECT_EQ(listed, (std::vector<std::string>{kCheng, kJi, kBiao}));

  for (const std::string& folder : {kJi, kCheng, kBiao}) {
    SCOPED_TRACE(testing::PrintToString(folder));
    const std::string name = base + folder + "\\sub\\data.txt";
    platform::FileInfo info;
    ASSERT_TRUE(platform::GetFileInfo(name.c_str(), info));
    EXPECT_EQ(info.size, folder.size());
    ASSERT_TRUE(platform::ListDirectory((base + folder + "\\SUB").c_str(), entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "Data.TXT");
    // A temporary file lands beside the file it stands for, and a rename keeps the folder.
    std::string tempName;
    const int fd = platform::CreateTempFileBeside(name.c_str(), tempName);
    ASSERT_GE(fd, 0);
    platform::CloseFile(fd);
    EXPECT_EQ(tempName.substr(0, tempName.rfind('/')), root + "/" + folder + "/sub");
    ASSERT_TRUE(platform::ReplaceFile(tempName.c_str(), name.c_str()));
    ASSERT_TRUE(platform::GetFileInfo(name.c_str(), info));
    EXPECT_EQ(info.size, 0u);
    ASSERT_TRUE(platform::RenameFile(name.c_str(), (base + folder + "\\SUB\\Moved.txt").c_str()));
    ASSERT_TRUE(platform::DeleteFile((base + folder + "\\sub\\moved.TXT").c_str()));
  }
  platform::SetCodePage(platform::kCodePageWestern);
  std::filesystem::remove_all(root);
}

}  // namespace
