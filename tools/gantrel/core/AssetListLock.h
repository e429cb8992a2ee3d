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
  // For a thread that takes the lock again and again in a long job, called between two holds
  // (never while holding it): lets threads waiting for the lock have it first, for at most a
  // couple of milliseconds. The lock is not fair, so without this a job that takes it back at
  // once can keep the window's thread waiting until the job ends.
  static void LetWaitersIn();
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
