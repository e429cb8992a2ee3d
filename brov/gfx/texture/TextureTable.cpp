/*
 * Reads texture files into tables of image blocks and writes them back from a TextureResource. A
 * file is a form holding an info chunk and then one chunk per level, smallest level first, with
 * the faces of a level in equal shares. A codec name in the info chunk says whether the levels are
 * packed. In memory each face is one block: a four-byte count, then its data. Read hands out a
 * table only when it is complete, and Write builds a temporary file that takes the target's place
 * at the end.
 */
#include "brov/gfx/TextureTable.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "brov/base/files/File.h"
#include "brov/base/SharedScratchPad.h"
#include "brov/gfx/DisplayFormat.h"
#include "brov/gfx/DisplayFormatConverter.h"
#include "brov/gfx/DisplayTexture.h"
#include "brov/gfx/PixelConverter.h"
#include "brov/gfx/TextureResource.h"
#include "brov/hub/Compress.h"
#include "brov/hub/PluginSystem.h"

namespace Brov {

namespace {

// Joins the bytes lowest first whatever the host's byte order or the pointer's alignment: 01 02 00
// 00 gives 513.
uint32_t GetU32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Holds the compressor and the thread's scratch pad of a compressed level read or write.
struct Codec {
  Compress* compress = nullptr;
  SharedScratchPad* pad = nullptr;
  // Runs on early returns and exceptions too, so the read and write loops can leave at any point.
  ~Codec() {
    if (compress) compress->Release();
    if (pad) pad->Release();
  }
};

// A side of 20 is 5 at level 2; at level 5 the shift gives 0, which becomes 1. Levels from 32 up
// are caught first because such a shift is undefined.
uint32_t LevelSide(uint32_t side, uint32_t level) {
  const uint32_t shifted = level >= 32 ? 0 : side >> level;
  return shifted ? shifted : 1;
}

// The name may fill all eight bytes with no terminator, so its length is bounded by the array. An
// empty name stands for unpacked levels.
PString CodecName(const char (&codec)[8]) {
  return PString(codec, static_cast<unsigned>(StringLengthN(codec, sizeof(codec))));
}

// Tells apart the temporary files of saves running in one process; the process id in the name does
// so between processes.
std::atomic<uint32_t> g_tempCounter{0};

}  // namespace

// Counts the halvings of the longer side down to 1, plus the full size: 256x64 gives 9.
uint32_t TextureTable::MaxLevels(uint32_t width, uint32_t height) {
  uint32_t side = std::max(width, height), levels = 1;
  while (side > 1) {
    side >>= 1;
    ++levels;
  }
  return levels;
}

uint32_t TextureTable::ImageBytes(uint32_t level, uint32_t face) const {
  // Blocks are ordered by level, then face: with 6 faces, level 2 face 3 is entry 15. A face out
  // of range or without a block counts as 0 bytes.
  const unsigned char* block = (level < levels && face < faces) ? images_[size_t(level) * faces + face].get() : nullptr;
  return block ? GetU32(block) : 0;
}

unsigned char* TextureTable::ImageData(uint32_t level, uint32_t face) const {
  unsigned char* block = (level < levels && face < faces) ? images_[size_t(level) * faces + face].get() : nullptr;
  return block ? block + 4 : nullptr;
}

uint64_t TextureTable::MemoryBytes() const {
  uint64_t total = 0;
  for (const auto& block : images_)
    if (block) total += uint64_t(GetU32(block.get())) + 4;
  return total;
}

// Returns room for the data, not yet filled, or null when the size is over the limit or memory
// runs out. The table owns the block. Level and face are not checked here, so images_ must already
// be sized and both be in range.
unsigned char* TextureTable::MakeImage(uint32_t level, uint32_t face, uint32_t bytes) {
  // Each block holds exactly what the file gave for its face, however large the stated size:
  // a face shorter than its format needs is kept short, and whatever reads a whole image
  // (bitmaps, uploads, conversions) refuses it by its count word. An empty face gets none.
  if (bytes > Bitmap::DecodeLimit) return nullptr;
  std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[size_t(bytes) + 4]);
  if (!block) return nullptr;
  // Lowest byte first, as GetU32 reads it back: 0x1234 is stored as 34 12 00 00.
  for (int i = 0; i < 4; ++i) block[i] = static_cast<unsigned char>(bytes >> (8 * i));
  unsigned char* data = block.get() + 4;
  images_[size_t(level) * faces + face] = std::move(block);
  return data;
}

