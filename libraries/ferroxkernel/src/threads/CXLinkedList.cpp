/*
 * Keeps a doubly linked list whose links live in the nodes themselves, so linking allocates
 * nothing. A node's head pointer names its list while it is linked and is null otherwise.
 */
#include "threads/CXLinkedList.h"

void CXLinkedListHead::LinkFront(CXLinkedListNodeBase* node) {
  node->head = this;
  node->prev = nullptr;
  node->next = first;
  if (first) first->prev = node;
  first = node;
  if (!last) last = node;
}

void CXLinkedListHead::Unlink(CXLinkedListNodeBase* node) {
  node->head = nullptr;
  if (node->next)
    node->next->prev = node->prev;
  else
    last = node->prev;
  if (node->prev)
    node->prev->next = node->next;
  else
    first = node->next;
  node->prev = nullptr;
  node->next = nullptr;
}

void CXLinkedListHead::DetachAll() {
  CXLinkedListNodeBase* node = first;
  while (node) {
    // The next pointer is saved first, because the node's own links are cleared below.
    CXLinkedListNodeBase* next = node->next;
    node->head = nullptr;
    node->prev = nullptr;
    node->next = nullptr;
    node = next;
  }
  first = last = nullptr;
}
