#pragma once
// A texture-combiner (pixel) program of the display, made by the display and compiled from its
// name and text. Counted; the creator holds the first reference. This base is the software
// display's program: compiling checks that the text starts with a version line and that its
// braces balance, then keeps the text; a display that cannot compile programs makes them with
// compiling switched off. Devices derive from it.
#include <cstdint>

#include "brov/PString.h"
#include "brov/ReferenceCount.h"

namespace Brov {

class TextureCombinerManager;

class TextureCombiner : public ReferenceCount {
 public:
  static constexpr uint32_t kConstantRegisters = 8;

  explicit TextureCombiner(bool canCompile = true) : canCompile_(canCompile) {}

  void SetManager(TextureCombinerManager* manager) { manager_ = manager; }
  TextureCombinerManager* GetManager() const { return manager_; }

  // Takes name and text (not copied: built-in data that lives until exit); true when the text
  // compiled. A failed compile leaves the program unnamed.
  virtual bool Compile(const PString& name, const char* text, uint32_t options);

  // Constant register index (below kConstantRegisters) takes four values; false out of range.
  bool SetConstantRegister(uint32_t index, const float values[4]);
  const float* GetConstantRegister(uint32_t index) const { return index < kConstantRegisters ? constants_[index] : nullptr; }
  uint32_t GetConstantSets() const { return constantSets_; }

  const PString& GetName() const { return name_; }
  const char* GetText() const { return text_; }
  bool IsCompiled() const { return compiled_; }

 protected:
  ~TextureCombiner() override = default;

 private:
  PString name_;
  const char* text_ = nullptr;
  TextureCombinerManager* manager_ = nullptr;
  bool canCompile_;
  bool compiled_ = false;
  float constants_[kConstantRegisters][4] = {};
  uint32_t constantSets_ = 0;
};

}  // namespace Brov
