/*
 * A host that holds nothing: inserts are refused, lookups and removals find nothing and an update
 * succeeds, so a real host overrides what it supports.
 */
#include "brov/model/ModifierHost.h"

#include "brov/model/Modifier.h"

namespace Brov {

ModifierHost::~ModifierHost() = default;
Modifier* ModifierHost::Find(const PString&) { return nullptr; }
int ModifierHost::Add(Modifier*) { return RES_REFUSED; }
int ModifierHost::InsertBefore(Modifier*, const Modifier*) { return RES_REFUSED; }
int ModifierHost::InsertBefore(Modifier*) { return RES_REFUSED; }
int ModifierHost::InsertAfter(Modifier*, const Modifier*) { return RES_REFUSED; }
int ModifierHost::InsertAfter(Modifier*) { return RES_REFUSED; }
int ModifierHost::Remove(const PString&) { return RES_NOT_FOUND; }
int ModifierHost::Remove(const Modifier*) { return RES_NOT_FOUND; }
void ModifierHost::RemoveAll() {}
int ModifierHost::UpdateModifiers(float) { return RES_OK; }

// Derived hosts set host_ through this. It changes the pointer only, not a list.
void ModifierHost::SetHostOf(Modifier* m, ModifierHost* host) { m->host_ = host; }

}  // namespace Brov
