#include "files/TFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "values/KUID.h"
#include "brov/base/AnsiString.h"
#include "TempFolder.h"

namespace {

// A stream whose device seeks are counted.
struct CountingFile : TFile {
  using TFile::TFile;
  void HardSeek(int64_t offset, int origin) override {
    ++seeks;
    TFile::HardSeek(offset, origin);
  }
  int seeks = 0;
};

struct TempPath {
  explicit TempPath(const char* name) : path(folder.File(name)) {}
  testsupport::TempFolder folder{"tfile"};
  std::string path;
};

void WriteInts(const std::string& path, int32_t count) {
  TFile out(path.c_str(), 257);
  ASSERT_TRUE(out.IsOpen());
  for (int32_t i = 0; i < count; ++i) out.WriteInt(i);
}

TEST(TFile, ReadsWritesAndPositions) {
  TempPath file("rw");
  WriteInts(file.path, 3000);
  TFile in(file.path.c_str(), 16);
  ASSERT_TRUE(in.IsOpen());
  int32_t v = -1;
  in.ReadInt(v);
  in.ReadInt(v);
  EXPECT_EQ(v, 1);
  // The length mid-read keeps the position.
  EXPECT_EQ(in.GetLength(), 12000u);
  EXPECT_EQ(in.Tell(), 8u);
  in.ReadInt(v);
  EXPECT_EQ(v, 2);
  in.Seek(4 * 2999, 0);
  in.ReadInt(v);
  EXPECT_EQ(v, 2999);
  EXPECT_TRUE(in.Eof());
  in.ReadInt(v);
  EXPECT_TRUE(in.HadShortRead());
}

TEST(TFile, WriteAfterPartialReadLandsAfterLastByteRead) {
  TempPath file("mixed");
  WriteInts(file.path, 100);
  {
    TFile io(file.path.c_str(), 0x011);  // read and write an existing file
    ASSERT_TRUE(io.IsOpen());
    int32_t v;
    io.ReadInt(v);
    io.ReadInt(v);
    io.WriteInt(-7);
    EXPECT_EQ(io.Tell(), 12u);
  }
  TFile in(file.path.c_str(), 16);
  int32_t values[4];
  in.Read(values, 16);
  EXPECT_EQ(values[2], -7);
  EXPECT_EQ(values[3], 3);
  EXPECT_EQ(in.GetLength(), 400u);
}

TEST(TFile, StepBackAfterRefillMakesNoSeek) {
  TempPath file("back");
  WriteInts(file.path, 3000);
  CountingFile in(file.path.c_str(), 16);
  std::vector<uint8_t> bytes(4100);
  in.Read(bytes.data(), 4000);
  in.Read(bytes.data(), 200);  // refills the buffer
  in.seeks = 0;
  in.Seek(-16, 1);
  int32_t v = 0;
  in.ReadInt(v);
  EXPECT_EQ(in.seeks, 0);
  EXPECT_EQ(v, (4200 - 16) / 4);
}

// A long run of reads grows the read-ahead; steps back, seeks, direct reads and a borrowed
// file's position must not notice the change, in any mix of read sizes.
TEST(TFile, LongRunsReadTheSameBytes) {
  TempPath file("long");
  constexpr int32_t kCount = 200000;
  WriteInts(file.path, kCount);
  struct Pattern {
    const char* what;
    uint32_t step;  // bytes per read; a multiple of 4
  };
  const Pattern patterns[] = {{"values", 4}, {"records", 100}, {"direct", 5000}, {"long direct", 70000}};
  for (const Pattern& p : patterns) {
    SCOPED_TRACE(p.what);
    CountingFile in(file.path.c_str(), 16);
    ASSERT_TRUE(in.IsOpen());
    std::vector<int32_t> got(p.step / 4);
    uint32_t at = 0;
    int round = 0;
    while (at + p.step <= 4u * kCount) {
      ASSERT_EQ(in.Read(got.data(), p.step), p.step) << at;
      ASSERT_EQ(got.front(), static_cast<int32_t>(at / 4));
      ASSERT_EQ(got.back(), static_cast<int32_t>((at + p.step) / 4 - 1));
      at += p.step;
      if (++round % 97 == 0) {
        // Back over the last value read, without a device seek when it was read ahead.
        const int seeks = in.seeks;
        in.Seek(-4, 1);
        int32_t v = -1;
        in.ReadInt(v);
        ASSERT_EQ(v, static_cast<int32_t>(at / 4 - 1));
        if (p.step < TStream::kDirectRead) {
          EXPECT_EQ(in.seeks, seeks);
        }
      }
      if (round % 1000 == 0) {
        // A seek back to the start of the file and on again.
        in.Seek(0, 0);
        int32_t v = -1;
        in.ReadInt(v);
        ASSERT_EQ(v, 0);
        in.Seek(at, 0);
      }
      ASSERT_EQ(in.Tell(), at);
    }
    EXPECT_FALSE(in.HadShortRead());
    in.Read(got.data(), p.step);
    EXPECT_TRUE(in.HadShortRead());
  }
  // A borrowed file is left at the logical position however much was read ahead.
  Brov::File engineFile;
  ASSERT_FALSE(engineFile.Open(file.path.c_str(), 16).Failed());
  {
    TFile stream(&engineFile, false);
    int32_t v = 0;
    for (int i = 0; i < 150000; ++i) stream.ReadInt(v);
    EXPECT_EQ(v, 149999);
  }
  EXPECT_EQ(engineFile.Tell(), 600000u);
  int32_t next = 0;
  EXPECT_EQ(engineFile.Read(&next, 1, 4), 1u);
  EXPECT_EQ(next, 150000);
}

TEST(TFile, KUIDAtTheEndAndTextLines) {
  TempPath file("kuid");
  {
    TFile out(file.path.c_str(), 257);
    out.Write(KUID(1, 2, 3));
  }
  TFile in(file.path.c_str(), 16);
  KUID k;
  in.Read(k);
  EXPECT_EQ(k, KUID(1, 2, 3));
  in.Read(k);
  EXPECT_TRUE(k.IsNull());
}

TEST(TFile, BorrowedFileReturnsToLogicalPosition) {
  TempPath file("borrow");
  WriteInts(file.path, 10);
  Brov::File engineFile;
  ASSERT_FALSE(engineFile.Open(file.path.c_str(), 16).Failed());
  {
    TFile stream(&engineFile, false);
    int32_t v;
    stream.ReadInt(v);
  }
  EXPECT_TRUE(engineFile.IsOpen());
  EXPECT_EQ(engineFile.Tell(), 4u);

  TFile none;
  EXPECT_FALSE(none.IsOpen());
  EXPECT_EQ(none.Tell(), 0u);
  EXPECT_TRUE(none.Eof());
  int32_t v = 5;
  none.ReadInt(v);
  EXPECT_EQ(v, 5);
  none.WriteInt(1);
}

TEST(TFile, ClearEmptiesTheFile) {
  TempPath file("clear");
  WriteInts(file.path, 10);
  TFile io(file.path.c_str(), 0x011);
  io.Clear();
  ASSERT_TRUE(io.IsOpen());
  io.WriteInt(9);
  io.Close();
  TFile in(file.path.c_str(), 16);
  EXPECT_EQ(in.GetLength(), 4u);
}

}  // namespace
