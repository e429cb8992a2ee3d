#include "FolderNames.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Each folded form of the set's names, with the least name that folds to it.
std::map<std::string, std::string> LeastByFold(const std::set<std::string>& names) {
  std::map<std::string, std::string> least;
  for (const std::string& name : names) least.emplace(Lower(name), name);  // the set runs in byte order
  return least;
}

}  // namespace

// A folder's kept names through many adds and removals, with names that fold alike, against a
// plain set: removals move later names of their runs back, the table is built again as it grows
// and as removed names' bytes are dropped, and every answer stays the set's.
TEST(FolderNames, ManyChangesAnswerAsASetOfTheNames) {
  std::vector<std::string> pool;
  for (int i = 0; i < 300; ++i) {
    const std::string base = "kuid 400000 " + std::to_string(i);
    for (const std::string& name : {base, "KUID 400000 " + std::to_string(i), "Kuid 400000 " + std::to_string(i)})
      pool.push_back(name);
  }
  platform::FolderNames names;
  std::set<std::string> model;
  names.StartGathering();
  for (size_t i = 0; i < pool.size(); i += 4) {
    names.Gather(pool[i]);
    model.insert(pool[i]);
  }
  names.FinishGathering();
  uint64_t state = 7;
  const auto below = [&state](size_t n) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<size_t>(state >> 33) % n;
  };
  for (int step = 0; step < 20000; ++step) {
    // Phases that grow the folder, shrink it and hold it, so that it passes each limit both ways.
    const int phase = (step / 2500) % 3;
    const bool add = phase == 0 ? below(4) != 0 : phase == 1 ? below(4) == 0 : below(2) == 0;
    const std::string& name = pool[below(pool.size())];
    const bool held = model.count(name) != 0;
    if (add) {
      ASSERT_EQ(names.Add(name), !held) << "step " << step;
      model.insert(name);
    } else {
      ASSERT_EQ(names.Remove(name), held) << "step " << step;
      model.erase(name);
    }
    ASSERT_EQ(names.Count(), model.size()) << "step " << step;
    if (step % 500 != 0) continue;
    const std::map<std::string, std::string> least = LeastByFold(model);
    for (size_t i = 0; i < pool.size(); ++i) {
      ASSERT_EQ(names.Contains(pool[i]), model.count(pool[i]) != 0) << "step " << step << " " << pool[i];
      if (i % 3 != 0) continue;
      const char* found = names.Least(Lower(pool[i]));
      const auto expected = least.find(Lower(pool[i]));
      ASSERT_EQ(found ? std::string(found) : std::string(), expected == least.end() ? std::string() : expected->second)
          << "step " << step;
    }
  }
}
