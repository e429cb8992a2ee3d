// Texture files written byte by byte for the tests: the container header, an INFO record of
// any version and size, and chunks in any order.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace texturefiles {

inline std::string U32(uint32_t v) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(v >> (8 * i));
  return out;
}

inline uint32_t ReadU32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

inline std::string Chunk(const std::string& tag, const std::string& payload) { return tag + U32(uint32_t(payload.size())) + payload; }

struct Info {
  uint32_t version = 0x106, dimension = 0, levels = 1, faces = 1, format = 1, width = 1, height = 1, hint = 0;
  uint32_t wrapU = 2, wrapV = 2, reserved = 0, minFilter = 1, magFilter = 1, mipFilter = 0, alphaHint = 0;
  float anisotropy = 1.0f;
  uint32_t autoMip = 0;
  std::string codec;        // up to 8 bytes
  std::string extra;        // bytes after the 76 of the record
  uint32_t recordSize = 76;  // shorter records are cut

  std::string Record() const {
    std::string r;
    for (uint32_t v : {version, dimension, levels, faces, format, width, height, hint, wrapU, wrapV, reserved, minFilter,
                       magFilter, mipFilter, alphaHint})
      r += U32(v);
    uint32_t bits;
    std::memcpy(&bits, &anisotropy, 4);
    r += U32(bits) + U32(autoMip);
    std::string name = codec;
    name.resize(8, '\0');
    r += name;
    r.resize(recordSize, '\0');
    return r + extra;
  }
};

inline std::string File(const Info& info, const std::vector<std::string>& chunks) {
  std::string body = "MMTF" + Chunk("INFO", info.Record());
  for (const std::string& c : chunks) body += c;
  return "JIRF" + U32(uint32_t(body.size())) + body;
}

inline void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// n bytes counting up from start.
inline std::string Ramp(size_t n, int start = 1) {
  std::string out(n, '\0');
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(start + int(i));
  return out;
}

}  // namespace texturefiles