// Returns 0 on success and 1 on any failure. The table is built aside and moved to out last, so
// after a failure out is empty, never half filled.
int TextureTable::Read(File& file, std::unique_ptr<TextureTable>& out) {
  out.reset();
  try {
    if (ReadJirfHeader(file, kForm).Failed()) return 1;
    uint32_t tag = 0, size = 0;
    ReadChunkHeader(file, tag, size);
    if (tag != kInfoTag) return 1;
    unsigned char info[kInfoSize] = {};
    // A chunk shorter than the full info leaves the missing fields zero; the excess of a longer
    // one is skipped, so that the next header is read from the right place.
    const uint32_t take = std::min(size, kInfoSize);
    if (file.Read(info, 1, take) != 1 && take) return 1;
    if (size > kInfoSize && file.Seek(long(size - kInfoSize), FileSeekCurrent) == File::kSeekError) return 1;

    auto table = std::make_unique<TextureTable>();
    TextureTable& t = *table;
    // The order here is the file's order and has to match the words Write puts out. These 15 words
    // take bytes 0 to 59; anisotropy, autoMip and the codec follow at 60, 64 and 68.
    uint32_t* fields[] = {&t.version, &t.dimension, &t.levels, &t.faces, &t.format, &t.width, &t.height, &t.hint,
                          &t.wrapU, &t.wrapV, &t.reserved, &t.minFilter, &t.magFilter, &t.mipFilter, &t.alphaHint};
    for (size_t i = 0; i < sizeof(fields) / sizeof(fields[0]); ++i) *fields[i] = GetU32(info + 4 * i);
    const uint32_t anisotropyBits = GetU32(info + 60);
    std::memcpy(&t.anisotropy, &anisotropyBits, sizeof(float));
    t.autoMip = GetU32(info + 64);
    std::memcpy(t.codec, info + 68, sizeof(t.codec));
    if (t.version < kOldestVersion || t.version > kVersion) return 1;
    // Fields newer than the file's version are replaced by defaults, whatever bytes were there. A
    // 0x104 file keeps its faces and anisotropy but gets autoMip 1 and no codec.
    if (t.version < 0x103) {
      t.dimension = 0;
      t.faces = 1;
    }
    if (t.version < 0x104) t.anisotropy = 1.0f;
    if (t.version < 0x105) t.autoMip = 1;
    if (t.version < 0x106) std::memset(t.codec, 0, sizeof(t.codec));

    if (t.dimension == 1 && t.faces < 6) return 1;
    // ReadLevels divides chunk sizes by the face count, so zero must not get past this point.
    if (t.levels == 0 || t.faces == 0) return 1;
    // Bounds before anything is allocated: the chain a size allows, the image count, and the
    // bytes the images need.
    if (t.levels > MaxLevels(t.width, t.height)) return 1;
    // Multiplied in 64 bits: two large 32-bit counts could otherwise wrap to a small product and
    // pass.
    if (uint64_t(t.levels) * t.faces > kMaxImages) return 1;
    uint64_t needed = 0;
    for (uint32_t level = 0; level < t.levels; ++level)
      needed += DisplayFormat::ImageBytes(int(t.format), LevelSide(t.width, level), LevelSide(t.height, level)) * t.faces;
    if (needed > Bitmap::DecodeLimit) return 1;

    // Every entry starts null and stays so for a face without bytes.
    t.images_.resize(size_t(t.levels) * t.faces);
    if (t.ReadLevels(file) != 0) return 1;
    out = std::move(table);
    return 0;
  } catch (...) {
    // A short read or a failed seek of the file layer.
    return 1;
  }
}

