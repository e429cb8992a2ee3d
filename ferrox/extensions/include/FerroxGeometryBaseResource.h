#pragma once
// The base of the simulator's mesh resources: an engine resource that also carries the render
// kernel it draws with, the load options handed to the definitions it makes, and a list of
// records it owns (emptied when a binary load starts and when the resource goes away).
#include <cstdint>

#include "brov/PString.h"
#include "brov/Resource.h"

namespace Brov {
class RenderKernel;
}

class FerroxGeometryBaseResource : public Brov::Resource {
 public:
  // A node of the owned circular list; the resource frees what the list holds.
  struct ListNode {
    virtual ~ListNode() = default;
    ListNode* next = nullptr;
  };
  // Load options: five switches, each a value byte followed by a "present" byte.
  static constexpr int kOptionBytes = 10;

  FerroxGeometryBaseResource(const Brov::PString& name, const Brov::ResourceDatabase* db);
  ~FerroxGeometryBaseResource() override;

  // The definition the resource loaded; each mesh resource answers its own.
  virtual const void* GetDefinition() const = 0;
  // Frees every node of the list (from the one after the head round to the head) and leaves
  // the list empty; nothing when it is empty.
  virtual void ClearList();

  Brov::RenderKernel* GetRenderKernel() const { return renderKernel_; }
  void SetRenderKernel(Brov::RenderKernel* kernel) { renderKernel_ = kernel; }
  const uint8_t* GetOptions() const { return options_; }
  uint8_t* GetOptions() { return options_; }
  ListNode* GetListHead() const { return listHead_; }
  // Puts a node at the end of the list; the resource owns it from now on.
  void AppendNode(ListNode* node);

 private:
  Brov::RenderKernel* renderKernel_ = nullptr;  // not owned
  uint8_t options_[kOptionBytes] = {};
  ListNode* listHead_ = nullptr;
};
