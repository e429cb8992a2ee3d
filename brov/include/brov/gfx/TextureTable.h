#pragma once
// The decoded content of a texture file ("MMTF" form of the chunk container): the settings of
// its INFO record and one image block per level and face (level 0 the largest). Reads and
// writes the file. Everything read is bounded: level and face counts, sizes, chunk lengths and
// the unpacked length of compressed levels are checked before memory is taken.
#include <cstdint>
#include <memory>
#include <vector>

#include "brov/base/Chunk.h"

namespace Brov {

class DisplayFormatConverter;
class File;
class TextureResource;

class TextureTable {
 public:
  static constexpr uint32_t kForm = ChunkTag("MMTF");
  static constexpr uint32_t kInfoTag = ChunkTag("INFO");
  static constexpr uint32_t kLevelTag = ChunkTag("MMAP");
  static constexpr uint32_t kVersion = 0x106;
  static constexpr uint32_t kOldestVersion = 0x102;
  static constexpr uint32_t kInfoSize = 76;
  static constexpr uint32_t kMaxImages = 65536;  // levels x faces

  uint32_t version = kVersion;
  uint32_t dimension = 0;
  uint32_t levels = 0;
  uint32_t faces = 0;
  uint32_t format = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t hint = 0;
  uint32_t wrapU = 0;
  uint32_t wrapV = 0;
  uint32_t reserved = 0;
  uint32_t minFilter = 0;
  uint32_t magFilter = 0;
  uint32_t mipFilter = 0;
  uint32_t alphaHint = 0;
  float anisotropy = 1.0f;
  uint32_t autoMip = 1;
  char codec[8] = {};

  TextureTable() = default;
  TextureTable(const TextureTable&) = delete;
  TextureTable& operator=(const TextureTable&) = delete;

  // Reads a whole texture file from its container header on: 0, or 1 when the file is not a
  // texture file, is damaged, or names a compressor that does not exist.
  static int Read(File& file, std::unique_ptr<TextureTable>& out);
  // Writes the texture the resource's operations describe to path, through a temporary file
  // in the same folder that replaces path only when complete. Every face is written as its
  // image hands it over. False, with nothing written, for a size below 1 x 1, images that
  // cannot be prepared, an image that is missing or holds no bytes, faces of one level of
  // unequal length, a needed conversion without a converter or that fails, a compressor that
  // cannot be had, or a failed write.
  static bool Write(const char* path, TextureResource& source, DisplayFormatConverter* converter);

  // Image (level, face): its byte count and data, as the file gave them; 0 and null outside
  // the table and for a face the file gave no bytes.
  uint32_t ImageBytes(uint32_t level, uint32_t face) const;
  unsigned char* ImageData(uint32_t level, uint32_t face) const;
  // Bytes held by the images, each with its count word.
  uint64_t MemoryBytes() const;
  // The largest level count a level-0 size allows: 1 + floor(log2(max(width, height))).
  static uint32_t MaxLevels(uint32_t width, uint32_t height);

 private:
  // One block per image: a 32-bit byte count, then the bytes.
  std::vector<std::unique_ptr<unsigned char[]>> images_;
  // A new block of exactly bytes for image (level, face); its data, or null.
  unsigned char* MakeImage(uint32_t level, uint32_t face, uint32_t bytes);
  int ReadLevels(File& file);
};

}  // namespace Brov
