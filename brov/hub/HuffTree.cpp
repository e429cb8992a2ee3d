#include <cstring>

#include "brov/Alloc.h"
#include "brov/ExceptionHandler.h"
#include "brov/LZSSCompress.h"

namespace Brov {

namespace {

constexpr HuffTreeInd kLeafFlag = 0x8000;
constexpr HuffTreeInd kUnattached = -2;
constexpr uint32_t kMaxRootCount = 0x7FFF;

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

}  // namespace

bool HuffTree::Init(int symbols) {
  const HuffTreeInd n = (symbols + 1) & ~1;
  if (n < 2 || n > 0x7FFF) return false;
  if (n != leaves || !freq) {
    Free();
    const size_t count = static_cast<size_t>(2 * n - 1);
    freq = static_cast<uint32_t*>(Alloc::New(count * sizeof(uint32_t)));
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
  Reset(*this);
  return true;
}

void HuffTree::Free() {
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
  HuffTreeInd a = leafOf[symbol];
  do {
    const uint32_t k = ++freq[a];
    if (freq[a + 1] < k) {
      // Keep the counts ordered: trade places with the last node still below k. The root
      // counts at least k, so the scan stops below it.
      HuffTreeInd l = a + 1;
      while (freq[l + 1] < k) ++l;
      freq[a] = freq[l];
      freq[l] = k;
      const HuffTreeInd ca = children[a];
      const HuffTreeInd cl = children[l];
      children[a] = cl;
      children[l] = ca;
      Relink(*this, ca, l);
      Relink(*this, cl, a);
      a = l;
    }
    a = parents[a];
  } while (a != root);
  ++freq[root];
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
  return leafCount == leaves;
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
  if (gRebuildHook) gRebuildHook(t);
}

}  // namespace Brov
