/*
 * Drives Brov::File against real files and checks both what the calls answer and what bytes end up
 * on disk. The fixture gives a test its own empty folder, and its helpers write through a File and
 * read back through a plain stream, so the two views can be compared. Compressed files take a path
 * of their own: data goes out plain, becomes blocks behind a CFIL header when the file closes, and
 * is unpacked again on reading. Fault hooks and substitution names are shared by the whole
 * process, so they have to be undone before the next test runs.
 */
#include "brov/base/files/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "brov/base/Exception.h"
#include "brov/base/files/FilePath.h"
#include "brov/base/files/FileSubst.h"
#include "brov/base/PString.h"
#include "FileSizeLimit.h"

using Brov::File;

namespace {

// The same seed gives the same bytes on each run, so a failure can be repeated. Random bytes do
// not pack, which the layout test relies on to get blocks stored as they are.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep test processes running side by side apart. A folder
    // left by an earlier process with the same id is removed first, because mkdir fails on one
    // that exists.
    dir = ::testing::TempDir() + "file-" + std::to_string(::getpid()) + "-" +
          ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    std::filesystem::remove_all(dir);
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  }
  void TearDown() override {
    // The hooks are static and would stay set for later tests. Clearing them here, not in the
    // tests, also covers a test that an ASSERT ends early.
    File::SetConversionFaultHook(nullptr);
    File::SetFaultHook(nullptr);
    std::filesystem::remove_all(dir);
  }
  std::string P(const std::string& name) const { return dir + name; }
  void Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(P(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void Put(const std::string& name, const std::string& text) { Put(name, std::vector<uint8_t>(text.begin(), text.end())); }
  std::vector<uint8_t> Get(const std::string& name) {
    std::ifstream in(P(name), std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Writes data through a compressing file object and answers the bytes on disk.
  std::vector<uint8_t> WriteCompressed(const std::string& name, const std::vector<uint8_t>& data) {
    File f;
    EXPECT_FALSE(f.Open(P(name).c_str(), 0x102).Failed());
    if (!data.empty()) {
      // Read and Write take the number of items first and the item size second, the reverse of
      // fread, and answer whole items. One item as long as the data therefore gives 1, or 0 if any
      // byte is missing.
      EXPECT_EQ(f.Write(data.data(), 1, static_cast<uint32_t>(data.size())), 1u);
    }
    // The compressed form appears on disk only when the file closes, so Get has to come after
    // this.
    f.Close();
    return Get(name);
  }
  std::vector<uint8_t> ReadAll(const std::string& name, uint32_t mode = File::kModeRead) {
    File f;
    EXPECT_FALSE(f.Open(P(name).c_str(), mode).Failed());
    // For a file with a current compressed header, Size is the unpacked length, so the buffer
    // holds the whole content in either form. Mode 0x20 gives the packed bytes instead.
    std::vector<uint8_t> out(f.Size());
    if (!out.empty()) {
      EXPECT_EQ(f.Read(out.data(), 1, static_cast<uint32_t>(out.size())), 1u);
    }
    return out;
  }
  std::string dir;
};

// Only FileEx is turned into text; another exception type passes through and fails the test. The
// fixed text for no exception lets a table row expect a quiet call in the same way as a failing
// one.
std::string Reason(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const Brov::FileEx& e) {
    return e.GetReason();
  }
  return "(no exception)";
}

// A block starts with a 16-bit length, low byte first. The top bit marks bytes stored as they are
// and the other 15 bits count them: 0xC000 is 0x8000 plus 16384. Nothing checks the range, so the
// caller must know that two bytes exist at this place.
uint16_t Header(const std::vector<uint8_t>& bytes, size_t at) { return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8)); }

}  // namespace

TEST_F(FileTest, ResultTable) {
  const char* names[] = {"RES_UNKNOWN", "RES_FILENOTFOUND", "RES_ALREADYOPEN", "RES_MODENOTSUPPORTED",
                         "RES_CANTWRITECOMPRESSED", "RES_NOTCOMPRESSED", "RES_SUBSTNOTFOUND",
                         "RES_FILEALREADYEXISTS", "RES_READONLY"};
  for (int i = 0; i < 9; ++i) EXPECT_STREQ(Brov::kFileResults[i].name, names[i]);
  EXPECT_STREQ(Brov::kFileResults[5].text, "Can't open non-compressed as read compressed file");
  // An entry without a name ends the table right after the nine results, so a loop over it needs
  // no count.
  EXPECT_EQ(Brov::kFileResults[9].name, nullptr);
}