// Fills images_ from the level chunks; Read must have checked the counts and sized images_ first.
// Returns 0 once all levels are taken, else 1.
int TextureTable::ReadLevels(File& file) {
  Codec coder;
  const PString name = CodecName(codec);
  if (name.Length()) {
    coder.compress = PluginSystem::CreateInstanceOf(name);
    if (!coder.compress) return 1;
    coder.pad = SharedScratchPad::Get();
    if (!coder.pad) return 1;
  }
  const uint32_t fileSize = file.Size();
  uint64_t held = 0;
  for (uint32_t taken = 0; taken < levels;) {
    uint32_t tag = 0, size = 0;
    ReadChunkHeader(file, tag, size);
    // With a known file size, a chunk claiming more than is left is refused before memory is set
    // aside for it.
    if (fileSize != File::kUnknownSize && uint64_t(file.Tell()) + size > fileSize) return 1;
    // Chunks of other kinds are skipped without counting as a level; an empty one ends the read as
    // failed.
    if (tag != kLevelTag) {
      if (size == 0 || file.Seek(long(size), FileSeekCurrent) == File::kSeekError) return 1;
      continue;
    }
    // The smallest level comes first: of 4 levels, the first chunk is level 3 and the last is
    // level 0.
    const uint32_t level = levels - 1 - taken;
    const unsigned char* data = nullptr;
    uint32_t dataBytes = 0;
    if (!coder.compress) {
      // A plain face holds at least one byte per pixel, but block-compressed levels are free.
      const uint32_t faceBytes = size / faces;
      if (!DisplayFormat::IsBlockCompressed(int(format)) &&
          uint64_t(faceBytes) < uint64_t(LevelSide(width, level)) * LevelSide(height, level))
        return 1;
      // The total runs over all levels, so many chunks that each pass cannot together exceed the
      // limit.
      held += uint64_t(faceBytes) * faces;
      if (held > Bitmap::DecodeLimit) return 1;
      // Each face is read straight into its block.
      // A face of no bytes keeps no block: it has no image to show, upload or save.
      for (uint32_t face = 0; faceBytes && face < faces; ++face) {
        unsigned char* image = MakeImage(level, face, faceBytes);
        if (!image || file.Read(image, 1, faceBytes) != 1) return 1;
      }
      // The division may leave a remainder: 100 bytes over 6 faces are 16 each, and the last 4 are
      // skipped to reach the next header.
      const uint32_t rest = size - faceBytes * faces;
      if (rest && file.Seek(long(rest), FileSeekCurrent) == File::kSeekError) return 1;
      ++taken;
      continue;
    } else {
      // A packed level starts with its unpacked size in four bytes; the rest is packed data, so a
      // chunk of 1004 bytes holds 1000.
      if (size < 4) return 1;
      unsigned char word[4];
      if (file.Read(word, 1, 4) != 1) return 1;
      const uint32_t unpacked = GetU32(word), packed = size - 4;
      if (uint64_t(unpacked) + packed > Bitmap::DecodeLimit) return 1;
      // One pad area serves both: packed bytes at the start, unpacked ones right behind, so input
      // and output do not overlap.
      auto* area = static_cast<unsigned char*>(coder.pad->Reserve(unpacked + packed));
      if (!area && unpacked + packed) return 1;
      if (packed && file.Read(area, 1, packed) != 1) return 1;
      // Any length other than the stated one fails the read, as the faces are cut from exactly
      // that many bytes.
      if (coder.compress->DecompressBlock(area + packed, unpacked, area, packed) != unpacked) return 1;
      data = area + packed;
      dataBytes = unpacked;
    }
    const uint32_t faceBytes = dataBytes / faces;
    held += uint64_t(faceBytes) * faces;
    if (held > Bitmap::DecodeLimit) return 1;
    for (uint32_t face = 0; faceBytes && face < faces; ++face) {
      unsigned char* image = MakeImage(level, face, faceBytes);
      if (!image) return 1;
      // Copied out because data points into the scratch pad, which the next level reuses.
      std::memcpy(image, data + uint64_t(faceBytes) * face, faceBytes);
    }
    ++taken;
  }
  return 0;
}

