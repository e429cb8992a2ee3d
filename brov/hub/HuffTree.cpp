#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "brov/base/Alloc.h"
#include "brov/base/ExceptionHandler.h"
#include "brov/hub/LZSSCompress.h"

namespace Brov {

namespace {

constexpr HuffTreeInd kLeafFlag = 0x8000;
constexpr HuffTreeInd kUnattached = -2;
constexpr uint32_t kMaxRootCount = 0x7FFF;
// Counts kept past the root so that a search for the end of a run of equal counts can read
// eight at a time; larger than any real count (the signed compare sees them as the largest).
constexpr HuffTreeInd kCountPadding = 8;
constexpr uint32_t kPaddingCount = 0x7FFFFFFF;

HuffTree::RebuildHook gRebuildHook = nullptr;

bool IsLeaf(HuffTree const& t, HuffTreeInd node) { return (t.children[node] & kLeafFlag) != 0; }

// Points whatever hangs below a node (a leaf's symbol or an inner node's two children) at its
// new place.
void Relink(HuffTree& t, HuffTreeInd child, HuffTreeInd place) {
  if (child & kLeafFlag) {
    t.leafOf[child & 0x7FFF] = place;
  } else {
    t.parents[child] = place;
    t.parents[child + 1] = place;
  }
}

void MoveNode(HuffTree& t, HuffTreeInd from, HuffTreeInd to) {
  t.freq[to] = t.freq[from];
  t.children[to] = t.children[from];
  t.parents[to] = t.parents[from];
  Relink(t, t.children[to], to);
}

// The last node from `from` on whose count is below k (freq[from] is). Counts past the root are
// padding that stops the search.
inline HuffTreeInd LastBelow(uint32_t const* freq, HuffTreeInd from, uint32_t k) {
  HuffTreeInd l = from;
#if defined(__SSE2__)
  // Eight counts at a time: the run of counts below k is the run of low set bits of the mask.
  const __m128i limit = _mm_set1_epi32(static_cast<int>(k));
  for (;;) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<__m128i const*>(freq + l + 1));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<__m128i const*>(freq + l + 5));
    const uint32_t below = static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(lo, limit)))) |
                           static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(hi, limit)))) << 4;
    const int run = std::countr_one(below);
    l += run;
    if (run < 8) return l;
  }
#else
  while (freq[l + 1] < k) ++l;
  return l;
#endif
}

// Makes the table entries whose bits start with `code` (depth bits, first bit lowest) again,
// from node s that those bits reach; `path` holds the nodes passed to s.
void FillBelow(HuffTree& t, HuffTreeInd s, int depth, uint32_t code, HuffTreeInd* path) {
  const int bits = t.tableBits;
  if (depth == bits || (t.children[s] & kLeafFlag)) {
    const uint32_t entry = static_cast<uint32_t>(s) | static_cast<uint32_t>(depth) << 16;
    for (uint32_t rest = 0; rest < (1u << (bits - depth)); ++rest) {
      const uint32_t i = code | rest << depth;
      t.table[i] = entry;
      std::memcpy(t.tablePaths + static_cast<size_t>(i) * static_cast<size_t>(bits), path,
                  static_cast<size_t>(depth) * sizeof(HuffTreeInd));
    }
    return;
  }
  t.topOf[s] = 0x80000000u | static_cast<uint32_t>(depth) << 16 | code;
  for (HuffTreeInd b = 0; b < 2; ++b) {
    const HuffTreeInd child = t.children[s] + b;
    path[depth] = child;
    FillBelow(t, child, depth + 1, code | static_cast<uint32_t>(b) << depth, path);
  }
}

// Node s has traded places: when table entries pass through it to nodes below, makes them
// again. Its mark says where it was when a table walk last passed it; whether entries still
// pass it there is read from the table (a mark can be stale, and so can an entry that ends at a
// leaf that has become an inner node since, with nothing filled below it).
inline void RefillAt(HuffTree& t, HuffTreeInd s) {
  const uint32_t mark = t.topOf[s];
  if (!(mark & 0x80000000u)) return;
  t.topOf[s] = 0;  // marked again below while s is an inner node the table passes
  const int depth = static_cast<int>((mark >> 16) & 0xFF);
  const uint32_t code = mark & 0xFFFF;
  HuffTreeInd const* passed = t.tablePaths + static_cast<size_t>(code) * static_cast<size_t>(t.tableBits);
  if (depth == 0 || static_cast<int>(t.table[code] >> 16) <= depth || passed[depth - 1] != s) return;
  // The nodes above s are as they were: s traded places with a node neither above nor below it.
  HuffTreeInd path[16];
  std::memcpy(path, passed, static_cast<size_t>(depth) * sizeof(HuffTreeInd));
  FillBelow(t, s, depth, code, path);
}

void FillTable(HuffTree& t) {
  std::memset(t.topOf, 0, static_cast<size_t>(t.nodes) * sizeof(uint32_t));
  HuffTreeInd path[16];
  FillBelow(t, t.root, 0, 0, path);
}