TEST_F(FileTest, OpenModesAndResults) {
  Put("plain.txt", std::string("0123456789"));
  WriteCompressed("packed.bin", std::vector<uint8_t>(100, 'z'));
  struct Case {
    const char* name;
    uint32_t mode;
    uint32_t result;
  } cases[] = {
      {"plain.txt", 0x30, File::RES_NOTCOMPRESSED},
      {"packed.bin", 0x11, File::RES_CANTWRITECOMPRESSED},
      {"plain.txt", 0x301, File::RES_FILEALREADYEXISTS},
      {"plain.txt", 0x1000, File::RES_MODENOTSUPPORTED},
      {"missing.txt", 0x10, File::RES_FILENOTFOUND},
      {"no/such/dir/x.txt", 0x301, File::RES_FILENOTFOUND},
      {"plain.txt", 0x10, File::RES_OK},
      {"packed.bin", 0x30, File::RES_OK},
  };
  // A new File per row keeps one result from affecting the next. An Open that fails must leave the
  // object closed, so IsOpen has to agree with the result code in every row.
  for (const auto& c : cases) {
    File f;
    File::Result r = f.Open(P(c.name).c_str(), c.mode);
    EXPECT_EQ(r.Code(), c.result) << c.name << " mode " << std::hex << c.mode;
    EXPECT_EQ(f.IsOpen(), c.result == 0);
  }
  File f;
  ASSERT_FALSE(f.Open(P("plain.txt").c_str(), 0x10).Failed());
  // A second Open on an open object is refused before it disturbs the file already held. Closing
  // twice is harmless and answers 0 both times.
  EXPECT_EQ(f.Open(P("plain.txt").c_str(), 0x10).Code(), File::RES_ALREADYOPEN);
  EXPECT_TRUE(f.IsOpen());
  EXPECT_EQ(f.Close(), 0);
  EXPECT_EQ(f.Close(), 0);
}

// Appending opens at the end, also for a write that is compressed when the file closes.
TEST_F(FileTest, AppendModesOpenAtTheEnd) {
  for (uint32_t mode : {0x201u, 0x202u}) {
    SCOPED_TRACE(mode);
    Put("a.txt", std::string("abc"));
    File f;
    ASSERT_FALSE(f.Open(P("a.txt").c_str(), mode).Failed());
    EXPECT_EQ(f.Tell(), 3u);
    EXPECT_EQ(f.Write("def", 3, 1), 3u);
    f.Close();
    EXPECT_EQ(ReadAll("a.txt"), std::vector<uint8_t>({'a', 'b', 'c', 'd', 'e', 'f'}));
    // The first byte tells the forms apart: C begins the CFIL mark, while a is the old text
    // itself. ReadAll above gives the same six characters for both.
    EXPECT_EQ(Get("a.txt")[0], mode == 0x202u ? 'C' : 'a');
  }
}

// A file turned into the compressed form keeps the permissions it had: those it was created
// with under the user's mask, or those given to it since.
TEST_F(FileTest, ConvertedFileKeepsItsMode) {
  struct Mask {
    // The mask decides the mode of a new file: 0666 without 022 is the 0644 expected below,
    // whatever the user's own setting. It belongs to the process, so the destructor puts it back
    // even when an ASSERT leaves the test.
    mode_t saved = ::umask(022);
    ~Mask() { ::umask(saved); }
  } mask;
  // The letter before the process id makes the name at least two characters long. Open takes a
  // one-letter prefix as a plain path and would not look the name up.
  const Brov::PString name(("m" + std::to_string(::getpid())).c_str());
  File::Subst(name, dir.c_str(), true);
  const std::string prefix = std::string(name.Text()) + ":";
  const struct {
    std::string path, disk;
    mode_t before;  // 0: made by the write
    mode_t after;
  } rows[] = {
      {P("new.bin"), "new.bin", 0, 0644},
      {P("old.bin"), "old.bin", 0640, 0640},
      {prefix + "named.bin", "named.bin", 0604, 0604},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.disk);
    // The modes 0640 and 0604 differ from what the mask would give a new file, so a conversion
    // that made its result afresh without copying the mode would show up here.
    if (row.before) {
      Put(row.disk, std::string("x"));
      ASSERT_EQ(::chmod(P(row.disk).c_str(), row.before), 0);
    }
    File f;
    ASSERT_FALSE(f.Open(row.path.c_str(), 0x102).Failed());
    f.Write("abcabcabc", 9, 1);
    f.Close();
    struct stat st;
    ASSERT_EQ(::stat(P(row.disk).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, row.after);
    EXPECT_EQ(Get(row.disk)[0], 'C');
  }
  File::Subst(name, nullptr, false);
}