// Takes everything through the source's getters and images. The target is left alone until the
// temporary file is written, flushed and closed.
bool TextureTable::Write(const char* path, TextureResource& source, DisplayFormatConverter* converter) {
  const Size size = source.GetSize();
  if (!path || !*path || size.width < 1 || size.height < 1) return false;
  const uint32_t levels = source.GetNumLevels();
  uint32_t faces = source.GetNumFaces();
  if (faces == 0) faces = 1;
  const int32_t sourceFormat = source.GetFormat(), targetFormat = source.GetDisplayFormat();
  char codecName[8] = {};
  source.GetCodecName(codecName);

  // A temporary file beside the target, created exclusively, replaces it only when complete.
  const std::string temp = std::string(path) + ".~" + std::to_string(getpid()) + "-" + std::to_string(g_tempCounter++);
  File file;
  if (file.Open(temp.c_str(), 0x301).Failed()) return false;
  bool ok = false;
  bool prepared = false;
  try {
    ChunkWriteScope form(file, JirfForm{kForm});
    {
      ChunkWriteScope info(file, kInfoTag);
      // Same order as the field list in Read; the literal 0 fills the reserved word.
      const uint32_t words[] = {kVersion,
                                uint32_t(source.GetDimension()),
                                levels,
                                faces,
                                uint32_t(targetFormat),
                                uint32_t(size.width),
                                uint32_t(size.height),
                                uint32_t(source.GetHint()),
                                uint32_t(source.GetWrapU()),
                                uint32_t(source.GetWrapV()),
                                0u,
                                uint32_t(source.GetMinFilter()),
                                uint32_t(source.GetMagFilter()),
                                uint32_t(source.GetMipFilter()),
                                uint32_t(source.GetAlphaHint())};
      for (uint32_t w : words) file.Write(w);
      file.Write(source.GetAnisotropy());
      file.Write(uint32_t(source.GetAutoMip()));
      file.Write(codecName, 1, sizeof(codecName));
    }
    Codec codec;
    const PString name = CodecName(codecName);
    // Records whether PrepareImages succeeded, since only then is ReleaseImages due after the
    // loop, even when an exception ended it.
    ok = levels > 0 && (prepared = source.PrepareImages());
    if (ok && name.Length()) ok = (codec.compress = PluginSystem::CreateInstanceOf(name)) != nullptr;
    const bool convert = sourceFormat != targetFormat && DisplayFormat::IsBlockCompressed(targetFormat);
    std::vector<unsigned char> gathered, packed;
    for (uint32_t i = 0; ok && i < levels; ++i) {
      const uint32_t level = levels - 1 - i;
      const Size levelSize{int32_t(LevelSide(uint32_t(size.width), level)), int32_t(LevelSide(uint32_t(size.height), level))};
      gathered.clear();
      uint64_t faceBytes = 0;
      for (uint32_t face = 0; ok && face < faces; ++face) {
        std::unique_ptr<Bitmap> image(source.GetImage(level, face, levelSize));
        std::unique_ptr<Bitmap> converted;
        if (!image) {
          ok = false;
        } else if (convert) {
          // Without a converter a needed conversion gives no bitmap, and the save fails.
          if (converter)
            converted.reset(converter->Convert(*image, DisplayFormat(sourceFormat), DisplayFormat(targetFormat)));
          ok = converted != nullptr;
        }
        if (!ok) break;
        const Bitmap& data = converted ? *converted : *image;
        const uint64_t bytes = PixelConverter::BitmapBytes(data);
        if (face == 0) faceBytes = bytes;
        // Each face is written as it was read or the save fails: a bitmap without pixels would
        // make an empty level, and faces of unequal length would be read back as equal shares
        // of their level.
        if (bytes == 0 || !data.Pixels() || bytes != faceBytes) ok = false;
        else if (gathered.size() + bytes > Bitmap::DecodeLimit) ok = false;
        else gathered.insert(gathered.end(), data.Pixels(), data.Pixels() + bytes);
      }
      if (!ok) break;
      // Opened only after all faces of the level are gathered and checked; it closes at the end of
      // each pass, before the next level's chunk begins.
      ChunkWriteScope chunk(file, kLevelTag);
      const uint32_t length = uint32_t(gathered.size());
      if (!codec.compress) {
        ok = file.Write(gathered.data(), 1, length) == 1;
      } else {
        // Data that does not pack well can grow, so the buffer has slack: 4096 bytes get 4096 +
        // 2048 + 1024 = 7168.
        packed.resize(size_t(length) + length / 2 + 1024);
        const unsigned n = codec.compress->CompressBlock(packed.data(), unsigned(packed.size()), gathered.data(), length,
                                                         source.GetCompressionLevel());
        // The unpacked length goes ahead of the packed bytes, where ReadLevels looks for it.
        ok = n > 0 && n <= packed.size() && file.Write(length) && file.Write(packed.data(), 1, n) == 1;
      }
    }
  } catch (...) {
    ok = false;
  }
  if (prepared) source.ReleaseImages();
  try {
    // Flushing may throw as well, and a throw here has to count as a failed save, not leave the
    // function before the clean-up below.
    ok = ok && file.Flush();
  } catch (...) {
    ok = false;
  }
  file.Close();
  if (ok && !File::Rename(temp.c_str(), path)) {
    // Renames never replace: the old file goes only now that the new one is complete.
    ok = File::Unlink(path) && File::Rename(temp.c_str(), path);
  }
  // Whatever step failed, the temporary file is not left behind.
  if (!ok) File::Unlink(temp.c_str());
  return ok;
}

}  // namespace Brov
