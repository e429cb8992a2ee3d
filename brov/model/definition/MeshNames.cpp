/*
 * Derives short names from file paths and builds material names from them.
 */
#include "MeshNames.h"

#include <cstdio>

#include "brov/base/Rand.h"
#include "brov/model/MeshMaterialMaker.h"
#include "platform/PathScan.h"

namespace Brov::MeshNames {

std::string Stem(const char* fileName) {
  // Folders go first, so a dot in a folder name cannot cut the result. Only the last extension is
  // removed: body.v2.imtxt gives body.v2.
  std::string name = WithoutFolders(fileName);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

std::string WithoutFolders(const char* fileName) {
  std::string name = fileName ? fileName : "";
  const size_t slash = platform::FindLastSeparator(name);
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

PString TextMaterialName(const MeshMaterialMaker& maker, const char* meshFile, const PString& name,
                         const Material::TextureList& textures) {
  const std::string text = name.Text() ? name.Text() : "";
  // Returned as it is, without drawing a random number or asking the maker.
  if (text.find("m.") != std::string::npos) return name;
  char number[16];
  std::snprintf(number, sizeof number, "%x", static_cast<unsigned>(Rand::Global().NextInt(0, 32767)));
  // For mesh body.imtxt, material skin and the number 6699 this gives *body*1a2b*skin*.
  const std::string plain = "*" + Stem(meshFile) + "*" + number + "*" + text + "*";
  return maker.VerifyDecoratedName(PString(plain.c_str()), textures);
}

}  // namespace Brov::MeshNames
