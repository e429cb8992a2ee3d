#pragma once
// Authors' names for user ids and back, answered by the author profiles. The profile table
// installs itself here; without it no name is known.
#include <cstdint>

#include "brov/base/PString.h"

// What the author queries need of the profile table.
class KELAuthorDirectory {
 public:
  virtual ~KELAuthorDirectory();
  // "-" for 0, "unknown" for -2, the maker's name for other negative ids, the profile name of a
  // known id, else "#" and the id (and the profile is asked for).
  virtual Brov::PString GetAuthorName(int32_t userId) = 0;
  // The id of the first profile of that name (letters in either case); 0 when none.
  virtual int32_t GetUserID(const char* name) = 0;
};

// Null removes the directory.
void KELSetAuthorDirectory(KELAuthorDirectory* directory);
// The directory installed now (null when none).
KELAuthorDirectory* KELGetAuthorDirectory();

// name = the author's name; true when it is not empty. Takes no database lock.
bool KELGetAuthorName(int32_t userId, Brov::PString& name);
// "#1234" reads as id 1234; any other name is looked up. True when the id is not 0.
bool KELGetAuthorID(const Brov::PString& name, int32_t& id);
