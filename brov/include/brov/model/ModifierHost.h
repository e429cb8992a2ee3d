#pragma once
// Brov::ModifierHost: the owner of modifiers, which keeps them in priority order and updates
// them every frame. The base refuses every insert; Brov::ModifierList is the concrete host.
#include "brov/base/PString.h"

namespace Brov {

class Modifier;

class ModifierHost {
 public:
  // Host results; they have no texts.
  enum Results {
    RES_OK = 0,
    RES_REFUSED = 2,            // the host cannot take the modifier
    RES_DROPPED = 3,            // UpdateModifiers dropped at least one modifier
    RES_PRIORITY_MISMATCH = 4,  // the reference's priority differs from the modifier's
    RES_NOT_FOUND = 5,          // the modifier or name is not in this host
  };

  virtual ~ModifierHost();
  virtual Modifier* Find(const PString& name);
  virtual int Add(Modifier* m);
  virtual int InsertBefore(Modifier* m, const Modifier* reference);
  virtual int InsertBefore(Modifier* m);
  virtual int InsertAfter(Modifier* m, const Modifier* reference);
  virtual int InsertAfter(Modifier* m);
  virtual int Remove(const PString& name);
  virtual int Remove(const Modifier* m);
  virtual void RemoveAll();
  virtual int UpdateModifiers(float seconds);

 protected:
  // Lets a host record itself as the modifier's host.
  static void SetHostOf(Modifier* m, ModifierHost* host);
};

}  // namespace Brov
