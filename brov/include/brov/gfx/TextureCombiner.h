#pragma once
// A texture-combiner (pixel) program of the display, made by the display and compiled from its
// name and text. Counted; the creator holds the first reference. This base is the software
// display's program: compiling checks that the text starts with a version line and that its
// braces balance, reads the program's named constant registers, then keeps the text; a display
// that cannot compile programs makes them with compiling switched off. Devices derive from it.
//
// Named constants are declared in a block that stands outside every other block of the text,
// "header(program) { ... }" or "constants(program) { ... }" (the name may be left out), one
// declaration a line:
//   constant Specular(c2) = 0.9, 0.9, 0.9, 0.75;
// the register's name, its index (below kConstantRegisters) and its four default values. Each
// declared register starts with its default. A block that breaks this form, names an index out
// of range, or declares an index or a name twice makes the compile fail.
#include <cstdint>

#include "brov/base/PString.h"
#include "brov/base/ReferenceCount.h"

namespace Brov {

class TextureCombinerManager;

class TextureCombiner : public ReferenceCount {
 public:
  static constexpr uint32_t kConstantRegisters = 8;

  // One named constant register of the program's header.
  struct ConstantDeclaration {
    PString name;
    uint32_t index = 0;
    float defaults[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  };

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

  // The declared registers in the header's order, and one found by name (null when none).
  uint32_t GetDeclarationCount() const { return declarationCount_; }
  const ConstantDeclaration* GetDeclaration(uint32_t i) const {
    return i < declarationCount_ ? &declarations_[i] : nullptr;
  }
  const ConstantDeclaration* FindDeclaration(const char* name) const;

  const PString& GetName() const { return name_; }
  const char* GetText() const { return text_; }
  bool IsCompiled() const { return compiled_; }

 protected:
  ~TextureCombiner() override = default;

 private:
  // Reads the header block's declarations into the register list and the registers; false
  // when the block breaks its form.
  bool ReadDeclarations(const char* text);

  PString name_;
  const char* text_ = nullptr;
  TextureCombinerManager* manager_ = nullptr;
  bool canCompile_;
  bool compiled_ = false;
  float constants_[kConstantRegisters][4] = {};
  uint32_t constantSets_ = 0;
  ConstantDeclaration declarations_[kConstantRegisters];
  uint32_t declarationCount_ = 0;
};

}  // namespace Brov
