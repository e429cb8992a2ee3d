#pragma once
// KeyedHash: the hash of every in-memory table whose keys come from outside the process (index
// and patch files, packages, archives, configurations, downloaded lists, names read from files).
// Whoever writes such a file chooses its keys; under a fixed hash, published or not, keys can be
// chosen to share one bucket or one run of slots and turn each look-up into a walk over all of
// them. This is SipHash-1-3 under a 128-bit key drawn once per process from the system's random
// source: where a key lands cannot be told without the key, and collisions found for one process
// do not carry over to the next.
//
// The key changes from run to run, so nothing these hashes order may reach a file, the screen
// or another process: a table whose order is written keeps its own fixed hash for that order.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Brov {

class KeyedHash {
 public:
  struct Key {
    uint64_t k0;
    uint64_t k1;
  };

  // The hash of these bytes.
  static uint64_t Bytes(const void* data, size_t length) { return BytesUnder(ProcessKey(), data, length); }
  // The same as Bytes of the 8 bytes of the word, least significant first.
  static uint64_t Word(uint64_t word);
  // The same as Bytes of the 12 bytes of word and half, least significant first.
  static uint64_t WordAndHalf(uint64_t word, uint32_t half);
  // The same as Bytes of the 16 bytes of first and second, least significant first.
  static uint64_t Words(uint64_t first, uint64_t second);
  // The hash of three 32-bit numbers (a KUID's user id, content id and version), for the
  // tables looked up most often, where the byte form's rounds would cost more than the look-up's
  // memory reads. The numbers are multiplied by three secret 64-bit multipliers drawn with the
  // key, summed with a secret offset (for any two different triples, the top 33 bits of that sum
  // agree with a chance of at most 2^-32 over the secrets: which triples meet cannot be told
  // without them), then spread by a fixed bijection so that the low bits a table takes depend on
  // the whole sum. Not the value of Bytes of the twelve bytes.
  static uint64_t Numbers(uint32_t a, uint32_t b, uint32_t c);
  // The hash of the text with ASCII capitals taken as small letters, for tables whose names
  // compare without regard to case: texts equal but for that case hash alike.
  static uint64_t FoldedText(const char* text, size_t length);

  // This process's key, drawn on first use.
  static const Key& ProcessKey() {
    if (!ready_.load(std::memory_order_acquire)) [[unlikely]]
      DrawKey();
    return key_;
  }

  // This process's multipliers and offset of Numbers, drawn with the key.
  static const uint64_t* NumberSecrets() {
    if (!ready_.load(std::memory_order_acquire)) [[unlikely]]
      DrawKey();
    return numberSecrets_;
  }

  // The hash under a given key with the given numbers of compression and finishing rounds
  // (1 and 3 here): for checks against published values.
  static uint64_t BytesUnder(const Key& key, const void* data, size_t length, int compressionRounds = 1,
                             int finishingRounds = 3);

  // Builds the hash of a text fed in pieces: the result equals Bytes of all the pieces joined.
  class Stream {
   public:
    Stream() : Stream(ProcessKey()) {}
    explicit Stream(const Key& key);
    void Add(const void* data, size_t length);
    void AddByte(uint8_t byte);
    uint64_t Finish() const;

   private:
    uint64_t v_[4];
    uint64_t pending_ = 0;  // bytes not yet making a whole word, least significant first
    uint64_t length_ = 0;
  };

 private:
  friend class Stream;
  static void DrawKey();
  static std::atomic<bool> ready_;
  static Key key_;
  static uint64_t numberSecrets_[4];
};

// The hasher of standard unordered containers whose keys come from outside: texts and numbers.
struct KeyedStdHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return KeyedHash::Bytes(text.data(), text.size()); }
  size_t operator()(const std::string& text) const { return KeyedHash::Bytes(text.data(), text.size()); }
  size_t operator()(const char* text) const { return (*this)(std::string_view(text)); }
  size_t operator()(int32_t value) const { return KeyedHash::Word(static_cast<uint32_t>(value)); }
  size_t operator()(uint32_t value) const { return KeyedHash::Word(value); }
  size_t operator()(int64_t value) const { return KeyedHash::Word(static_cast<uint64_t>(value)); }
  size_t operator()(uint64_t value) const { return KeyedHash::Word(value); }
};

namespace keyed_hash_detail {

inline uint64_t Rotate(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct State {
  uint64_t v0, v1, v2, v3;
  explicit State(const KeyedHash::Key& key)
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
  // One word in, with one compression round.
  void Compress(uint64_t word) {
    v3 ^= word;
    Round();
    v0 ^= word;
  }
  uint64_t Finish() {
    v2 ^= 0xff;
    Round();
    Round();
    Round();
    return v0 ^ v1 ^ v2 ^ v3;
  }
};

}  // namespace keyed_hash_detail

inline uint64_t KeyedHash::Word(uint64_t word) {
  keyed_hash_detail::State s(ProcessKey());
  s.Compress(word);
  s.Compress(uint64_t{8} << 56);
  return s.Finish();
}

inline uint64_t KeyedHash::WordAndHalf(uint64_t word, uint32_t half) {
  keyed_hash_detail::State s(ProcessKey());
  s.Compress(word);
  s.Compress((uint64_t{12} << 56) | half);
  return s.Finish();
}

inline uint64_t KeyedHash::Words(uint64_t first, uint64_t second) {
  keyed_hash_detail::State s(ProcessKey());
  s.Compress(first);
  s.Compress(second);
  s.Compress(uint64_t{16} << 56);
  return s.Finish();
}

inline uint64_t KeyedHash::Numbers(uint32_t a, uint32_t b, uint32_t c) {
  const uint64_t* m = NumberSecrets();
  uint64_t s = m[0] * a + m[1] * b + m[2] * c + m[3];
  s ^= s >> 33;
  s *= 0xff51afd7ed558ccdull;
  s ^= s >> 33;
  s *= 0xc4ceb9fe1a85ec53ull;
  s ^= s >> 33;
  return s;
}

}  // namespace Brov