// Node a's count has just become k, past its successor's: moves it above the last node still
// below k (the root counts at least k, so the search stops below it) and answers its new index.
inline HuffTreeInd SwapUp(HuffTree& t, HuffTreeInd a, uint32_t k) {
  uint32_t* const freq = t.freq;
  HuffTreeInd* const children = t.children;
  const HuffTreeInd l = LastBelow(freq, a + 1, k);
  freq[a] = freq[l];
  freq[l] = k;
  const HuffTreeInd ca = children[a];
  const HuffTreeInd cl = children[l];
  children[a] = cl;
  children[l] = ca;
  Relink(t, ca, l);
  Relink(t, cl, a);
  if (t.table) {
    RefillAt(t, a);
    RefillAt(t, l);
  }
  return l;
}

// Counts one more at node a and at every node above it, keeping the counts ordered along the
// indices: a node whose count would pass the next node's first trades places with the last node
// still below its new count.
void CountUp(HuffTree& t, HuffTreeInd a) {
  uint32_t* const freq = t.freq;
  HuffTreeInd const* const parents = t.parents;
  const HuffTreeInd root = t.root;
  do {
    const uint32_t k = ++freq[a];
    if (freq[a + 1] < k) a = SwapUp(t, a, k);
    a = parents[a];
  } while (a != root);
  ++freq[root];
}

void Reset(HuffTree& t) {
  const HuffTreeInd n = t.leaves;
  for (HuffTreeInd i = 0; i < n; ++i) {
    t.freq[i] = 1;
    t.children[i] = kLeafFlag | i;
    t.leafOf[i] = i;
  }
  for (HuffTreeInd node = n, first = 0; node < t.nodes; ++node, first += 2) {
    t.children[node] = first;
    t.freq[node] = t.freq[first] + t.freq[first + 1];
    t.parents[first] = node;
    t.parents[first + 1] = node;
  }
  t.parents[t.root] = -1;
}

#if BROV_CHECKING
void ReportTreeError(char const* expression) {
  ExceptionHandler::AssertInit(__FILE__, __LINE__, expression);
  ExceptionHandler::Assert("HuffDecreaseFreq: error in the Huffman tree.");
}
#else
void ReportTreeError(char const*) {}
#endif

// Gives the decoder's table back; the tree itself stays.
void DropTable(HuffTree& t) {
  Alloc::Delete(t.table);
  Alloc::Delete(t.tablePaths);
  Alloc::Delete(t.topOf);
  t.table = nullptr;
  t.tablePaths = nullptr;
  t.topOf = nullptr;
  t.tableBits = 0;
}

}  // namespace

bool HuffTree::Init(int symbols) {
  const HuffTreeInd n = (symbols + 1) & ~1;
  if (n < 2 || n > 0x7FFF) return false;
  if (n != leaves || !freq) {
    Free();
    const size_t count = static_cast<size_t>(2 * n - 1);
    freq = static_cast<uint32_t*>(Alloc::New((count + kCountPadding) * sizeof(uint32_t)));
    parents = static_cast<HuffTreeInd*>(Alloc::New(count * sizeof(HuffTreeInd)));
    children = static_cast<HuffTreeInd*>(Alloc::New(count * sizeof(HuffTreeInd)));
    leafOf = static_cast<HuffTreeInd*>(Alloc::New(static_cast<size_t>(n) * sizeof(HuffTreeInd)));
    if (!freq || !parents || !children || !leafOf) {
      Free();
      return false;
    }
  }
  leaves = n;
  nodes = 2 * n - 1;
  root = nodes - 1;
  for (HuffTreeInd i = 0; i < kCountPadding; ++i) freq[nodes + i] = kPaddingCount;
  Reset(*this);
  if (table) FillTable(*this);
  return true;
}

bool HuffTree::KeepTable(int bits) {
  if (bits < 1 || bits > 12 || !freq) return false;
  if (!table || bits != tableBits) {
    DropTable(*this);
    const size_t entries = size_t{1} << bits;
    table = static_cast<uint32_t*>(Alloc::New(entries * sizeof(uint32_t)));
    tablePaths = static_cast<HuffTreeInd*>(Alloc::New(entries * static_cast<size_t>(bits) * sizeof(HuffTreeInd)));
    topOf = static_cast<uint32_t*>(Alloc::New(static_cast<size_t>(nodes) * sizeof(uint32_t)));
    if (!table || !tablePaths || !topOf) {
      DropTable(*this);
      return false;
    }
    tableBits = bits;
  }
  FillTable(*this);
  return true;
}

void HuffTree::Free() {
  DropTable(*this);
  Alloc::Delete(freq);
  Alloc::Delete(parents);
  Alloc::Delete(children);
  Alloc::Delete(leafOf);
  freq = nullptr;
  parents = children = leafOf = nullptr;
  leaves = nodes = root = 0;
}

void HuffTree::Update(int symbol) {
  if (freq[root] > kMaxRootCount) HuffDecreaseFreq(this);
  CountUp(*this, leafOf[symbol]);
}

