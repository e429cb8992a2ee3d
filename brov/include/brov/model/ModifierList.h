#pragma once
// Brov::ModifierList: the modifier host that keeps its modifiers in ascending priority. It
// owns no modifier, except that one answering RES_REMOVE_DESTROY from its update is
// destroyed. Removals asked for while a modifier updates wait until the walk ends; a
// modifier destroyed meanwhile leaves both lists at once.
#include <vector>

#include "brov/model/ModifierHost.h"

namespace Brov {

class ModifierList : public ModifierHost {
 public:
  ModifierList();
  ModifierList(const ModifierList&) = delete;
  ModifierList& operator=(const ModifierList&) = delete;
  ~ModifierList() override;

  Modifier* Find(const PString& name) override;
  int Add(Modifier* m) override;
  int InsertBefore(Modifier* m, const Modifier* reference) override;
  int InsertBefore(Modifier* m) override;
  int InsertAfter(Modifier* m, const Modifier* reference) override;
  int InsertAfter(Modifier* m) override;
  int Remove(const PString& name) override;
  int Remove(const Modifier* m) override;
  void RemoveAll() override;
  // 3 when a modifier asked to be dropped, else 0.
  int UpdateModifiers(float seconds) override;

  uint32_t GetCount() const { return static_cast<uint32_t>(modifiers_.size()); }
  Modifier* GetAt(uint32_t i) const { return i < modifiers_.size() ? modifiers_[i] : nullptr; }
  bool Contains(const Modifier* m) const;

  // Called by a modifier's destructor so that neither list keeps the freed modifier.
  void ForgetDestroyed(const Modifier* m);

 private:
  void Place(Modifier* m, size_t at);
  size_t FirstAtLeast(float p) const;
  size_t FirstAbove(float p) const;
  size_t AfterLastAtLeast(float p) const;
  void TakeOut(Modifier* m);

  std::vector<Modifier*> modifiers_;
  std::vector<Modifier*> pending_;
  bool updating_ = false;
};

}  // namespace Brov
