#include "brov/model/OldMeshBoneTree.h"

#include "brov/model/ParticleBone.h"

namespace Brov {

namespace {

bool IsEmpty(const PString& text) { return !text.Text() || !*text.Text(); }

}  // namespace

int OldMeshBoneTree::Build(const std::vector<Record>& records, ParticleBone*& root) {
  root = nullptr;
  const size_t n = records.size();
  int64_t rootIndex = -1;
  for (size_t i = 0; i < n && rootIndex < 0; ++i)
    if (IsEmpty(records[i].parentName)) rootIndex = static_cast<int64_t>(i);
  if (rootIndex < 0) return RES_OK;

  // Parent of each record by name (first match, never itself); -1 for parentless records.
  std::vector<int64_t> parent(n, -1);
  for (size_t i = 0; i < n; ++i) {
    if (IsEmpty(records[i].parentName)) continue;
    for (size_t j = 0; j < n && parent[i] < 0; ++j)
      if (records[j].name == records[i].parentName) parent[i] = static_cast<int64_t>(j);
    if (parent[i] == static_cast<int64_t>(i)) parent[i] = -1;
  }
  // A record whose chain does not end at a parentless record is in, or leads into, a loop.
  // Decided on the links as named, before any is changed; each record is walked once.
  enum : uint8_t { kUnseen, kOnPath, kReachesRoot, kLoops };
  std::vector<uint8_t> state(n, kUnseen);
  std::vector<size_t> path;
  for (size_t i = 0; i < n; ++i) {
    path.clear();
    size_t at = i;
    uint8_t outcome = kReachesRoot;
    for (;;) {
      if (state[at] == kOnPath) {
        outcome = kLoops;
        break;
      }
      if (state[at] != kUnseen) {
        outcome = state[at];
        break;
      }
      state[at] = kOnPath;
      path.push_back(at);
      if (parent[at] < 0) break;
      at = static_cast<size_t>(parent[at]);
    }
    for (size_t p : path) state[p] = outcome;
  }
  for (size_t i = 0; i < n; ++i)
    if (static_cast<int64_t>(i) != rootIndex && (parent[i] < 0 || state[i] == kLoops)) parent[i] = rootIndex;

  // Levels below the root, through the now loop-free links; each record is walked once.
  std::vector<uint32_t> depth(n, 0);
  for (size_t i = 0; i < n; ++i) {
    path.clear();
    size_t at = i;
    uint32_t above = 0;
    for (;;) {
      if (depth[at] != 0) {
        above = depth[at];
        break;
      }
      path.push_back(at);
      if (parent[at] < 0) break;
      at = static_cast<size_t>(parent[at]);
    }
    for (size_t k = path.size(); k-- > 0;) {
      depth[path[k]] = ++above;
      if (above > kMaxDepth) return RES_FORMAT;
    }
  }

  std::vector<ParticleBone*> made(n);
  for (size_t i = 0; i < n; ++i) {
    ParticleBone* bone = new ParticleBone;
    bone->SetName(records[i].name);
    bone->SetReferenceFrame(records[i].position, records[i].orientation);
    bone->SetFramePosition(records[i].position);
    bone->SetFrameOrientation(records[i].orientation);
    made[i] = bone;
  }
  for (size_t i = 0; i < n; ++i)
    if (parent[i] >= 0) made[static_cast<size_t>(parent[i])]->Add(made[i]);
  root = made[static_cast<size_t>(rootIndex)];
  return RES_OK;
}

}  // namespace Brov
