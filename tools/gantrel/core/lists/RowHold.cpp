// Rows a command holds across its question: the list keeps them and lets go those that leave.
#include "RowHold.h"

#include <utility>

#include "AssetListControl.h"
#include "AssetListLock.h"

namespace gantrel {

RowHold::RowHold(AssetListControl& list, const std::vector<const CContentLabelItem*>& rows)
    : list_(&list), listId_(list.ListId()), id_(list.HoldRows(rows)) {}

RowHold::~RowHold() { Release(); }

RowHold::RowHold(RowHold&& other) noexcept
    : list_(std::exchange(other.list_, nullptr)), listId_(other.listId_), id_(std::exchange(other.id_, 0)) {}

RowHold& RowHold::operator=(RowHold&& other) noexcept {
  if (this != &other) {
    Release();
    list_ = std::exchange(other.list_, nullptr);
    listId_ = other.listId_;
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

std::vector<const CContentLabelItem*> RowHold::Rows() const {
  // A list gone meanwhile (its window closed under the question) holds nothing.
  if (!list_ || AssetListControl::FindLiveList(listId_) != list_) return {};
  return list_->HeldRows(id_);
}

void RowHold::Release() {
  if (list_ && AssetListControl::FindLiveList(listId_) == list_) list_->ReleaseHold(id_);
  list_ = nullptr;
  id_ = 0;
}

}  // namespace gantrel
