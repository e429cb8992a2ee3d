// The check of an asset's texture descriptions ("wall.texture.txt"): the images they name
// must exist beside them, load, have power-of-two sides and, when both are named, one size.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Container.h"
#include "ErrorHandler.h"
#include "MessageText.h"
#include "TextHelpers.h"
#include "brov/base/Bitmap.h"
#include "platform/FileSystem.h"
#include "values/PowerOfTwo.h"

namespace OvelLib {

namespace {

// Lines of a texture description are read in pieces of at most this many bytes.
constexpr int kLineSize = 512;

void Report(int message, const std::string& path) {
  if (ErrorHandler* handler = ErrorHandler::Instance()) handler->AddError(FormatMessage(message, {path.c_str()}));
}

// The text after a key of the given length, cut at the first CR or LF; empty when the line is
// no longer than its key.
std::string AfterKey(const std::string& line, size_t keyLength) {
  if (line.size() <= keyLength) return std::string();
  std::string name = line.substr(keyLength);
  const size_t end = name.find_first_of("\r\n");
  if (end != std::string::npos) name.resize(end);
  return name;
}

// Reads the image names of a description; both stay empty when it cannot be opened.
void ReadDescription(const std::string& path, std::string& primary, std::string& alpha) {
  std::FILE* file = std::fopen(platform::ResolvePath(path.c_str()).c_str(), "rb");
  if (!file) return;
  std::string primaryLine, alphaLine;
  bool hasPrimary = false, hasAlpha = false;
  char buffer[kLineSize];
  while (std::fgets(buffer, sizeof buffer, file)) {
    const std::string line(buffer, std::strlen(buffer));
    if (StartsWith(line, "Primary")) {
      primaryLine = line;
      hasPrimary = true;
    } else if (StartsWith(line, "Alpha")) {
      alphaLine = line;
      hasAlpha = true;
    }
  }
  std::fclose(file);
  if (hasPrimary) primary = AfterKey(primaryLine, 8);
  if (hasAlpha) alpha = AfterKey(alphaLine, 6);
}

bool IsDescription(const std::string& name) {
  return HasExtension(name, "txt") && HasExtension(name.substr(0, name.size() - 4), "texture");
}

// Checks one description in folder; false when an image has sides that are no power of two or
// the two images differ in size.
bool CheckDescription(const std::string& folder, const std::string& name) {
  bool ok = true;
  const std::string description = JoinPath(folder, name);
  const std::string texture = description.substr(0, description.size() - 4);
  if (platform::PathExists(texture.c_str()) && !platform::IsDirectory(texture.c_str())) Report(186, description);
  std::string primary, alpha;
  ReadDescription(description, primary, alpha);
  Brov::Bitmap images[2];
  bool loaded[2] = {false, false};
  const std::string names[2] = {primary, alpha};
  for (int i = 0; i < 2; ++i) {
    if (names[i].empty()) continue;
    const std::string image = JoinPath(folder, Lower(names[i]));
    // Names come from the asset's files: one that leaves the folder is not looked for.
    if (!StaysBelow(names[i]) || !platform::PathExists(image.c_str()) || platform::IsDirectory(image.c_str())) {
      Report(133, image);
      continue;
    }
    if (!images[i].Load(Brov::PString(image.c_str()), Brov::PString(), false)) {
      Report(191, image);
      return ok;
    }
    loaded[i] = true;
    if (!IsPowerOfTwo(static_cast<uint32_t>(images[i].Width())) || !IsPowerOfTwo(static_cast<uint32_t>(images[i].Height()))) {
      Report(190, image);
      ok = false;
    }
  }
  if (loaded[0] && loaded[1] && (images[0].Width() != images[1].Width() || images[0].Height() != images[1].Height())) {
    Report(189, description);
    ok = false;
  }
  return ok;
}

// Walks the folder tree (symbolic links are not followed); a folder that cannot be listed
// holds nothing to check.
bool CheckFolder(const std::string& folder) {
  std::vector<platform::DirEntry> entries;
  if (folder.empty() || !platform::ListDirectory(folder.c_str(), entries)) return true;
  bool ok = true;
  for (const platform::DirEntry& entry : entries) {
    if (entry.name == "." || entry.name == "..") continue;
    if (entry.info.attrib & platform::kAttribDirectory) {
      if (!CheckFolder(JoinPath(folder, entry.name))) ok = false;
    } else if (IsDescription(entry.name)) {
      if (!CheckDescription(folder, entry.name)) ok = false;
    }
  }
  return ok;
}

}  // namespace

bool Container::CheckTextureFiles(const Brov::File::Path& folder) { return CheckFolder(folder.Text()); }

}  // namespace OvelLib
