#pragma once
// KELAuthorTable: the authors known by name, each entry binding a community profile (its id and
// name) to the user id that the author's KUIDs carry. Entries keep the order of binding. The
// table has a lock of its own, taken inside the database lock and never around it, because the
// author look-ups run on the views' worker threads while the idle step binds new names.
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "brov/base/KeyedHash.h"

struct KELAuthorEntry {
  std::string name;
  int32_t profileID = 0;
  int32_t userID = 0;
};

class KELAuthorTable {
 public:
  virtual ~KELAuthorTable();

  // "" gives 0; "#<n>" with n not 0 gives n; else the user id of the first entry of that name
  // (letters in either case); 0 when none.
  int32_t GetUserID(const char* text) const;
  // Binds a profile's name to a user id (0: keep the one bound to the profile before). Refuses
  // profile id -1 and an empty name. Marks the index changed.
  bool BindProfileName(int32_t profileID, const char* name, int32_t userID);

  // A copy of the entries.
  std::vector<KELAuthorEntry> GetEntries() const;
  // The most user ids that share one bucket of the table by user id (as the last look-up left
  // it): how far any look-up may have to go.
  size_t LargestUserBucket() const;

 protected:
  // Called under the lock once a profile and a user id are bound, so that pending requests for
  // them are forgotten.
  virtual void OnBound(int32_t profileID, int32_t userID);

  // The first entry bound to a user id (0 never matches), under the lock; the map from user ids
  // to entries is made again after the entries changed.
  const KELAuthorEntry* FindUser(int32_t userID);
  // Under the lock, after any change of m_entries.
  void EntriesChanged() {
    m_byUserValid = false;
    m_byNameValid = false;
  }

  mutable std::mutex m_lock;
  std::vector<KELAuthorEntry> m_entries;

 private:
  // User id: position of its first entry. The ids come from profiles and index files that anyone
  // may write: keyed, so that no set of them can share one bucket.
  std::unordered_map<int32_t, size_t, Brov::KeyedStdHash> m_byUser;
  bool m_byUserValid = false;
  // Name, each byte in its case-free compare order: position of its first entry. Made again by
  // the first name look-up after the entries changed; the names come from the same files.
  mutable std::unordered_map<std::string, size_t, Brov::KeyedStdHash> m_byName;
  mutable bool m_byNameValid = false;
};