void HuffTree::UpdateAlong(HuffTreeInd const* path, int depth) {
  if (freq[root] > kMaxRootCount) {
    const int symbol = children[path[depth - 1]] & 0x7FFF;
    HuffDecreaseFreq(this);
    CountUp(*this, leafOf[symbol]);
    return;
  }
  // While no node moves, the parents are the path's nodes; after a move the walk goes on from
  // the new place.
  uint32_t* const counts = freq;
  for (int i = depth - 1; i >= 0; --i) {
    const HuffTreeInd a = path[i];
    const uint32_t k = ++counts[a];
    if (counts[a + 1] < k) {
      const HuffTreeInd p = parents[SwapUp(*this, a, k)];
      if (p != root) {
        CountUp(*this, p);
        return;
      }
      break;
    }
  }
  ++counts[root];
}

bool HuffTree::CheckInvariants() const {
  if (!freq || parents[root] != -1) return false;
  for (HuffTreeInd i = 0; i + 1 < nodes; ++i)
    if (freq[i] > freq[i + 1]) return false;
  HuffTreeInd leafCount = 0;
  for (HuffTreeInd i = 0; i < nodes; ++i) {
    const HuffTreeInd c = children[i];
    if (c & kLeafFlag) {
      const HuffTreeInd s = c & 0x7FFF;
      if (s >= leaves || leafOf[s] != i || freq[i] == 0) return false;
      ++leafCount;
      continue;
    }
    if (c < 0 || (c & 1) || c + 1 >= i) return false;
    if (parents[c] != i || parents[c + 1] != i) return false;
    if (freq[i] != freq[c] + freq[c + 1]) return false;
  }
  if (leafCount != leaves) return false;
  // Each table entry: the node its bits reach, and the nodes passed.
  for (uint32_t i = 0; table && i < (1u << tableBits); ++i) {
    const uint32_t entry = table[i];
    const int depth = static_cast<int>(entry >> 16);
    if (depth < 1 || depth > tableBits) return false;
    HuffTreeInd const* path = tablePaths + static_cast<size_t>(i) * static_cast<size_t>(tableBits);
    HuffTreeInd node = root;
    for (int d = 0; d < depth; ++d) {
      if (children[node] & kLeafFlag) return false;
      node = children[node] + static_cast<HuffTreeInd>((i >> d) & 1);
      if (path[d] != node) return false;
    }
    if (static_cast<HuffTreeInd>(entry & 0xFFFF) != node) return false;
  }
  return true;
}

void HuffTree::SetRebuildHook(RebuildHook hook) { gRebuildHook = hook; }

void HuffDecreaseFreq(HuffTree* tree) {
  HuffTree& t = *tree;
  const HuffTreeInd root = t.root;
  for (HuffTreeInd i = 0; i <= root; ++i) {
    if (IsLeaf(t, i)) t.freq[i] = (t.freq[i] + 1) / 2;
    t.parents[i] = kUnattached;
  }
  HuffTreeInd leavesAhead = t.leaves;
  HuffTreeInd next = 0;
  HuffTreeInd freeParent = 0;
  for (;;) {
    while (next < root && t.parents[next] != kUnattached) ++next;
    if (next >= root) break;
    const HuffTreeInd node1 = next;
    const HuffTreeInd node2 = next + 1;

    while (freeParent <= root && (IsLeaf(t, freeParent) || t.parents[freeParent] != kUnattached)) {
      if (IsLeaf(t, freeParent)) --leavesAhead;
      ++freeParent;
    }
    if (freeParent > root || freeParent <= node2) {
      // Cannot happen with a tree built by these rules; start afresh rather than corrupt it,
      // the same on both sides.
      ReportTreeError(freeParent > root ? "ASSERT( freeParent <= rootNode )" : "ASSERT( freeParent > node2 )");
      Reset(t);
      break;
    }

    const uint32_t f = t.freq[node1] + t.freq[node2];
    HuffTreeInd place;
    HuffTreeInd nextFree;
    if (t.freq[freeParent - 1] > f) {
      // The new node belongs lower down: open a slot above the highest count not above f.
      HuffTreeInd q = freeParent - 1;
      while (t.freq[q] > f) --q;
      for (HuffTreeInd node = freeParent - 1; node > q; --node) MoveNode(t, node, node + 1);
      place = q + 1;
      nextFree = freeParent + 1;
    } else {
      // Leaves further up with smaller counts than the new node come down first.
      HuffTreeInd cur = freeParent;
      HuffTreeInd scan = freeParent + 1;
      while (leavesAhead > 0) {
        while (scan <= root && !IsLeaf(t, scan)) ++scan;
        if (scan > root || t.freq[scan] >= f) break;
        MoveNode(t, scan, cur);
        t.children[scan] = 0;
        t.parents[scan] = kUnattached;
        --leavesAhead;
        ++cur;
        ++scan;
      }
      place = cur;
      nextFree = cur + 1;
    }
    t.freq[place] = f;
    t.children[place] = node1;
    t.parents[place] = kUnattached;
    t.parents[node1] = place;
    t.parents[node2] = place;
    freeParent = nextFree;
    next += 2;
  }
  t.parents[root] = -1;
  if (t.table) FillTable(t);
  if (gRebuildHook) gRebuildHook(t);
}

}  // namespace Brov
