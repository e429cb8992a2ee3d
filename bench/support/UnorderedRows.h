// Rows of an asset list named in no order (a fixed seed), as a search hands them over: for the
// benchmarks that sort a long list. The rows are the caller's to free (the list takes them).
#pragma once

#include <random>
#include <string>
#include <vector>

#include "lists/CContentLabelItem.h"

namespace benchsupport {

inline std::vector<gantrel::CContentLabelItem*> UnorderedRows(int count) {
  std::mt19937 random(7);
  std::vector<gantrel::CContentLabelItem*> rows;
  rows.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    auto* item = new gantrel::CContentLabelItem();
    item->kuid = KUID(1000 + i % 97, i, 0);
    item->info.name = ("Asset " + std::to_string(random() % 1000000) + " " + std::to_string(i)).c_str();
    rows.push_back(item);
  }
  return rows;
}

}  // namespace benchsupport
