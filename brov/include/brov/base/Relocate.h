#pragma once
// How the containers move, copy and destroy runs of items. Items that are trivially copyable move
// as bytes and need no per-item work; any other item is moved by move construction followed by
// destruction of the source, in the same order and with the same result.
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace Brov::detail {

// Moves n items from src to dst; the ranges may overlap. The source slots are left raw.
template <class T>
void RelocateItems(T* dst, T* src, size_t n) {
  if (n == 0 || dst == src) return;
  if constexpr (std::is_trivially_copyable_v<T>) {
    std::memmove(static_cast<void*>(dst), static_cast<const void*>(src), n * sizeof(T));
  } else if (dst < src) {
    for (size_t i = 0; i < n; ++i) {
      ::new (static_cast<void*>(dst + i)) T(std::move(src[i]));
      src[i].~T();
    }
  } else {
    for (size_t i = n; i-- > 0;) {
      ::new (static_cast<void*>(dst + i)) T(std::move(src[i]));
      src[i].~T();
    }
  }
}

// Copy-constructs n items into raw slots.
template <class T>
void CopyItems(T* dst, const T* src, size_t n) {
  if constexpr (std::is_trivially_copyable_v<T>) {
    if (n) std::memcpy(static_cast<void*>(dst), static_cast<const void*>(src), n * sizeof(T));
  } else {
    for (size_t i = 0; i < n; ++i) ::new (static_cast<void*>(dst + i)) T(src[i]);
  }
}

// Destroys n items in index order; nothing for items that need no destruction.
template <class T>
void DestroyItems(T* items, size_t n) {
  if constexpr (!std::is_trivially_destructible_v<T>) {
    for (size_t i = 0; i < n; ++i) items[i].~T();
  }
}

}  // namespace Brov::detail
