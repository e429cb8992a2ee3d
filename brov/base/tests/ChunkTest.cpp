/*
 * Checks the writing and reading of tagged, sized chunks in a File. The write scopes are tested by
 * letting them end and then looking at the bytes of the finished file. The readers get byte images
 * built by hand and are judged by result code, reported size and the position they leave the file
 * at. The last tests give text lengths that the data cannot back, which must end in an exception
 * and not in a huge allocation.
 */
#include "brov/base/Chunk.h"

#include <cstdio>
#include <cstdlib>

#include "AddressSpaceCap.h"
#include "ArchiveTestSupport.h"
#include "brov/base/Exception.h"
#include "brov/base/String.h"

using Brov::File;
using namespace archive_test;

namespace {

class ChunkTest : public TempFolder {
 protected:
  // Rewrites the same c.bin on each call, so a test closes its File before opening the next image.
  // A failed assertion here returns from this method only, not from the calling test.
  void Open(File& f, const Bytes& bytes) {
    Put("c.bin", bytes);
    ASSERT_FALSE(f.Open(P("c.bin").c_str(), 0x10).Failed());
  }
};

constexpr uint32_t kForm = Brov::ChunkTag("MESH");
constexpr uint32_t kTagA = Brov::ChunkTag("AAAA");
constexpr uint32_t kTagB = Brov::ChunkTag("BBBB");
// 'M' is 0x4D and sits in the lowest byte, so the little-endian word is stored as M, E, S, H.
static_assert(kForm == 0x4853454Du, "tags read their characters in file order");

TEST_F(ChunkTest, ScopesPatchSizes) {
  {
    File f;
    ASSERT_FALSE(f.Open(P("empty.bin").c_str(), 0x101).Failed());
    { Brov::ChunkWriteScope container(f, Brov::JirfForm{kForm}); }
  }
  Bytes expect;
  PutTag(expect, "JIRF");
  // The container's size leaves out the tag and the size field but counts the form tag, so even an
  // empty one holds 4.
  Put32(expect, 4);
  PutTag(expect, "MESH");
  EXPECT_EQ(Get("empty.bin"), expect);

  {
    File f;
    ASSERT_FALSE(f.Open(P("nested.bin").c_str(), 0x101).Failed());
    // Declared after f, so it is destroyed first, while the file is still open for the size to be
    // patched.
    Brov::ChunkWriteScope container(f, Brov::JirfForm{kForm});
    {
      Brov::ChunkWriteScope a(f, kTagA);
      f.Write("xyz", 3, 1);
    }
    {
      Brov::ChunkWriteScope b(f, kTagB);
      Brov::ChunkWriteScope inner(f, kTagA);
      f.Write("q", 1, 1);
    }
  }
  Bytes bytes = Get("nested.bin");
  // 12 bytes of container header, 8 + 3 for the first chunk, 8 for the second header and 8 + 1 for
  // the chunk inside it. The odd payload gets no padding.
  ASSERT_EQ(bytes.size(), 12u + 8 + 3 + 8 + 8 + 1);
  EXPECT_EQ(Get32(bytes, 4), bytes.size() - 8);
  EXPECT_EQ(Get32(bytes, 12 + 4), 3u) << "a 3-byte chunk";
  EXPECT_EQ(Get32(bytes, 12 + 11 + 4), 9u) << "the nested chunk's header counts in its parent";
  EXPECT_EQ(Get32(bytes, 12 + 11 + 12), 1u);
}

TEST_F(ChunkTest, ReadsHeadersAndChunks) {
  Bytes bytes;
  PutTag(bytes, "JIRF");
  Put32(bytes, 4 + 8 + 6 + 8 + 2);
  PutTag(bytes, "MESH");
  PutTag(bytes, "AAAA");
  Put32(bytes, 6);
  for (char c : std::string("abcdef")) bytes.push_back(static_cast<uint8_t>(c));
  PutTag(bytes, "BBBB");
  Put32(bytes, 2);
  bytes.push_back('g');
  bytes.push_back('h');

  File f;
  Open(f, bytes);
  uint32_t chunkBytes = 0;
  EXPECT_EQ(Brov::ReadJirfHeader(f, kForm, chunkBytes).Code(), 0u);
  // The form tag is already consumed, so 28 becomes 24: the two chunks with their headers.
  EXPECT_EQ(chunkBytes, 24u);
  char small[4] = {};
  // Goes in as the room for payload and comes back as the chunk's full size: 3 bytes are copied, 6
  // are reported.
  uint32_t size = 3;
  EXPECT_EQ(Brov::ReadChunk(f, kTagA, size, small).Code(), 0u);
  EXPECT_EQ(size, 6u);
  EXPECT_STREQ(small, "abc");
  EXPECT_EQ(f.Tell(), 12u + 14) << "the rest of the payload is skipped";
  size = 100;
  EXPECT_EQ(Brov::ReadChunk(f, kTagA, size, small).Code(), 3u);
  EXPECT_EQ(size, 2u);
  EXPECT_EQ(f.Tell(), 12u + 14 + 8) << "a wrong tag leaves the file after the header";
  f.Close();

  Open(f, bytes);
  EXPECT_EQ(Brov::ReadJirfHeader(f, kTagA).Code(), 3u);
  uint32_t tag = 0;
  // A wrong form tag still consumes the 12-byte header, so the next read finds the first chunk.
  EXPECT_EQ(Brov::ReadChunkHeader(f, tag, size).Code(), 0u);
  EXPECT_EQ(tag, kTagA);
  EXPECT_EQ(size, 6u);
  f.Close();
  bytes[0] = 'X';
  Open(f, bytes);
  EXPECT_EQ(Brov::ReadJirfHeader(f, kForm).Code(), 2u);
}

TEST_F(ChunkTest, PaddedStrings) {
  Bytes bytes;
  // The stored length is the character count plus one, and the characters are padded to a multiple
  // of four: 4 means three characters and one pad byte, so the next length stands at 8.
  Put32(bytes, 4);
  for (char c : std::string("abc")) bytes.push_back(static_cast<uint8_t>(c));
  bytes.push_back(0xEE);  // padding
  Put32(bytes, 1);
  Put32(bytes, 0xFFFFFFFFu);
  Put32(bytes, 0);
  Put32(bytes, 5);  // "abcd", no padding needed
  for (char c : std::string("abcd")) bytes.push_back(static_cast<uint8_t>(c));
  File f;
  Open(f, bytes);
  Brov::PString text;
  Brov::ReadChunkString(f, text);
  EXPECT_STREQ(text.Text(), "abc");
  EXPECT_EQ(f.Tell(), 8u);
  Brov::ReadChunkString(f, text);
  EXPECT_EQ(text.Text(), nullptr) << "n = 1 is no text";
  EXPECT_EQ(f.Tell(), 12u);
  Brov::ReadChunkString(f, text);
  ASSERT_NE(text.Text(), nullptr);
  EXPECT_STREQ(text.Text(), "") << "0xFFFFFFFF is the empty text";
  Brov::ReadChunkString(f, text);
  EXPECT_EQ(text.Text(), nullptr);
  Brov::String s;
  Brov::ReadChunkString(f, s);
  EXPECT_STREQ(s.Text(), "abcd");
  EXPECT_EQ(f.Tell(), 28u);
}

TEST_F(ChunkTest, OversizedStringLengthFailsBeforeAllocating) {
  // Four length bytes leave 46 bytes of data, too few for either length; the first is also close
  // enough to 2^32 to wrap when rounded up or added to.
  for (uint32_t n : {0xFFFFFFF0u, 100u}) {
    Bytes bytes;
    Put32(bytes, n);
    bytes.resize(50, 'z');
    File f;
    Open(f, bytes);
    Brov::PString text;
    EXPECT_NE(Reason([&] { Brov::ReadChunkString(f, text); }), "<no exception>") << n;
  }
}

// Reads one chunk text from the file with the process's memory capped 512 MiB above what it
// has: 0 for FileEx, 1 for any other failure, 2 when the file does not open (or, under the
// address sanitizer, when the read went beyond the cap).
int ReadTextUnderACap(const std::string& path) {
  fixtures::CapMemoryGrowth(uint64_t{512} << 20);
  try {
    File f;
    if (f.Open(path.c_str(), File::kModeRead).Failed()) return 2;
    Brov::PString text;
    Brov::ReadChunkString(f, text);
  } catch (const Brov::FileEx&) {
    return 0;
  } catch (...) {
    return 1;
  }
  // A read that ends without an exception counts as a failure too, since the text cannot be there.
  return 1;
}

// The size a coded file reports is its header's claim: 18 bytes claiming 0xF0000000, whose
// text length says 2 GiB. Memory taken for the claim would fail the capped read with
// something else than FileEx.
TEST_F(ChunkTest, TextLengthOfACodedFileGrowsOnlyWithTheData) {
  Bytes bytes = {'C', 'F', 'I', 'L', 0x01, 0x01, 0, 0};
  Put32(bytes, 0xF0000000u);
  bytes.push_back(0x04);  // one stored block of four bytes
  bytes.push_back(0x80);
  // The block's only content is the length itself. It is below the claimed file size, so comparing
  // it with that size alone would let it through.
  Put32(bytes, 0x80000000u);
  ASSERT_EQ(bytes.size(), 18u);
  Put("claim.bin", bytes);
  const std::string path = P("claim.bin");
  // The exit test runs its statement in a child process, so the memory cap and the hard exit do
  // not reach the other tests.
  EXPECT_EXIT(std::_Exit(ReadTextUnderACap(path)), ::testing::ExitedWithCode(0), "");
}

}  // namespace
