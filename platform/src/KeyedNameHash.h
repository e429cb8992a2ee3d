#pragma once
// KeyedNameHash: the hash of the platform layer's tables whose keys come from outside the
// process (names read from disk). Whoever names the files chooses the keys; under a fixed hash
// they could be chosen to share one bucket and turn each look-up into a walk over all of them.
// This is SipHash-1-3 under a 128-bit key drawn once per process from the system's random
// source, so where a name lands cannot be told without the key. The engine keeps its own keyed
// hash above this layer; this one serves the layer's own tables, which cannot depend on it.
//
// The key changes from run to run: nothing these hashes order may reach a file or the screen.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

struct KeyedNameHash {
  using is_transparent = void;
  // The hash of these bytes under the process's key.
  static uint64_t Bytes(const void* data, size_t length);
  size_t operator()(std::string_view text) const { return Bytes(text.data(), text.size()); }
  size_t operator()(const std::string& text) const { return Bytes(text.data(), text.size()); }
};

}  // namespace platform
