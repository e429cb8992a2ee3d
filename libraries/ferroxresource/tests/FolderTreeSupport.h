/*
 * MakeTree puts a map of paths and bytes on disk and ReadTree turns a folder into such a map, with
 * paths relative to the root so that trees from different places compare equal.
 */
#pragma once
// Small folder trees for the tests: write files, read a whole tree back as path -> bytes
// (folders as entries with a trailing '/').
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace ResourceTest {

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string, just like an empty file.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using Tree = std::map<std::string, std::string>;

inline Tree ReadTree(const std::string& root) {
  Tree tree;
  if (!std::filesystem::exists(root)) return tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string rel = entry.path().lexically_relative(root).string();
    // Folders with content get an entry too: a tree made from "sub/a.pm" reads back with "sub/" as
    // well.
    if (entry.is_directory())
      tree[rel + "/"] = "";
    else
      tree[rel] = ReadFile(entry.path().string());
  }
  return tree;
}

inline void MakeTree(const std::string& root, const Tree& tree) {
  std::filesystem::create_directories(root);
  for (const auto& [name, bytes] : tree) {
    if (!name.empty() && name.back() == '/')
      std::filesystem::create_directories(root + "/" + name);
    else
      WriteFile(root + "/" + name, bytes);
  }
}

}  // namespace ResourceTest
