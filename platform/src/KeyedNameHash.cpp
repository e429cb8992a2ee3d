#include "KeyedNameHash.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace platform {

namespace {

struct Key {
  uint64_t k0 = 0;
  uint64_t k1 = 0;
};

// Words are read from memory as they lie: the bytes of a name, least significant first.
static_assert(std::endian::native == std::endian::little);

uint64_t Rotate(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

// Fills the key from getrandom, else the random device; where neither gives every byte (a
// sandbox without either), from the clock, the process and an address, which still differ
// between runs.
Key DrawKey() {
  Key key;
  auto* out = reinterpret_cast<unsigned char*>(&key);
  size_t got = 0;
  while (got < sizeof key) {
    const ssize_t n = ::getrandom(out + got, sizeof key - got, 0);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  if (got < sizeof key) {
    got = 0;
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    while (fd >= 0 && got < sizeof key) {
      const ssize_t n = ::read(fd, out + got, sizeof key - got);
      if (n > 0) {
        got += static_cast<size_t>(n);
      } else if (!(n < 0 && errno == EINTR)) {
        break;
      }
    }
    if (fd >= 0) ::close(fd);
  }
  if (got < sizeof key) {
    const auto now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    const auto wall = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    key.k0 = now ^ Rotate(static_cast<uint64_t>(::getpid()), 32) ^ reinterpret_cast<uintptr_t>(&key);
    key.k1 = wall ^ Rotate(reinterpret_cast<uintptr_t>(&DrawKey), 17);
  }
  return key;
}

const Key& ProcessKey() {
  static const Key key = DrawKey();
  return key;
}

struct State {
  uint64_t v0, v1, v2, v3;
  explicit State(const Key& key)
      : v0(key.k0 ^ 0x736f6d6570736575ull),
        v1(key.k1 ^ 0x646f72616e646f6dull),
        v2(key.k0 ^ 0x6c7967656e657261ull),
        v3(key.k1 ^ 0x7465646279746573ull) {}
  void Round() {
    v0 += v1; v1 = Rotate(v1, 13); v1 ^= v0; v0 = Rotate(v0, 32);
    v2 += v3; v3 = Rotate(v3, 16); v3 ^= v2;
    v0 += v3; v3 = Rotate(v3, 21); v3 ^= v0;
    v2 += v1; v1 = Rotate(v1, 17); v1 ^= v2; v2 = Rotate(v2, 32);
  }
  void Compress(uint64_t word) {
    v3 ^= word;
    Round();
    v0 ^= word;
  }
};

// The little-endian word of the `count` (below 8) bytes at p.
uint64_t TailWord(const unsigned char* p, size_t count) {
  uint64_t word = 0;
  for (size_t i = 0; i < count; ++i) word |= uint64_t{p[i]} << (8 * i);
  return word;
}

}  // namespace

uint64_t KeyedNameHash::Bytes(const void* data, size_t length) {
  const auto* p = static_cast<const unsigned char*>(data);
  State s(ProcessKey());
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    s.Compress(word);
  }
  s.Compress((uint64_t{length} << 56) | TailWord(p + i, length - i));
  s.v2 ^= 0xff;
  s.Round();
  s.Round();
  s.Round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace platform
