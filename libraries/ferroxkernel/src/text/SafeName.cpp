#include "text/SafeName.h"

#include <string>

#include "brov/base/CaseTables.h"

namespace {
Brov::PString LowerForm(const Brov::PString& name) {
  if (name.Length() == 0) return name;
  std::string lower(name.Text(), name.Length());
  Brov::ToLowerText(lower.data(), static_cast<unsigned int>(lower.size()));
  return Brov::PString(lower.data(), static_cast<unsigned int>(lower.size()));
}
}  // namespace

Brov::String MakeSafeName(const char* text) {
  std::string safe = text ? text : "";
  for (char& c : safe) {
    const bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ' ';
    if (!keep) c = '_';
  }
  while (!safe.empty() && safe.back() == ' ') safe.pop_back();
  return Brov::String(safe.data(), static_cast<int>(safe.size()));
}

bool IsLowerCaseName(const Brov::PString& name) { return LowerForm(name).GetNode() == name.GetNode(); }

void PStringToLower(Brov::PString& name) { name = LowerForm(name); }