TEST_F(FileTest, CompressionDetection) {
  std::vector<uint8_t> data(40000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>("abcabd"[i % 6]);
  const auto raw = WriteCompressed("c.bin", data);
  ASSERT_EQ(std::string(raw.begin(), raw.begin() + 4), "CFIL");
  // Mode 0x10 unpacks when it finds the CFIL mark, and 0x20 hands out the stored bytes, mark
  // included. The 40000 bytes take three blocks, so unpacking has to go on past the first.
  EXPECT_EQ(ReadAll("c.bin", 0x10), data);
  EXPECT_EQ(ReadAll("c.bin", 0x20), raw);
  // Shorter than the header: every byte is data.
  Put("short.txt", std::string("CFIL1234"));
  EXPECT_EQ(ReadAll("short.txt"), std::vector<uint8_t>({'C', 'F', 'I', 'L', '1', '2', '3', '4'}));
  // An old header without a size reports the raw length.
  std::vector<uint8_t> old = {'C', 'F', 'I', 'L', 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0x03, 0x80, 'a', 'b', 'c'};
  Put("old.bin", old);
  File f;
  ASSERT_FALSE(f.Open(P("old.bin").c_str(), 0x10).Failed());
  // These 17 bytes are a 12-byte header, the block length 0x8003 and three data bytes. The fifth
  // byte is 0 where the writer puts 1. Size answers 17 although only three bytes of data would
  // come out, so it is no measure of the content here.
  EXPECT_EQ(f.Size(), old.size());
}

TEST_F(FileTest, CompressedFileLayout) {
  auto empty = WriteCompressed("empty.bin", {});
  // No data means no block at all. The last four header bytes hold the unpacked size, low byte
  // first, here 0.
  EXPECT_EQ(empty, std::vector<uint8_t>({'C', 'F', 'I', 'L', 0x01, 0x01, 0, 0, 0, 0, 0, 0}));

  auto random = RandomBytes(16385, 3);
  auto r = WriteCompressed("random.bin", random);
  // One byte more than a block forces a second one: 12 for the header, 2 + 16384 for the full
  // block and 2 + 1 for the rest, 16401 in all. Neither block shrinks, so both lengths carry the
  // stored bit.
  ASSERT_EQ(r.size(), 12u + 2 + 16384 + 2 + 1);
  EXPECT_EQ(Header(r, 12), 0xC000);
  EXPECT_EQ(Header(r, 12 + 2 + 16384), 0x8001);
  EXPECT_EQ(ReadAll("random.bin"), random);

  auto same = WriteCompressed("same.bin", std::vector<uint8_t>(20000, 'q'));
  uint16_t first = Header(same, 12);
  ASSERT_EQ(first & 0x8000, 0);
  // The second length follows the 12-byte header, the first length and the first block's coded
  // bytes, so it sits at 14 + first and its data at 16 + first.
  uint16_t second = Header(same, 14 + first);
  ASSERT_EQ(second & 0x8000, 0);
  EXPECT_EQ(same.size(), 12u + 2 + first + 2 + second);
  std::vector<uint8_t> decoded(File::kBlockSize);
  // The second block is decoded without the first, so blocks do not depend on each other. It holds
  // 20000 - 16384 = 3616 bytes.
  EXPECT_EQ(File::DecompressBlock(decoded.data(), same.data() + 16 + first, second), 3616);
  EXPECT_EQ(ReadAll("same.bin"), std::vector<uint8_t>(20000, 'q'));
}

TEST_F(FileTest, ReadCountsWholeItemsAndCrossesRefills) {
  Put("ten.bin", std::string("0123456789"));
  File f;
  ASSERT_FALSE(f.Open(P("ten.bin").c_str(), 0x10).Failed());
  uint8_t buf[12];
  // Three items of four bytes are asked for and ten bytes exist. Two items are whole, but the last
  // two bytes are consumed as well, so the position is 10 and not 8.
  EXPECT_EQ(f.Read(buf, 3, 4), 2u);
  EXPECT_EQ(f.Tell(), 10u);
  EXPECT_TRUE(f.Eof());
  // An offset from the end counts backwards: 10 - 2 gives 8. An unknown origin answers kSeekError
  // instead of throwing, and an item size of 0 reads nothing.
  EXPECT_EQ(f.Seek(2, Brov::FileSeekEnd), 8u);
  EXPECT_EQ(f.Seek(0, static_cast<Brov::FileSeek>(7)), File::kSeekError);
  EXPECT_EQ(f.Read(buf, 1, 0), 0u);
  f.Close();

  auto data = RandomBytes(70000, 9);
  Put("big.bin", data);
  ASSERT_FALSE(f.Open(P("big.bin").c_str(), 0x10).Failed());
  std::vector<uint8_t> got;
  // The steps lie just below, at and just above 16384, to catch mistakes where the buffer is
  // filled again. The first five take 49259 bytes, so the last one asks for 40000 and gets the
  // remaining 20741.
  for (uint32_t step : {100u, 16383u, 16384u, 16385u, 7u, 40000u}) {
    std::vector<uint8_t> part(step);
    uint32_t n = f.Read(part.data(), step, 1);
    got.insert(got.end(), part.begin(), part.begin() + n);
  }
  EXPECT_EQ(got, data);
}

TEST_F(FileTest, SeeksInCompressedFilesLandOnTheRightBytes) {
  std::vector<uint8_t> data(60000);
  std::mt19937 rng(5);
  // Stretches of 5000 bytes alternate between a repeating pattern and random data. Blocks can then
  // pack to different lengths, and a seek cannot work out a place on disk from the offset alone.
  for (size_t i = 0; i < data.size(); ++i) data[i] = (i / 5000) % 2 ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(i % 13);
  WriteCompressed("seek.bin", data);
  File f;
  ASSERT_FALSE(f.Open(P("seek.bin").c_str(), 0x10).Failed());
  ASSERT_EQ(f.Size(), data.size());
  for (int i = 0; i < 200; ++i) {
    // Leaving 64 bytes at the end means a read is never short, so the count of 1 can be asserted.
    uint32_t at = rng() % (data.size() - 64);
    ASSERT_EQ(f.Seek(static_cast<long>(at), Brov::FileSeekBegin), at);
    uint8_t buf[64];
    ASSERT_EQ(f.Read(buf, 1, 64), 1u);
    ASSERT_EQ(std::memcmp(buf, data.data() + at, 64), 0) << "at " << at;
  }
}

TEST_F(FileTest, AnySeekOrderInACompressedFileGivesThePlainBytes) {
  // Three full blocks and a short last one.
  std::vector<uint8_t> data(60000);
  // The pattern repeats every 251 bytes, which does not divide the block size: 16384 leaves 69.
  // The same offset in the next block therefore holds another value, and landing in the wrong
  // block is noticed.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>((i * 7) % 251);
  WriteCompressed("order.bin", data);
  const long size = static_cast<long>(data.size());
  struct Step {
    long offset;
    Brov::FileSeek origin;
    uint32_t read;  // bytes read after the seek (fewer near the end)
  };
  // The steps of a sequence share one File, so each starts from the buffer and position the last
  // one left. They cover going back after the end was reached, seeking beyond it, stepping back a
  // block, the exact start of the last block at 49152 and the last byte.
  const std::vector<std::vector<Step>> sequences = {
      {{0, Brov::FileSeekEnd, 10}, {10, Brov::FileSeekEnd, 10}},
      {{0, Brov::FileSeekBegin, 60000}, {100, Brov::FileSeekEnd, 100}},
      {{size + 100, Brov::FileSeekBegin, 1}, {50000, Brov::FileSeekBegin, 64}},
      {{size + 5, Brov::FileSeekBegin, 0}, {-5000, Brov::FileSeekCurrent, 64}, {3, Brov::FileSeekBegin, 64}},
      {{59990, Brov::FileSeekBegin, 10}, {0, Brov::FileSeekBegin, 16385}},
      {{20000, Brov::FileSeekBegin, 8}, {10000, Brov::FileSeekBegin, 8}, {59999, Brov::FileSeekBegin, 8}},
      {{0, Brov::FileSeekEnd, 0}, {49152, Brov::FileSeekBegin, 20}, {1, Brov::FileSeekEnd, 1}},
  };
  for (size_t s = 0; s < sequences.size(); ++s) {
    File f;
    ASSERT_FALSE(f.Open(P("order.bin").c_str(), 0x10).Failed());
    for (const Step& step : sequences[s]) {
      // The position comes from Seek's answer, because the test leaves open whether a seek past
      // the end is cut to the size. A step relative to that place works either way.
      const uint32_t at = f.Seek(step.offset, step.origin);
      SCOPED_TRACE("sequence " + std::to_string(s) + " at " + std::to_string(at));
      std::vector<uint8_t> got(step.read);
      uint32_t n = 0;
      ASSERT_NO_THROW(n = f.Read(got.data(), step.read, 1));
      // Reading eight bytes at 59999 gives the single byte left. At or past the end the answer is
      // 0, and testing that first keeps the subtraction from wrapping around.
      const size_t expected = at >= data.size() ? 0 : std::min<size_t>(step.read, data.size() - at);
      ASSERT_EQ(n, expected);
      // With nothing read, the position may lie beyond the data, and forming an iterator there
      // would be undefined. The start is used instead, with an empty range to compare.
      EXPECT_TRUE(std::equal(got.begin(), got.begin() + n, data.begin() + (n ? at : 0)));
    }
  }
}

TEST_F(FileTest, FailuresThrowWithTheirReasons) {
  File closed;
  uint8_t b[4];
  EXPECT_EQ(Reason([&] { closed.Read(b, 1, 1); }), "Read() File is not open");
  EXPECT_EQ(Reason([&] { closed.Write(b, 1, 1); }), "Write() File not open");
  Put("x.txt", std::string("abc"));
  File w;
  ASSERT_FALSE(w.Open(P("x.txt").c_str(), 0x20).Failed());
  EXPECT_EQ(Reason([&] { w.Write(b, 1, 1); }), "Write() File not open for writing");
  w.Close();
  ASSERT_FALSE(w.Open(P("y.bin").c_str(), 0x102).Failed());
  // Data for a compressed file is packed at closing, so until then the object takes bytes in order
  // and refuses both seeking and reading.
  EXPECT_EQ(Reason([&] { w.Seek(0, Brov::FileSeekBegin); }), "Seek() Can't seek writing compressed file");
  EXPECT_EQ(Reason([&] { w.Read(b, 1, 1); }), "Read() File not open for reading");
  w.Close();
}

TEST_F(FileTest, DamagedCompressedBlocksAreRefused) {
  const uint8_t head[] = {'C', 'F', 'I', 'L', 0x01, 0x01, 0, 0, 0x00, 0x40, 0, 0};  // size 16384
  auto make = [&](const std::vector<uint8_t>& blocks) {
    std::vector<uint8_t> v(head, head + sizeof head);
    v.insert(v.end(), blocks.begin(), blocks.end());
    Put("bad.bin", v);
  };
  auto readReason = [&] {
    return Reason([&] {
      File f;
      // The header is valid in every case, so Open succeeds and the damage shows only when a block
      // is fetched.
      ASSERT_FALSE(f.Open(P("bad.bin").c_str(), 0x10).Failed());
      std::vector<uint8_t> out(16384);
      f.Read(out.data(), 1, 16384);
    });
  };
  make({0x01});
  EXPECT_EQ(readReason(), "ReadNext() Failed to read block size");
  make({0xFF, 0xFF});  // stored length 32767
  EXPECT_EQ(readReason(), "ReadNext() Failed to read uncompressed block");
  make({0x10, 0x80, 'a'});  // stored block cut short
  EXPECT_EQ(readReason(), "ReadNext() Failed to read uncompressed block");
  make({0x00, 0x40});  // coded length 16384
  EXPECT_EQ(readReason(), "ReadNext() Failed to read compressed block");
  // The length says ten and ten bytes follow, so nothing is missing: the refusal has to come from
  // the content. The next case is the opposite, with a length of 32 and one byte present.
  make({0x0A, 0x00, 0xFE, 0xFE, 0x01, 0xFF, 'x', 0xFE, 'x', 0x00, 0x01, 0xFE});  // looping pairs
  EXPECT_EQ(readReason(), "ReadNext() Failed to read compressed block");
  make({0x20, 0x00, 0xFE});  // coded block cut short
  EXPECT_EQ(readReason(), "ReadNext() Failed to read compressed block");

  // A block of no bytes fails alike for reading on and for a seek past it.
  auto seekReason = [&] {
    return Reason([&] {
      File f;
      ASSERT_FALSE(f.Open(P("bad.bin").c_str(), 0x10).Failed());
      // Seek and Read share one Reason call, so the test does not depend on which of them meets
      // the bad block first.
      f.Seek(100, Brov::FileSeekBegin);
      uint8_t out[16];
      f.Read(out, 1, sizeof out);
    });
  };
  // A good block of one byte follows the empty one. A reader that skipped empty blocks would carry
  // on with it, so this shows that the empty block itself is refused.
  make({0x00, 0x80, 0x01, 0x80, 'a'});  // stored length 0
  EXPECT_EQ(readReason(), "ReadNext() Failed to read uncompressed block");
  EXPECT_EQ(seekReason(), "ReadNext() Failed to read uncompressed block");
  make({0x00, 0x00, 0x01, 0x80, 'a'});  // coded length 0
  EXPECT_EQ(readReason(), "ReadNext() Failed to read compressed block");
  EXPECT_EQ(seekReason(), "ReadNext() Failed to read compressed block");
}

TEST_F(FileTest, FailedConversionKeepsThePlainFile) {
  static int writes;
  writes = 0;
  // The hook lets the first step pass and fails the second, so the conversion breaks off when it
  // has already begun. The counter is static so that the lambda can use it without a capture.
  File::SetConversionFaultHook([] { return ++writes == 2; });
  std::vector<uint8_t> data(5000, 'k');
  auto onDisk = WriteCompressed("keep.bin", data);
  // The failed conversion throws nothing at closing; the plain bytes simply stay. The folder
  // listing then shows that no half-made file is left beside them.
  EXPECT_EQ(onDisk, data);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>({"keep.bin"}));
}

