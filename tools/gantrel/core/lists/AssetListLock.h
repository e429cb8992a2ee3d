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
  // True while the calling thread holds it (for checks: another thread's hold does not count).
  static bool HeldByThisThread();
  // For a thread that takes the lock again and again in a long job, called between two holds
  // (never while holding it): threads waiting for the lock, and the window's thread while it
  // paints a list (AssetListReading), have it first, for at most kMaxLetInMs. The lock is not
  // fair: without this, a job that takes it back at once kept the window waiting until the job
  // ended (a paint takes the lock a few times a cell, and got one cell a hold).
  static void LetWaitersIn();
  static constexpr int kMaxLetInMs = 20;

 private:
  friend class AssetListReading;
  static void BeginReading();
  static void EndReading();
};

// Holds the asset-list lock for a scope.
class AssetListGuard {
 public:
  AssetListGuard() { AssetListLock::Lock(); }
  ~AssetListGuard() { AssetListLock::Unlock(); }
  AssetListGuard(const AssetListGuard&) = delete;
  AssetListGuard& operator=(const AssetListGuard&) = delete;
};

// Marks a scope in which a thread reads the lists often without holding the lock throughout (a
// paint, which takes it per cell): long jobs hold back between their holds until it ends.
class AssetListReading {
 public:
  AssetListReading() { AssetListLock::BeginReading(); }
  ~AssetListReading() { AssetListLock::EndReading(); }
  AssetListReading(const AssetListReading&) = delete;
  AssetListReading& operator=(const AssetListReading&) = delete;
};

}  // namespace gantrel
