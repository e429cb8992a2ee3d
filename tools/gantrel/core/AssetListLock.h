#pragma once
// The one lock that guards the item arrays of every asset list of the views. The views' worker
// threads and the user-interface thread take it around every change of a list's items and
// every read of them that may race such a change. It is recursive: a holder may take it again.
namespace gantrel {

class AssetListLock {
 public:
  static void Lock();
  static void Unlock();
  // False at once when another thread holds it.
  static bool TryLock();
};

// Holds the asset-list lock for a scope.
class AssetListGuard {
 public:
  AssetListGuard() { AssetListLock::Lock(); }
  ~AssetListGuard() { AssetListLock::Unlock(); }
  AssetListGuard(const AssetListGuard&) = delete;
  AssetListGuard& operator=(const AssetListGuard&) = delete;
};

}  // namespace gantrel