TEST_F(FileTest, ReadLineAndEncodings) {
  Put("lines.txt", std::string("abcdef\nxy\r\nlast"));
  File f;
  ASSERT_FALSE(f.Open(P("lines.txt").c_str(), 0x10).Failed());
  char buf[64];
  // Room for one character holds just the terminator, so nothing is read and the position stays.
  // The answer 0 also means the end of the file, so a caller cannot tell the two apart by it.
  EXPECT_EQ(f.ReadLine(buf, 1), 0u);
  EXPECT_EQ(f.Tell(), 0u);
  // A line too long for the buffer is cut and its remainder thrown away. The position goes to 7,
  // after the line break, so the next call starts with xy and not with the rest of abcdef.
  EXPECT_EQ(f.ReadLine(buf, 5), 3u);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(f.Tell(), 7u);
  EXPECT_EQ(f.ReadLine(buf, sizeof buf), 4u);
  EXPECT_STREQ(buf, "xy\r\n");
  EXPECT_EQ(f.ReadLine(buf, sizeof buf), 4u);
  EXPECT_STREQ(buf, "last");
  EXPECT_EQ(f.ReadLine(buf, sizeof buf), 0u);
  f.Close();

  // UTF-16 with its mark: lines arrive in the code page.
  ASSERT_FALSE(f.Open(P("wide.txt").c_str(), 0x101).Failed());
  EXPECT_TRUE(f.Write(static_cast<unsigned char>(0xFF)));
  EXPECT_TRUE(f.Write(static_cast<unsigned char>(0xFE)));
  // Ten characters become 20 bytes. The literal is split because the e would otherwise be taken as
  // another hex digit of the escape before it.
  EXPECT_EQ(f.WriteString("Gr\xFC\xDF" "e\nzwei", 2), 20u);
  f.Close();
  auto raw = Get("wide.txt");
  EXPECT_EQ(raw[2], 'G');
  EXPECT_EQ(raw[3], 0);
  ASSERT_FALSE(f.Open(P("wide.txt").c_str(), 0x10).Failed());
  f.DetectEncoding();
  EXPECT_EQ(f.GetEncoding(), 2);
  // The count is in characters of the code page, not in bytes read, and the mark does not appear
  // in the line: DetectEncoding has moved past it.
  EXPECT_EQ(f.ReadLine(buf, sizeof buf), 6u);
  EXPECT_STREQ(buf, "Gr\xFC\xDF" "e\n");
  EXPECT_EQ(f.ReadLine(buf, sizeof buf), 4u);
  EXPECT_STREQ(buf, "zwei");
  f.Close();

  ASSERT_FALSE(f.Open(P("lines.txt").c_str(), 0x10).Failed());
  f.DetectEncoding();
  EXPECT_EQ(f.GetEncoding(), 1);
  // Without a mark, the bytes looked at belong to the text, so the position must return to 0 or
  // the first line would lose its start.
  EXPECT_EQ(f.Tell(), 0u);
}

