/*
 * Keeps a list of authors, each with a name, a profile and a user id, and finds them by name
 * without regard to case or by user id. Two maps lead from those keys to positions in m_entries
 * and are rebuilt at the first look-up that finds them marked stale. Erasing an entry shifts the
 * positions after it, so neither map may outlive a change to the list.
 */
#include "search/KELAuthorTable.h"

#include <algorithm>

#include "database/KELDatabase.h"
#include "platform/CrtNumbers.h"
#include "text/TextCompare.h"

namespace {

// The text up to its end, each byte in its case-free compare order: texts that compare equal
// without regard to case have the same folded form, and only they.
std::string FoldedName(const char* text) {
  std::string folded;
  for (const char* p = text; *p; ++p) folded += static_cast<char>(TextNoCaseOrder(static_cast<unsigned char>(*p)));
  return folded;
}

}  // namespace

KELAuthorTable::~KELAuthorTable() = default;

void KELAuthorTable::OnBound(int32_t, int32_t) {}

int32_t KELAuthorTable::GetUserID(const char* text) const {
  if (!text || !*text) return 0;
  // "#42" returns 42 whether or not the table knows that user; "#0" and "#abc" fall through and
  // are sought as names.
  if (text[0] == '#') {
    const char* end = nullptr;
    const int32_t id = platform::CrtStrtol(text + 1, &end, 10);
    if (end != text + 1 && id != 0) return id;
  }
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_byNameValid) {
    m_byName.clear();
    for (size_t i = 0; i < m_entries.size(); ++i) m_byName.emplace(FoldedName(m_entries[i].name.c_str()), i);
    m_byNameValid = true;
  }
  const auto found = m_byName.find(FoldedName(text));
  return found == m_byName.end() ? 0 : m_entries[found->second].userID;
}

bool KELAuthorTable::BindProfileName(int32_t profileID, const char* name, int32_t userID) {
  if (profileID == -1 || !name || !*name) return false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
      if (it->profileID == profileID) {
        // A profile bound again without a user id keeps its old one: {"Ann", 7, 50} bound as 7,
        // "Bea", 0 becomes {"Bea", 7, 50}.
        if (userID == 0) userID = it->userID;
        m_entries.erase(it);
        break;
      }
      if (CompareTextNoCase(it->name.c_str(), name) == 0) {
        m_entries.erase(it);
        break;
      }
      if (it->userID == userID) it->userID = 0;
      ++it;
    }
    m_entries.push_back({name, profileID, userID});
    EntriesChanged();
    // Runs with m_lock held, so code in OnBound must not call GetUserID or GetEntries, which lock
    // the same mutex.
    OnBound(profileID, userID);
  }
  // Outside the table's lock: the index writer holds the file-step lock while it writes the
  // table.
  KELGetAssetIndex().Touch(4);
  return true;
}

// Takes no lock itself, and the result points into m_entries: it is good only until the list next
// changes.
const KELAuthorEntry* KELAuthorTable::FindUser(int32_t userID) {
  if (userID == 0) return nullptr;
  if (!m_byUserValid) {
    m_byUser.clear();
    for (size_t i = 0; i < m_entries.size(); ++i)
      if (m_entries[i].userID != 0) m_byUser.emplace(m_entries[i].userID, i);  // the first stays
    m_byUserValid = true;
  }
  auto found = m_byUser.find(userID);
  return found == m_byUser.end() ? nullptr : &m_entries[found->second];
}

// Measures m_byUser as last built, without bringing it up to date first.
size_t KELAuthorTable::LargestUserBucket() const {
  std::lock_guard<std::mutex> guard(m_lock);
  size_t largest = 0;
  for (size_t b = 0; b < m_byUser.bucket_count(); ++b) largest = std::max(largest, m_byUser.bucket_size(b));
  return largest;
}

std::vector<KELAuthorEntry> KELAuthorTable::GetEntries() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_entries;
}
