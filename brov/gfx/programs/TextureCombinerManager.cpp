/*
 * Holds compiled texture combiner programs by name and accepts registrations before any manager
 * exists. RegisterBuiltInPrograms passes a text to the current manager or, without one, to a
 * process-wide pending list, which the next manager compiles in its constructor and then empties.
 * Both routes end in Add, which keeps a program only if it compiles. The bound program is held by
 * a reference of its own, apart from the one that belongs to the table.
 */
#include "brov/gfx/TextureCombinerManager.h"

#include "brov/gfx/Display.h"

namespace Brov {

const ResultEntry TextureCombinerManager::kResults[] = {
    {"RES_UNKNOWN", "Unknown texture combiner manager error"},
    {"RES_NOT_FOUND", "Texture combiner program was not found"},
    {"RES_ALREADY_REGISTERED", "Texture combiner program has already been registered"},
    {"RES_NO_DATABASE", "No database has been defined for the texture combiner program"},
    {nullptr, nullptr},
};

const TextureCombinerManager::Keyword TextureCombinerManager::kKeywords[20] = {
    {"COLOR", 0, 0},        {"ALPHA", 1, 1},         {"REPLACE", 0, 2},      {"MODULATE", 1, 3},
    {"ADD", 2, 4},          {"ADD_SIGNED", 3, 5},    {"MULTIPLY_ADD", 4, 6}, {"COMBINE_4", 5, 7},
    {"SUBTRACT", 6, 8},     {"INTERPOLATE", 7, 9},   {"DOT3_RGB", 8, 10},    {"DOT3_RGBA", 9, 11},
    {"TEX", 2, 12},         {"CONST", 3, 13},        {"PRIM", 1, 14},        {"PREV", 0, 15},
    {"MINUS", 16, 16},      {"#", 17, 17},           {"STAGE", 2, 18},       {nullptr, 19, 19},
};

namespace {

// The manager constructed last. Destroying it leaves null here; an earlier manager that is still
// alive does not take its place again.
TextureCombinerManager* current = nullptr;

// Programs registered while no manager exists, in their order.
struct Pending {
  TextureCombinerManager::PendingRecord* records = nullptr;
  uint32_t count = 0;
  uint32_t capacity = 0;

  void Append(const PString& name, const char* text) {
    if (count == capacity) {
      const uint32_t grown = capacity + TextureCombinerManager::kListStep;
      auto* bigger = new TextureCombinerManager::PendingRecord[grown];
      for (uint32_t i = 0; i < count; ++i) bigger[i] = std::move(records[i]);
      delete[] records;
      records = bigger;
      capacity = grown;
    }
    records[count++] = TextureCombinerManager::PendingRecord{name, text};
  }
  void Release() {
    delete[] records;
    records = nullptr;
    count = capacity = 0;
  }
  ~Pending() { Release(); }
};

// Created on first use, so programs can be registered from static initializers in any order.
Pending& ThePending() {
  static Pending pending;
  return pending;
}

}  // namespace

TextureCombinerManager::TextureCombinerManager(Display* display) : display_(display) {
  current = this;
  // Compile what waited, in order, then forget the list.
  Pending& pending = ThePending();
  for (uint32_t i = 0; i < pending.count; ++i) Add(pending.records[i].name, pending.records[i].text);
  pending.Release();
}

TextureCombinerManager::~TextureCombinerManager() {
  // Gives back the reference taken by Bind first, then the one Add kept for each program. The
  // table is cleared only after the walk over it has ended.
  Unbind();
  for (auto it = programs_.Begin(); it.GetPosition().item; ++it) (*it)->Release();
  programs_.Clear();
  if (current == this) current = nullptr;
}

TextureCombinerManager* TextureCombinerManager::Get() { return current; }

void TextureCombinerManager::RegisterBuiltInPrograms(const PString& name, const char* text) {
  if (!name.GetNode() || !text) return;
  if (current) {
    current->Add(name, text);
  } else {
    ThePending().Append(name, text);
  }
}

// The first program under a name stays: a later one with the same name is ignored. A program that
// fails to compile is released without a report to the caller.
void TextureCombinerManager::Add(const PString& name, const char* text) {
  if (!name.GetNode() || Find(name) || !display_) return;
  TextureCombiner* program = display_->CreateTextureCombiner();
  if (!program) return;
  program->SetManager(this);
  if (!program->Compile(name, text, 0)) {
    program->Release();
    return;
  }
  programs_.Insert(program);
}

TextureCombiner* TextureCombinerManager::Find(const PString& name) {
  if (!name.GetNode()) return nullptr;
  auto it = programs_.Find(name.GetNode());
  return it.GetPosition().item ? *it : nullptr;
}

void TextureCombinerManager::Bind(TextureCombiner* program) {
  // The new reference is taken before the old one is dropped. When the bound program is bound
  // again its count thus goes up and back down, and cannot reach zero in between. Null just
  // unbinds.
  if (program) program->AddReference();
  Unbind();
  bound_ = program;
}

void TextureCombinerManager::Unbind() {
  if (bound_) bound_->Release();
  bound_ = nullptr;
}

// The pointer holds only until the list grows or is released, and is null while no storage exists.
const TextureCombinerManager::PendingRecord* TextureCombinerManager::GetPending() { return ThePending().records; }
uint32_t TextureCombinerManager::GetPendingCount() { return ThePending().count; }
uint32_t TextureCombinerManager::GetPendingCapacity() { return ThePending().capacity; }
void TextureCombinerManager::ReleasePending() { ThePending().Release(); }

}  // namespace Brov
