#pragma once
// Small GIF files written by the tests: a four-colour global table (black, red, green, blue),
// frames of one colour each, encoded with a clear code every two pixels so that the codes
// stay three bits wide.
#include <cstdint>
#include <vector>

namespace giftest {

struct FrameSpec {
  uint16_t left = 0, top = 0, width = 2, height = 2;
  int delay = 10;  // below 0: no graphic control extension
  int disposal = 0;
  uint8_t colour = 1;
  bool comment = false;  // a comment block before the frame
};

inline void Word(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v & 0xFF));
  out.push_back(uint8_t(v >> 8));
}

// LZW data (minimum code size 2) of count pixels of one colour, as sub-blocks and terminator.
inline void Pixels(std::vector<uint8_t>& out, uint8_t colour, size_t count) {
  std::vector<uint8_t> bytes;
  uint32_t acc = 0;
  int bits = 0;
  auto put = [&](uint32_t code) {
    acc |= code << bits;
    bits += 3;
    while (bits >= 8) {
      bytes.push_back(uint8_t(acc & 0xFF));
      acc >>= 8;
      bits -= 8;
    }
  };
  for (size_t i = 0; i < count; ++i) {
    if (i % 2 == 0) put(4);  // clear
    put(colour);
  }
  put(5);  // end of information
  if (bits) bytes.push_back(uint8_t(acc & 0xFF));
  out.push_back(2);
  for (size_t i = 0; i < bytes.size(); i += 255) {
    const size_t n = bytes.size() - i < 255 ? bytes.size() - i : 255;
    out.push_back(uint8_t(n));
    out.insert(out.end(), bytes.begin() + long(i), bytes.begin() + long(i + n));
  }
  out.push_back(0);
}

inline std::vector<uint8_t> Gif(uint16_t width, uint16_t height,
                                const std::vector<FrameSpec>& frames, bool loop = true) {
  std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
  Word(out, width);
  Word(out, height);
  out.insert(out.end(), {0x81, 0, 0});
  out.insert(out.end(), {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255});
  if (loop) {
    const char* app = "NETSCAPE2.0";
    out.insert(out.end(), {0x21, 0xFF, 11});
    out.insert(out.end(), app, app + 11);
    out.insert(out.end(), {3, 1, 0, 0, 0});
  }
  for (const FrameSpec& f : frames) {
    if (f.comment) out.insert(out.end(), {0x21, 0xFE, 2, 'h', 'i', 0});
    if (f.delay >= 0) {
      out.insert(out.end(), {0x21, 0xF9, 4, uint8_t((f.disposal & 7) << 2)});
      Word(out, uint16_t(f.delay));
      out.insert(out.end(), {0, 0});
    }
    out.push_back(0x2C);
    Word(out, f.left);
    Word(out, f.top);
    Word(out, f.width);
    Word(out, f.height);
    out.push_back(0);
    Pixels(out, f.colour, size_t(f.width) * f.height);
  }
  out.push_back(0x3B);
  return out;
}

}  // namespace giftest
