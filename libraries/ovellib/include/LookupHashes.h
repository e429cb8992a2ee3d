#pragma once
// The hashers of the validation library's look-up tables. Names and message texts come from
// configurations, whose author chooses them: a text is hashed by the keyed hash its interned node
// already carries (drawn per process), so chosen names cannot be made to share a bucket. Objects
// are looked up by address, which no file chooses.
#include <cstddef>
#include <cstdint>

#include "brov/base/PString.h"

namespace OvelLib {

// A text as a table key: its interned node, with the empty text (the null handle or a
// zero-length node, which compare equal) as null. Two texts are equal exactly when their keys are.
inline const Brov::PString::Node* TextKey(const Brov::PString& text) {
  return text.Length() ? text.GetNode() : nullptr;
}

// The keyed hash of a text key (0 for the empty text).
inline size_t TextKeyHash(const Brov::PString::Node* key) { return key ? key->hash : 0; }

// Spreads an address over all bits: objects lie at multiples of their alignment.
inline size_t AddressMix(const void* address) {
  uint64_t h = reinterpret_cast<uintptr_t>(address);
  h ^= h >> 29;
  h *= 0x9E3779B97F4A7C15ull;
  return static_cast<size_t>(h ^ (h >> 32));
}

// Tables keyed by texts, names compared as interned texts compare.
struct TextHash {
  size_t operator()(const Brov::PString& text) const { return TextKeyHash(TextKey(text)); }
  size_t operator()(const Brov::PString::Node* key) const { return TextKeyHash(key); }
};

// Tables keyed by objects.
struct AddressHash {
  size_t operator()(const void* address) const { return AddressMix(address); }
};

}  // namespace OvelLib
