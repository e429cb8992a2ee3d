#include "FerroxGeometryBaseResource.h"

FerroxGeometryBaseResource::FerroxGeometryBaseResource(const Brov::PString& name,
                                                       const Brov::ResourceDatabase* db)
    : Brov::Resource(name, db) {}

FerroxGeometryBaseResource::~FerroxGeometryBaseResource() { FerroxGeometryBaseResource::ClearList(); }

void FerroxGeometryBaseResource::AppendNode(ListNode* node) {
  if (!node) return;
  if (!listHead_) {
    node->next = node;
    listHead_ = node;
    return;
  }
  // The head's predecessor is the last node; walk to it.
  ListNode* last = listHead_;
  while (last->next != listHead_) last = last->next;
  last->next = node;
  node->next = listHead_;
}

void FerroxGeometryBaseResource::ClearList() {
  if (!listHead_) return;
  ListNode* node = listHead_->next;
  while (node != listHead_) {
    ListNode* next = node->next;
    delete node;
    node = next;
  }
  delete listHead_;
  listHead_ = nullptr;
}
