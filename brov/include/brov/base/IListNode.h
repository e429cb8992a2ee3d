#pragma once
// A node of an intrusive doubly linked list: the links live in the object, so linking and
// unlinking allocate nothing. The list head (IList) or the owning class does the linking; a
// node that is in no list has both links null.
namespace Brov {

class IListNode {
 public:
  IListNode() = default;
  // A copied object is in no list.
  IListNode(const IListNode&) : next_(nullptr), previous_(nullptr) {}
  IListNode& operator=(const IListNode&) { return *this; }

  IListNode* GetNextNode() const { return next_; }
  IListNode* GetPreviousNode() const { return previous_; }

 protected:
  ~IListNode() = default;

 private:
  template <class T>
  friend class IList;

  IListNode* next_ = nullptr;
  IListNode* previous_ = nullptr;
};

}  // namespace Brov