TEST_F(FileTest, WritingGrowsAndSeeks) {
  File f;
  ASSERT_FALSE(f.Open(P("w.bin").c_str(), 0x111).Failed());
  auto data = RandomBytes(40000, 1);
  EXPECT_EQ(f.Write(data.data(), 4, 10000), 4u);
  EXPECT_EQ(f.Size(), 40000u);
  EXPECT_TRUE(f.Write(0x04030201u));
  EXPECT_TRUE(f.Write(1.5f));
  // Size includes bytes still waiting in the buffer: the integer and the float add four each
  // before anything is flushed.
  EXPECT_EQ(f.Size(), 40008u);
  EXPECT_TRUE(f.Flush());
  EXPECT_TRUE(f.Flush());  // nothing buffered: still synced
  f.Close();
  // Flush on a closed file answers false, whereas Read and Write throw.
  EXPECT_FALSE(f.Flush());
  auto disk = Get("w.bin");
  ASSERT_EQ(disk.size(), 40008u);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), disk.begin()));
  EXPECT_EQ(disk[40000], 1);
  EXPECT_EQ(disk[40003], 4);
  // Append mode starts at the end.
  ASSERT_FALSE(f.Open(P("w.bin").c_str(), 0x211).Failed());
  EXPECT_EQ(f.Tell(), 40008u);
}

