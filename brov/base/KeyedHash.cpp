#include "brov/base/KeyedHash.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

namespace Brov {

std::atomic<bool> KeyedHash::ready_{false};
KeyedHash::Key KeyedHash::key_{0, 0};
uint64_t KeyedHash::numberSecrets_[4] = {0, 0, 0, 0};

namespace {

using keyed_hash_detail::Rotate;

// Words are read from memory as they lie: the bytes of a key, least significant first.
static_assert(std::endian::native == std::endian::little);

// Fills the buffer from the system's random source: getrandom, or the random device where the
// call is missing. False when neither gave every byte.
bool SystemRandom(void* buffer, size_t size) {
  auto* out = static_cast<unsigned char*>(buffer);
  size_t got = 0;
  while (got < size) {
    const ssize_t n = getrandom(out + got, size - got, 0);
    if (n > 0) {
      got += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  if (got == size) return true;
  const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  got = 0;
  while (got < size) {
    const ssize_t n = read(fd, out + got, size - got);
    if (n > 0) {
      got += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  close(fd);
  return got == size;
}

uint64_t LoadLittle(const unsigned char* p, size_t n) {
  uint64_t word = 0;
  for (size_t i = 0; i < n; ++i) word |= uint64_t{p[i]} << (8 * i);
  return word;
}

// The little-endian word of the 1 to 7 bytes at p, read in at most two loads of memory (the
// loads overlap where the bytes are fewer than their sum; an overlapping byte lands in the
// same place from both).
inline uint64_t TailWord(const unsigned char* p, size_t r) {
  if (r >= 4) {
    uint32_t low, high;
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + r - 4, 4);
    return uint64_t{low} | (uint64_t{high} << (8 * (r - 4)));
  }
  return uint64_t{p[0]} | (uint64_t{p[r / 2]} << (8 * (r / 2))) | (uint64_t{p[r - 1]} << (8 * (r - 1)));
}

template <int C, int D>
uint64_t Sip(const KeyedHash::Key& key, const unsigned char* p, size_t length) {
  keyed_hash_detail::State s(key);
  auto compress = [&s](uint64_t word) {
    s.v3 ^= word;
    for (int r = 0; r < C; ++r) s.Round();
    s.v0 ^= word;
  };
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    compress(word);
  }
  const size_t rest = length - i;
  uint64_t last = uint64_t{length} << 56;
  if (rest != 0) {
    if (length >= 8) {
      // The word ending at the text's end, shifted down to the bytes not yet taken.
      uint64_t word;
      std::memcpy(&word, p + length - 8, 8);
      last |= word >> (8 * (8 - rest));
    } else {
      last |= TailWord(p, rest);
    }
  }
  compress(last);
  s.v2 ^= 0xff;
  for (int r = 0; r < D; ++r) s.Round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

uint64_t SipRounds(const KeyedHash::Key& key, const unsigned char* p, size_t length, int c, int d) {
  keyed_hash_detail::State s(key);
  auto compress = [&](uint64_t word) {
    s.v3 ^= word;
    for (int r = 0; r < c; ++r) s.Round();
    s.v0 ^= word;
  };
  size_t i = 0;
  for (; i + 8 <= length; i += 8) compress(LoadLittle(p + i, 8));
  compress((uint64_t{length} << 56) | LoadLittle(p + i, length - i));
  s.v2 ^= 0xff;
  for (int r = 0; r < d; ++r) s.Round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace

void KeyedHash::DrawKey() {
  static std::once_flag once;
  std::call_once(once, [] {
    Key key{0, 0};
    if (!SystemRandom(&key, sizeof key)) {
      // No random source at all (a sandbox without the device): the clock, the process and the
      // address of the stack still differ between runs, which beats a fixed key.
      const uint64_t now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
      const uint64_t wall = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
      key.k0 = now ^ Rotate(static_cast<uint64_t>(getpid()), 32) ^ reinterpret_cast<uintptr_t>(&key);
      key.k1 = wall ^ Rotate(reinterpret_cast<uintptr_t>(&DrawKey), 17);
    }
    key_ = key;
    // The secrets of the three-number form come from the key, each the hash of its index.
    for (uint64_t i = 0; i < 4; ++i) numberSecrets_[i] = BytesUnder(key, &i, sizeof i);
    ready_.store(true, std::memory_order_release);
  });
}

uint64_t KeyedHash::BytesUnder(const Key& key, const void* data, size_t length, int compressionRounds,
                               int finishingRounds) {
  const auto* p = static_cast<const unsigned char*>(data);
  if (compressionRounds == 1 && finishingRounds == 3) return Sip<1, 3>(key, p, length);
  return SipRounds(key, p, length, compressionRounds, finishingRounds);
}

uint64_t KeyedHash::FoldedText(const char* text, size_t length) {
  Stream stream;
  for (size_t i = 0; i < length; ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    stream.AddByte(c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + ('a' - 'A')) : c);
  }
  return stream.Finish();
}

KeyedHash::Stream::Stream(const Key& key) {
  const keyed_hash_detail::State s(key);
  v_[0] = s.v0;
  v_[1] = s.v1;
  v_[2] = s.v2;
  v_[3] = s.v3;
}

void KeyedHash::Stream::AddByte(uint8_t byte) {
  pending_ |= uint64_t{byte} << (8 * (length_ & 7));
  ++length_;
  if ((length_ & 7) != 0) return;
  keyed_hash_detail::State s(Key{0, 0});
  s.v0 = v_[0], s.v1 = v_[1], s.v2 = v_[2], s.v3 = v_[3];
  s.Compress(pending_);
  v_[0] = s.v0, v_[1] = s.v1, v_[2] = s.v2, v_[3] = s.v3;
  pending_ = 0;
}

void KeyedHash::Stream::Add(const void* data, size_t length) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < length; ++i) AddByte(p[i]);
}

uint64_t KeyedHash::Stream::Finish() const {
  keyed_hash_detail::State s(Key{0, 0});
  s.v0 = v_[0], s.v1 = v_[1], s.v2 = v_[2], s.v3 = v_[3];
  s.Compress((length_ << 56) | pending_);
  return s.Finish();
}

}  // namespace Brov
