#pragma once
// Test helpers: an item that counts its live instances and catches a second destruction, and a
// walk over the chunk ring of the chunked and node lists.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

struct Counted {
  static constexpr uint32_t kAlive = 0xA11CE;
  static int& Live() {
    static int live = 0;
    return live;
  }
  static int& Errors() {
    static int errors = 0;
    return errors;
  }

  Counted(int value = 0) : value(value), state(kAlive) { ++Live(); }
  Counted(const Counted& other) : value(other.Value()), state(kAlive) { ++Live(); }
  Counted(Counted&& other) noexcept : value(other.Value()), state(kAlive) { ++Live(); }
  Counted& operator=(const Counted& other) {
    Check();
    value = other.Value();
    return *this;
  }
  ~Counted() {
    Check();
    state = 0;
    --Live();
  }
  int Value() const {
    Check();
    return value;
  }
  void Check() const {
    if (state != kAlive) ++Errors();
  }
  bool operator==(const Counted& other) const { return Value() == other.Value(); }
  bool operator<(const Counted& other) const { return Value() < other.Value(); }

  int value;
  uint32_t state;
};

// Item counts of the chunks of a list in ring order, checking the links as it goes.
template <class List>
std::vector<uint32_t> ChunkCounts(List& list) {
  std::vector<uint32_t> counts;
  auto begin = list.Begin();
  if (!begin.item) return counts;
  auto* head = begin.head;
  auto* chunk = head;
  do {
    EXPECT_EQ(chunk->Next()->Prev(), chunk);
    EXPECT_EQ(chunk->Prev()->Next(), chunk);
    counts.push_back(chunk->link.count);
    chunk = chunk->Next();
  } while (chunk != head && counts.size() < 1000000);
  return counts;
}

// The items of a list in order, walking its positions.
template <class List>
std::vector<int> ItemsOf(List& list) {
  std::vector<int> items;
  for (auto it = list.Begin(); it != list.End(); ++it) items.push_back(static_cast<int>(*it));
  return items;
}

// Index of a position counted from the list's begin; -1 for the end.
template <class List, class Position>
int IndexOf(List& list, const Position& pos) {
  if (pos == list.End()) return -1;
  int index = 0;
  for (auto it = list.Begin(); it != list.End(); ++it, ++index)
    if (it == pos) return index;
  return -2;
}

// Blocks held by a header's allocations. Only the checking build attributes blocks to their
// headers, so the release form checks nothing.
#ifdef BROV_CHECKING
#define EXPECT_HEADER_BLOCKS(file, expected) EXPECT_EQ(Brov::DebugAlloc::Get().LiveBlocksIn(file), (expected))
#else
#define EXPECT_HEADER_BLOCKS(file, expected) (void)(expected)
#endif
