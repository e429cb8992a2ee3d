#pragma once
// The content checksum: a running sum of 32-bit little-endian words and the number of bytes
// counted, combined over trees of files. Packages keep the checksum of an asset's files in
// text form so that a reader can tell whether the files were changed.
#include <cstdint>

#include "brov/base/files/File.h"
#include "brov/base/PString.h"

class Checksum {
 public:
  uint32_t sum = 0;
  uint32_t size = 0;

  void Clear() { sum = size = 0; }
  void Set(uint32_t newSize, uint32_t newSum) {
    size = newSize;
    sum = newSum;
  }
  bool IsEmpty() const { return size == 0; }
  bool IsSet() const { return size != 0; }
  bool operator==(const Checksum& other) const { return sum == other.sum && size == other.size; }

  void Add(const Checksum& other);
  Checksum operator+(const Checksum& other) const;
  // "size:sum", both as signed decimals.
  Brov::PString GetText() const;
};

// Four bytes or fewer give the empty checksum; 1 to 3 trailing bytes are not counted.
Checksum ChecksumOfBlock(const void* bytes, uint32_t n);
// The file's whole words from its start; a file that is not open, or shorter than 4 bytes,
// gives the empty checksum.
Checksum ChecksumOfFile(Brov::File& file);