TEST_F(FileTest, AWriteThatDoesNotLandWholeFails) {
  // The limit cuts the first write of each case short; the one after it fails outright.
  const struct {
    const char* label;
    size_t bytes;                        // written in one call
    std::function<void(File&)> finish;   // what makes the buffered bytes go out
    const char* reason;
  } rows[] = {
      {"buffered, flushed", 3000, [](File& f) { f.Flush(); }, "WriteBuffer(void) Writing failed"},
      {"buffered, closed", 3000, [](File& f) { f.Close(); }, "WriteBuffer(void) Writing failed"},
      {"buffered, seek", 3000, [](File& f) { f.Seek(0, Brov::FileSeekBegin); }, "WriteBuffer(void) Writing failed"},
      {"straight to the handle", 40000, [](File&) {}, "WriteBuffer() Write failed"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    const std::vector<uint8_t> data = RandomBytes(row.bytes, 9);
    File f;
    ASSERT_FALSE(f.Open(P("cut.bin").c_str(), File::kModeWrite).Failed());
    std::string reason;
    {
      // The limit ends with this block, before the file is closed again and measured. Write has to
      // be inside Reason too: 3000 bytes stay in the buffer and fail in finish, while 40000 go
      // straight out and fail in Write itself.
      fixtures::FileSizeLimit limit(1000);
      ASSERT_TRUE(limit.Active());
      reason = Reason([&] {
        f.Write(data.data(), 1, static_cast<uint32_t>(data.size()));
        row.finish(f);
      });
    }
    EXPECT_EQ(reason, row.reason);
    // The failure is reported once: nothing is left over to fail again on closing.
    EXPECT_EQ(Reason([&] { f.Close(); }), "(no exception)");
    // What fitted under the limit remains on disk; a failed write does not take it back.
    EXPECT_EQ(Get("cut.bin").size(), 1000u);
  }
}

// A written file whose close fails is reported, directly and through a folder binding; a file
// that was only read closes quietly.
TEST_F(FileTest, FailedCloseOfAWrittenFileIsReported) {
  // Only the closing step is made to fail, so opening and writing go on as usual. The reason then
  // names who closed the handle: Close for a direct path, CloseFile for one opened through a
  // binding.
  File::SetFaultHook([](File::FaultPoint point, const char*) { return point == File::FaultPoint::Close; });
  const Brov::PString name(("c" + std::to_string(::getpid())).c_str());
  File::Subst(name, dir.c_str(), true);
  const std::string prefix = std::string(name.Text()) + ":";
  Put("r.txt", std::string("r"));
  const struct {
    std::string path;
    uint32_t mode;
    const char* reason;
  } rows[] = {
      {P("w.txt"), 0x101, "Close() Close failed"},
      {P("c.bin"), 0x102, "Close() Close failed"},
      {prefix + "v.txt", 0x101, "CloseFile() Close failed"},
      {P("r.txt"), 0x10, "(no exception)"},
      {prefix + "r.txt", 0x10, "(no exception)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    File f;
    ASSERT_FALSE(f.Open(row.path.c_str(), row.mode).Failed());
    if (row.mode != 0x10) f.Write("data", 4, 1);
    EXPECT_EQ(Reason([&] { f.Close(); }), row.reason);
    // The object counts as closed even after Close has thrown, so its destructor does not try the
    // handle a second time. The binding's count of open files has to fall as well, as checked
    // below.
    EXPECT_FALSE(f.IsOpen());
  }
  EXPECT_EQ(Get("c.bin"), std::vector<uint8_t>({'d', 'a', 't', 'a'})) << "not converted after a failed close";
  EXPECT_EQ(Brov::FileSubstList::Get().OpenCount(name), 0);
  File::Subst(name, nullptr, false);
}

TEST_F(FileTest, StaticOperations) {
  ASSERT_EQ(::mkdir(P("tree").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(P("tree/sub").c_str(), 0755), 0);
  Put("tree/sub/ro.txt", std::string("r"));
  ASSERT_EQ(::chmod(P("tree/sub/ro.txt").c_str(), 0444), 0);
  ASSERT_EQ(::mkdir(P("outside").c_str(), 0755), 0);
  Put("outside/keep.txt", std::string("k"));
  // The link inside the tree leads to a folder outside it. Prune has to remove the link without
  // walking through it, or keep.txt would be lost.
  ASSERT_EQ(::symlink(P("outside").c_str(), P("tree/link").c_str()), 0);
  EXPECT_TRUE(File::Prune(P("tree").c_str()));
  EXPECT_EQ(File::Exists(P("tree").c_str()).Code(), File::RES_FILENOTFOUND);
  EXPECT_EQ(File::Exists(P("outside/keep.txt").c_str()).Code(), File::RES_OK);
  // A link given as the folder to prune goes itself, never what it points to.
  ASSERT_EQ(::symlink(P("outside").c_str(), P("direct").c_str()), 0);
  EXPECT_TRUE(File::Prune(P("direct").c_str()));
  EXPECT_FALSE(std::filesystem::is_symlink(P("direct")));
  EXPECT_EQ(File::Exists(P("outside/keep.txt").c_str()).Code(), File::RES_OK);

  Put("afile", std::string("f"));
  EXPECT_FALSE(File::Md(P("afile/b/c").c_str()));
  EXPECT_TRUE(File::Md(P("m1/m2/m3").c_str()));
  // Md on folders that exist already is a success, but a plain file in the middle of the path
  // makes it fail.
  EXPECT_TRUE(File::Md(P("m1/m2/m3").c_str()));
  // Names are matched without regard to case, also for the folders along the path.
  EXPECT_EQ(File::Exists(P("M1/m2/M3").c_str()).Code(), File::RES_OK);

  EXPECT_EQ(File::CheckWritable(P("nothing").c_str()).Code(), File::RES_FILENOTFOUND);
  EXPECT_TRUE(File::SetReadOnly(P("afile").c_str(), true));
  EXPECT_EQ(File::CheckWritable(P("afile").c_str()).Code(), File::RES_READONLY);
  EXPECT_TRUE(File::SetReadOnly(P("afile").c_str(), false));
  EXPECT_EQ(File::CheckWritable(P("afile").c_str()).Code(), File::RES_OK);

  uint32_t t = 0;
  EXPECT_TRUE(File::GetWriteTime(t, P("afile").c_str()));
  EXPECT_GT(t, 1600000000u);
  // The target exists, so the rename is refused. The system's own rename would replace the file
  // without a word.
  EXPECT_FALSE(File::Rename(P("afile").c_str(), P("outside/keep.txt").c_str()));
  EXPECT_TRUE(File::Rename(P("afile").c_str(), P("bfile").c_str()));
  EXPECT_TRUE(File::Unlink(P("bfile").c_str()));
  EXPECT_FALSE(File::Unlink(P("bfile").c_str()));
  EXPECT_TRUE(File::Rd(P("m1/m2/m3").c_str()));

  // An overlong path never names another file.
  std::string longName = P(std::string(300, 'x'));
  EXPECT_EQ(File::Exists(longName.c_str()).Code(), File::RES_FILENOTFOUND);
  File f;
  EXPECT_EQ(f.Open(longName.c_str(), 0x101).Code(), File::RES_FILENOTFOUND);
}

TEST_F(FileTest, TaggedBlocksAndEntries) {
  int fd = ::open(P("blocks.bin").c_str(), O_CREAT | O_RDWR | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(File::WriteBlock(fd, "INFO", "12345", 5), 5u);
  EXPECT_EQ(File::WriteBlock(fd, "IDX ", "abcdefgh", 8), 8u);
  ::lseek(fd, 0, SEEK_SET);
  char buf[4] = {};
  // ReadBlock passes over the INFO block to find the tag and answers the stored length, 8,
  // although it copies only the three bytes asked for. A caller can tell from this that its buffer
  // was too small.
  EXPECT_EQ(File::ReadBlock(fd, "IDX ", buf, 3), 8u);
  EXPECT_EQ(std::string(buf, 3), "abc");
  // The search runs forward from the current position and does not start again at the beginning,
  // so a block already read is not found a second time.
  EXPECT_EQ(File::ReadBlock(fd, "IDX ", buf, 3), 0u);
  ::close(fd);

  File::Entry e;
  std::strcpy(e.name, "maps/sky.tga");
  e.size = 1;
  e.storedSize = 2;
  e.crc = 0xDEADBEEF;
  e.timeCreate = 4;
  e.timeAccess = 5;
  e.timeWrite = 6;
  e.attrib = 0x80;
  uint8_t stored[File::Entry::kStoredSize];
  e.Store(stored);
  // The stored form has fixed places, low byte first: the checksum starts at 268, and the three
  // times of four bytes each fit between it and the attributes at 284. Changing one would make
  // existing data unreadable.
  EXPECT_EQ(stored[268], 0xEF);
  EXPECT_EQ(stored[284], 0x80);
  File::Entry back;
  back.Load(stored);
  EXPECT_STREQ(back.name, "maps/sky.tga");
  EXPECT_EQ(back.crc, 0xDEADBEEFu);
  EXPECT_EQ(back.timeWrite, 6u);
  EXPECT_FALSE(back.IsDir());
}

TEST_F(FileTest, SubstitutionNamesOpenThroughTheirFolders) {
  ASSERT_EQ(::mkdir(P("low").c_str(), 0755), 0);
  Put("low/both.txt", std::string("low"));
  Put("low/only.txt", std::string("only"));
  const Brov::PString name(("t" + std::to_string(::getpid())).c_str());
  File::Subst(name, P("low/").c_str(), false);
  // The binding added last is asked first. While its folder is missing, reads fall through to the
  // one below, and from the first write on its copy hides the lower one.
  File::Subst(name, P("high/").c_str(), true);  // does not exist yet
  const std::string prefix = std::string(name.Text()) + ":";
  EXPECT_EQ(File::Exists((prefix + "only.txt").c_str()).Code(), File::RES_OK);
  EXPECT_EQ(File::Exists((prefix + "none.txt").c_str()).Code(), File::RES_FILENOTFOUND);
  {
    File f;
    ASSERT_FALSE(f.Open((prefix + "both.txt").c_str(), 0x10).Failed());
    char buf[8] = {};
    f.Read(buf, 1, 3);
    EXPECT_STREQ(buf, "low");
  }
  {
    // The first write creates the writable folder and the file lands there.
    File f;
    ASSERT_FALSE(f.Open((prefix + "both.txt").c_str(), 0x101).Failed());
    // There is no Close here: leaving the scope destroys the File, which writes out the buffer
    // before Get looks at the disk.
    f.Write("high", 1, 4);
  }
  EXPECT_EQ(Get("high/both.txt"), std::vector<uint8_t>({'h', 'i', 'g', 'h'}));
  {
    File f;
    ASSERT_FALSE(f.Open((prefix + "both.txt").c_str(), 0x10).Failed());
    char buf[8] = {};
    f.Read(buf, 1, 4);
    EXPECT_STREQ(buf, "high");
  }
  // Deleting reaches only writable bindings.
  EXPECT_TRUE(File::Unlink((prefix + "both.txt").c_str()));
  EXPECT_EQ(Get("low/both.txt").size(), 3u);
  File::Subst(name, nullptr, false);
  // One call with a null folder has removed both bindings, so the name is already gone and a
  // second removal throws.
  EXPECT_EQ(Reason([&] { File::Subst(name, nullptr, false); }),
            "Subst(" + std::string(name.Text()) + ") Closing non-existant subst?");
  // A prefix of two or more characters that names nothing opens the rest in the current folder.
  char cwd[512];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(::chdir(dir.c_str()), 0);
  File f;
  EXPECT_FALSE(f.Open("nosuchname:low/only.txt", 0x10).Failed());
  f.Close();
  // The current folder belongs to the process, so later tests with relative paths depend on its
  // return.
  ASSERT_EQ(::chdir(cwd), 0);
}

TEST_F(FileTest, ReadsAfterWritesSeeTheWrittenBytes) {
  std::vector<uint8_t> data(40);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  Put("rw.bin", data);
  File f;
  ASSERT_FALSE(f.Open(P("rw.bin").c_str(), 0x11).Failed());
  ASSERT_EQ(f.Seek(8, Brov::FileSeekBegin), 8u);
  const uint8_t patch[4] = {0xF9, 0xFF, 0xFF, 0xFF};
  ASSERT_EQ(f.Write(patch, 4, 1), 4u);
  uint8_t next[4];
  // The write covers 8 to 11, so reading goes on at 12. The file may have been buffered well
  // beyond that point, and the next write must still land at 16, the position the caller sees.
  ASSERT_EQ(f.Read(next, 4, 1), 4u);
  EXPECT_EQ(next[0], 12);
  // Writing after a partial read lands at the position, and reading goes on after it.
  ASSERT_EQ(f.Write(patch, 2, 1), 2u);
  ASSERT_EQ(f.Read(next, 1, 1), 1u);
  EXPECT_EQ(next[0], 18);
  f.Close();
  auto disk = Get("rw.bin");
  ASSERT_EQ(disk.size(), 40u);
  EXPECT_EQ(disk[8], 0xF9);
  EXPECT_EQ(disk[11], 0xFF);
  // Bytes 12 and 18 border the two patches; their old values show that neither write slipped or
  // ran too long.
  EXPECT_EQ(disk[12], 12);
  EXPECT_EQ(disk[16], 0xF9);
  EXPECT_EQ(disk[17], 0xFF);
  EXPECT_EQ(disk[18], 18);
}
