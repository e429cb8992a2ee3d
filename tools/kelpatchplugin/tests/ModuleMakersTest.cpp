// Each built form of the plug-in carries the makers of the classes linked into it: a weak
// maker left undefined would make the built-in list skip its row. The module's own symbol
// table tells, as the makers are hidden and cannot be looked up through the loader.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "PatchModuleSupport.h"

namespace {

// The names of the functions a 64-bit shared object defines, from its full symbol table.
// Every offset and size is checked against the file; a malformed file gives an empty set.
std::set<std::string> DefinedFunctions(const std::string& path) {
  // Read in one call: a module of the sanitizer build is hundreds of megabytes, too many to take
  // a character at a time.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
  std::vector<char> file(size > 0 ? static_cast<size_t>(size) : 0);
  in.seekg(0);
  if (!in.read(file.data(), static_cast<std::streamsize>(file.size()))) file.clear();
  std::set<std::string> names;
  auto fits = [&](uint64_t offset, uint64_t size) { return offset <= file.size() && size <= file.size() - offset; };
  Elf64_Ehdr header;
  if (!fits(0, sizeof header)) return names;
  std::memcpy(&header, file.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_shentsize != sizeof(Elf64_Shdr) || !fits(header.e_shoff, uint64_t(header.e_shnum) * sizeof(Elf64_Shdr)))
    return names;
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  std::memcpy(sections.data(), file.data() + header.e_shoff, sections.size() * sizeof(Elf64_Shdr));
  for (const Elf64_Shdr& table : sections) {
    if (table.sh_type != SHT_SYMTAB || table.sh_link >= sections.size()) continue;
    const Elf64_Shdr& strings = sections[table.sh_link];
    if (!fits(table.sh_offset, table.sh_size) || !fits(strings.sh_offset, strings.sh_size)) continue;
    for (uint64_t at = 0; at + sizeof(Elf64_Sym) <= table.sh_size; at += sizeof(Elf64_Sym)) {
      Elf64_Sym symbol;
      std::memcpy(&symbol, file.data() + table.sh_offset + at, sizeof symbol);
      if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_shndx == SHN_UNDEF) continue;
      if (symbol.st_name >= strings.sh_size) continue;
      const char* name = file.data() + strings.sh_offset + symbol.st_name;
      names.emplace(name, strnlen(name, strings.sh_size - symbol.st_name));
    }
  }
  return names;
}

bool Defines(const std::set<std::string>& names, const std::string& maker, bool global = false) {
  // Makers live in namespace Brov, the simulator's mesh types' at global scope: the mangled
  // name holds the length and the name.
  const std::string mangled =
      global ? "_Z" + std::to_string(maker.size()) + maker : "_ZN4Brov" + std::to_string(maker.size()) + maker + "E";
  for (const std::string& name : names)
    if (name.rfind(mangled, 0) == 0) return true;
  return false;
}

class ModuleMakers : public ::testing::TestWithParam<std::string> {};

TEST_P(ModuleMakers, TheLinkedClassesMakersAreDefined) {
  const std::set<std::string> names = DefinedFunctions(GetParam());
  ASSERT_FALSE(names.empty()) << "no symbol table in " << GetParam();
  for (const char* maker : {"MakeTextureResourceType", "MakeAsciiTextureResourceType", "MakeBitmapResourceType",
                            "MakeIndexedMeshResourceType", "MakeIndexedMeshLODResourceType", "MakeAnimationResourceType",
                            "MakeAnimationTxtResourceType", "MakeOneTextureMaterialPlugin",
                            "MakeNoTextureMaterialPlugin", "MakeGlossMaterialPlugin", "MakeReflectiveMaterialPlugin",
                            "MakeFerroxBumpGlossMaterialPlugin", "MakeFerroxBumpMaterialPlugin",
                            "MakeFerroxGlossRustMaterialPlugin", "MakeFerroxMultiPFXMaterialPlugin"})
    EXPECT_TRUE(Defines(names, maker)) << maker << " in " << GetParam();
  for (const char* maker : {"MakeFerroxIndexedMeshResourceType", "MakeFerroxIndexedMeshLODResourceType"})
    EXPECT_TRUE(Defines(names, maker, true)) << maker << " in " << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Forms, ModuleMakers, ::testing::ValuesIn(kelpatchtest::ModulePaths()), kelpatchtest::ModuleLabel);

}  // namespace
