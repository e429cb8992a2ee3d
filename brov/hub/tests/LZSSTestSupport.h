/*
 * Builds repeatable input buffers and runs them through a caller's `LZSSCompress`, as one block or
 * as a stream cut into pieces. The stream helpers open the stream with a callback into a local
 * `Sink`, feed the pieces, close the stream and return what the sink gathered. The sink lives only
 * as long as the helper, so the closing call has to come before the return. Success is reported
 * apart from the bytes, through the optional `ok`.
 */
#pragma once
// Shared helpers of the LZSS tests: deterministic inputs and stream plumbing.
#include <cstdint>
#include <string>
#include <vector>

#include "brov/hub/LZSSCompress.h"

namespace lzsstest {

using Bytes = std::vector<uint8_t>;

enum class Kind { Text, Binary, Random, Runs };

// A linear congruential step modulo 2^32. The low 8 bits are dropped because they repeat with
// short periods, so results have 24 bits.
inline uint32_t NextRandom(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// Inputs of a given size and character, the same on every run.
inline Bytes MakeData(Kind kind, size_t size, uint32_t seed = 1) {
  Bytes out;
  out.reserve(size);
  uint32_t r = seed * 2654435761u + 7;
  static const char* const words[] = {"kuid", "mesh", "texture", "name", "category-class", "asset-filename",
                                      "<kuid2:1234:5678:2>", "0.25,1.5,-3", "railcar", "region", "\n",
                                      "\t", "{", "}", "shadow", "bogey"};
  // Each kind adds at least one byte per pass, so the loop ends. The inner size checks cut the
  // last word, value or run short, giving exactly `size` bytes.
  while (out.size() < size) {
    switch (kind) {
      case Kind::Text: {
        const char* w = words[NextRandom(r) % 16];
        for (const char* p = w; *p && out.size() < size; ++p) out.push_back(static_cast<uint8_t>(*p));
        if (out.size() < size) out.push_back(' ');
        break;
      }
      case Kind::Binary: {
        // Records of slowly varying little-endian values, like vertex data.
        const uint32_t v = static_cast<uint32_t>(out.size() / 12) * 3 + (NextRandom(r) & 3);
        for (int i = 0; i < 4 && out.size() < size; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
        break;
      }
      case Kind::Random:
        out.push_back(static_cast<uint8_t>(NextRandom(r)));
        break;
      case Kind::Runs: {
        const uint8_t b = static_cast<uint8_t>(NextRandom(r) & 7);
        const size_t len = 1 + NextRandom(r) % 700;
        for (size_t i = 0; i < len && out.size() < size; ++i) out.push_back(b);
        break;
      }
    }
  }
  return out;
}

inline const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::Text: return "text";
    case Kind::Binary: return "binary";
    case Kind::Random: return "random";
    case Kind::Runs: return "runs";
  }
  return "?";
}

// Collects what a compressor hands to its callback; can refuse after a number of bytes.
struct Sink {
  Bytes bytes;
  size_t calls = 0;
  size_t refuseAfter = SIZE_MAX;

  static void Receive(void* context, Brov::CallBackData& data) {
    auto* self = static_cast<Sink*>(context);
    ++self->calls;
    // A piece that would pass the limit is dropped whole. With a limit of 10 and 8 bytes held, 2
    // more are taken but 3 are refused; the refused call is still counted.
    if (self->bytes.size() + data.length > self->refuseAfter) {
      data.success = false;
      return;
    }
    self->bytes.insert(self->bytes.end(), data.data, data.data + data.length);
  }
  // The callback carries this object's address, so the sink must stay in place until the stream is
  // done.
  Brov::CallBack Callback() { return Brov::CallBack(&Sink::Receive, this); }
};

// Block coding with room for the coded form of any input.
inline Bytes PackBlock(Brov::LZSSCompress& c, const Bytes& in, unsigned level) {
  // The constant part leaves room even when the input is empty.
  Bytes out(in.size() * 2 + 64);
  const unsigned n = c.CompressBlock(out.data(), static_cast<unsigned>(out.size()), in.data(),
                                     static_cast<unsigned>(in.size()), level);
  out.resize(n);
  return out;
}

// Decodes into exactly `size` bytes of room; answers DecodeError or the length.
inline unsigned UnpackBlock(Brov::LZSSCompress& c, const Bytes& in, size_t size, Bytes& out) {
  out.assign(size, 0);
  return c.DecompressBlock(out.data(), static_cast<unsigned>(size), in.data(), static_cast<unsigned>(in.size()));
}

// Stream coding, fed in pieces of `piece` bytes.
inline Bytes PackStream(Brov::LZSSCompress& c, const Bytes& in, unsigned level, size_t piece, bool* ok = nullptr) {
  Sink sink;
  bool good = c.InitStreamCompress(sink.Callback(), level);
  // `piece` must be at least 1 for the loop to advance. Ten bytes in pieces of 4 go in as 4, 4 and
  // 2.
  for (size_t at = 0; at < in.size(); at += piece) {
    const size_t n = in.size() - at < piece ? in.size() - at : piece;
    good = c.CompressStream(in.data() + at, static_cast<unsigned>(n)) && good;
  }
  // The call stands left of `&&` so that the stream is closed even after an earlier failure.
  good = c.DoneStreamCompress() && good;
  if (ok) *ok = good;
  return sink.bytes;
}

inline Bytes UnpackStream(Brov::LZSSCompress& c, const Bytes& in, size_t piece, bool* ok = nullptr) {
  Sink sink;
  bool good = c.InitStreamDecompress(sink.Callback());
  // Unlike `PackStream`, feeding stops at the first failure.
  for (size_t at = 0; at < in.size() && good; at += piece) {
    const size_t n = in.size() - at < piece ? in.size() - at : piece;
    good = c.DecompressStream(in.data() + at, static_cast<unsigned>(n));
  }
  good = c.DoneStreamDecompress() && good;
  if (ok) *ok = good;
  return sink.bytes;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline Bytes Fill(uint8_t b, size_t n) { return Bytes(n, b); }

}  // namespace lzsstest
