/*
 * The base of what a host updates: a name, a priority and a pointer back to the host. SetHost
 * moves a modifier between hosts, and the host side writes host_ when it takes or drops the
 * modifier. Destruction leaves the host as well, and the default Update does nothing and asks to
 * stay.
 */
#include "brov/model/Modifier.h"

#include "brov/gfx/RenderKernel.h"
#include "brov/model/ModifierList.h"

namespace Brov {

const ResultEntry Modifier::results[7] = {
    {"RES_UNKNOWN", "Unknown modifier error"},
    {"RES_REMOVE", "Remove modifier from host"},
    {"RES_REMOVE_DESTROY", "Remove modifier from host and destroy it"},
    {"RES_NO_HOST_SET", "No host has been set"},
    {"RES_FAIL_ADD_HOST", "Unable to add modifier to host"},
    {"RES_FAIL_NO_DEFAULT", "Unable to add modifier to host"},
    {nullptr, nullptr},
};

Modifier::Modifier(const PString& name, float priority) : name_(name), priority_(priority) {}

// A host may place the modifier by priority, so name_ and priority_ are set before SetHost runs.
// Without a kernel or a default host it starts unhosted.
Modifier::Modifier(RenderKernel* kernel, const PString& name, float priority) : name_(name), priority_(priority) {
  if (kernel && kernel->GetDefaultModifierHost()) SetHost(kernel->GetDefaultModifierHost()).Code();
}

Modifier::~Modifier() {
  if (ModifierHost* host = host_) {
    host->Remove(this);
    // A list in the middle of its walk only notes the removal; a destroyed modifier must not
    // stay in either of its lists.
    if (auto* list = dynamic_cast<ModifierList*>(host)) list->ForgetDestroyed(this);
    host_ = nullptr;
  }
}

PString Modifier::GetName() const { return name_; }
void Modifier::SetName(const PString& name) { name_ = name; }
float Modifier::GetPriority() const { return priority_; }
// A modifier already in a list keeps its place there; the lists look at the priority when they
// insert.
void Modifier::SetPriority(float priority) { priority_ = priority; }

Modifier::Result Modifier::SetHost(RenderKernel* kernel) {
  if (kernel && kernel->GetDefaultModifierHost()) return SetHost(kernel->GetDefaultModifierHost());
  return RES_FAIL_NO_DEFAULT;
}

Modifier::Result Modifier::SetHost(ModifierHost* host) {
  if (!host) {
    if (host_) host_->Remove(this);
    return RES_NO_HOST_SET;
  }
  if (host_ == host) return RES_OK;
  if (host_) host_->Remove(this);  // a second host takes the modifier over
  // If the new host refuses, the modifier is not given back to the old one.
  return host->InsertBefore(this) == 0 ? RES_OK : RES_FAIL_ADD_HOST;
}

void Modifier::SetComplete(bool complete) { complete_ = complete; }

Modifier::Result Modifier::Update(float) { return RES_OK; }

}  // namespace Brov
