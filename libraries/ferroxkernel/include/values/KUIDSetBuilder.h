#pragma once
// KUIDSetBuilder: fills a KUID set (a KUIDList: each KUID once, in the order first added, no null
// KUID) from many entries, a file's, a package's or a server reply's, with a table of the KUIDs
// beside the list: each entry costs one look-up in place of AddKUIDToSet's walk along the list,
// so reading N entries costs N and not N squared. The list gets exactly what AddKUIDToSet called
// once per entry would have given it.
//
// KUIDs taken out (Remove) leave the list when the builder finishes (Finish, or its end), in one
// pass over the list; until then only Contains and Add see them gone.
//
// A list that comes in holding a KUID twice, or the null KUID, was not made as a set: the builder
// then works on the list itself, as AddKUIDToSet and a search of the list would.
#include <cstdint>
#include <vector>

#include "KUIDHashTable.h"
#include "KUIDSet.h"

class KUIDSetBuilder {
 public:
  // Starts from the list as it stands.
  explicit KUIDSetBuilder(KUIDList& list);
  ~KUIDSetBuilder() { TakeOutRemoved(); }
  KUIDSetBuilder(const KUIDSetBuilder&) = delete;
  KUIDSetBuilder& operator=(const KUIDSetBuilder&) = delete;

  // Room for this many more KUIDs; a count that data already read backs.
  void Reserve(uint32_t more);
  // AddKUIDToSet: appends the KUID unless it is null or held; true when appended.
  bool Add(const KUID& kuid);
  bool Contains(const KUID& kuid) const;
  // Takes the first of the KUID out, as removing the list's first equal item would; true when
  // it was held.
  bool Remove(const KUID& kuid);
  // Takes the removed KUIDs out of the list. The builder can go on after it.
  void Finish();

  KUIDList& List() { return m_list; }

 private:
  void Seed();
  // Takes the items removed since the last Finish out of the list; answers whether any were.
  bool TakeOutRemoved();

  KUIDList& m_list;
  // Each KUID held, filed with its place in the list (removed items counted until Finish).
  KUIDHashTable m_places;
  uint32_t m_next = 0;          // the place the next KUID added takes
  std::vector<bool> m_removed;  // by place: taken out since the last Finish
  bool m_anyRemoved = false;
  bool m_plain = false;  // the list was not a set: work on it directly
};
