#include "brov/base/Rand.h"

#include <cstring>
#include <cstdint>
#include <new>

#include "brov/base/Alloc.h"
#include "platform/Clock.h"

namespace Brov {
namespace {

constexpr int kLag = 147;
constexpr int kSize = 250;
constexpr int kSeedSize = 100;

// Calendar seconds and the monotonic counter mixed into one word.
unsigned int ClockSeed() {
  const uint64_t seconds = platform::CalendarSeconds();
  const uint64_t nanoseconds = platform::MonotonicNanoseconds();
  const uint64_t mixed = seconds * 1000003u ^ nanoseconds ^ (nanoseconds >> 32);
  return static_cast<unsigned int>(mixed ^ (mixed >> 32));
}

unsigned int* NewWords(int count) {
  void* p = Alloc::New(sizeof(unsigned int) * count);
  if (!p) throw std::bad_alloc();
  std::memset(p, 0, sizeof(unsigned int) * count);
  return static_cast<unsigned int*>(p);
}

}  // namespace

Rand::Rand()
    : index_(0), lag_(kLag), size_(kSize), seedSize_(kSeedSize), flag_(0),
      seeds_(NewWords(kSeedSize)), table_(NewWords(kSize)) {}

Rand::~Rand() {
  Alloc::Delete(seeds_);
  Alloc::Delete(table_);
}

Rand& Rand::Global() {
  static Rand instance;
  return instance;
}

unsigned int Rand::Seed(unsigned int* state) {
  unsigned int s = *state;
  if (s <= 255546u) {
    s = static_cast<unsigned int>((static_cast<unsigned long long>(s) * 16807u) % 4294967295u);
  } else {
    // Schrage's decomposition, q = 255546, r = 5673, in wrapping 32-bit arithmetic.
    unsigned int t = (s % 255546u) * 16807u - (s / 255546u) * 5673u;
    if (static_cast<int>(t) <= 0) t -= 1u;
    s = t;
  }
  *state = s;
  return s;
}

void Rand::Randomise() {
  unsigned int state = ClockSeed();
  if (state == 0) state = 1;  // 0 is a fixed point of the multiplicative step
  // The seed buffer is refilled with Seed steps and drained into the table.
  int used = seedSize_;
  auto next = [&]() {
    if (used == seedSize_) {
      for (int i = 0; i < seedSize_; ++i) seeds_[i] = Seed(&state);
      used = 0;
    }
    return seeds_[used++];
  };
  for (int i = 0; i < size_; ++i) table_[i] = next();
  // Set a diagonal of bits in 32 words spread over the table so that the words are linearly
  // independent over GF(2); without it the shift register could fall into a short cycle.
  unsigned int mask = 0xFFFFFFFFu, msb = 0x80000000u;
  for (int j = 0; j < 32; ++j) {
    const int k = 7 * j + 3;
    table_[k] = (table_[k] & mask) | msb;
    mask >>= 1;
    msb >>= 1;
  }
  index_ = 0;
}

int Rand::NextInt() {
  const int i = index_;
  const int j = i >= lag_ ? i - lag_ : i + size_ - lag_;
  const unsigned int out = table_[i] ^ table_[j];
  table_[i] = out;
  index_ = i + 1 < size_ ? i + 1 : 0;
  return static_cast<int>(out);
}

int Rand::NextInt(int low, int high) {
  if (high < low) {
    const int t = low;
    low = high;
    high = t;
  }
  const unsigned long long span =
      static_cast<unsigned long long>(static_cast<long long>(high) - low) + 1u;
  if (span > 0xFFFFFFFFull) return NextInt();  // the full 32-bit range
  // Reject the top partial stripe so every value keeps the same share.
  const unsigned long long limit = 0x100000000ull - (0x100000000ull % span);
  unsigned long long u;
  do {
    u = static_cast<unsigned int>(NextInt());
  } while (u >= limit);
  return static_cast<int>(static_cast<long long>(low) + static_cast<long long>(u % span));
}

}  // namespace Brov
