#pragma once
// Rows of a list that a command took when the user gave it, held across the question or wait
// that comes before it acts. The list lets a held row go the moment it leaves the list (removed,
// freed, the list emptied), so the rows still held are exactly the rows taken that are rows now:
// never a row put in meanwhile, not even one made where a freed row stood.
#include <cstdint>
#include <vector>

namespace gantrel {

class AssetListControl;
class CContentLabelItem;

class RowHold {
 public:
  RowHold() = default;
  // Holds these rows of the list (rows that are not rows of it are passed over). Under the hold
  // of the list lock the rows were chosen in.
  RowHold(AssetListControl& list, const std::vector<const CContentLabelItem*>& rows);
  ~RowHold();
  RowHold(RowHold&& other) noexcept;
  RowHold& operator=(RowHold&& other) noexcept;
  RowHold(const RowHold&) = delete;
  RowHold& operator=(const RowHold&) = delete;

  // The rows still held, in the order taken. They stay the list's: use them under the same hold
  // of the list lock.
  std::vector<const CContentLabelItem*> Rows() const;
  // Whether none of the rows taken is held any more (or none was taken).
  bool Empty() const { return Rows().empty(); }

 private:
  void Release();

  AssetListControl* list_ = nullptr;
  uint32_t listId_ = 0;
  uint64_t id_ = 0;
};

}  // namespace gantrel
