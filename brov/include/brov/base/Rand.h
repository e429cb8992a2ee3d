#pragma once
// The engine's random numbers: an R250 lagged generator of 32-bit words (each output is the
// XOR of two table words 147 places apart in a ring of 250) and a one-word multiplicative
// step that objects use as a cheap private generator.

namespace Brov {

class Rand {
 public:
  // Index 0, both arrays allocated and zeroed: NextInt before Randomise gives 0.
  Rand();
  ~Rand();
  Rand(const Rand&) = delete;
  Rand& operator=(const Rand&) = delete;

  // Fills the table from the clocks (platform::Clock, which tests may replace) through Seed
  // steps and makes the table's words linearly independent, so the generator has its full
  // period.
  void Randomise();

  // The next 32-bit output.
  int NextInt();
  // A value from low to high inclusive, every value equally likely.
  int NextInt(int low, int high);

  // One step of the multiplicative generator (multiplier 16807, modulus 2^32 - 1) on a
  // caller's state word; stores and returns the new state.
  static unsigned int Seed(unsigned int* state);

  // The process-wide generator.
  static Rand& Global();

 private:
  friend class RandTestAccess;

  int index_;
  int lag_;
  int size_;
  int seedSize_;
  unsigned char flag_;
  unsigned int* seeds_;
  unsigned int* table_;
};

}  // namespace Brov
