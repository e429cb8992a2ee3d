#pragma once
// The files of the paint tool's reskin runs: the work folder each run gets, the copies of an
// asset's bitmaps and texts into it, the two KUID texts the tool's "skin.dat" begins with, and
// the table that moves old skins to their newer numbers.
#include <string>
#include <vector>

namespace gantrel {

// The skin KUID text that replaces `skin` ("<KUID:-10:195>" -> "<KUID:-13:149000>"); the text
// itself when the table does not hold it.
std::string ReplaceSkinKUIDText(const std::string& skin);
// The table's keys, in table order (tests walk them).
std::vector<std::string> SkinReplacementKeys();

// The template and skin KUID texts of "skin.dat": read from its first 59 bytes, with line
// breaks and tabs removed, the first "<KUID:" ... ">" and the next one after it; empty texts
// for what is not there.
struct SkinDatKUIDs {
  std::string templateText;
  std::string skinText;
};
SkinDatKUIDs ParseSkinDat(const std::string& bytes);
// The same from a file (its first 59 bytes).
SkinDatKUIDs ReadSkinDat(const std::string& path);

// A new work folder, made exclusively and readable by its owner only: "ZAL" and six characters
// in $TMPDIR (else /tmp). Empty when it could not be made.
std::string MakeWorkFolder();
// Removes a folder with its contents; links inside are removed, never followed.
void RemoveFolderTree(const std::string& folder);

// The longest path the engine's paths hold.
constexpr size_t kMaxEnginePath = 259;

// True for a name that stays one component of a path: not empty, no '/' or '\', not "." or "..".
bool IsSingleComponent(const std::string& name);
// Copies one file in blocks, replacing destination; false when the source cannot be read, is
// no regular file (links are not followed), or destination cannot be written.
bool CopyPlainFile(const std::string& source, const std::string& destination);
// Copies a folder's files and its sub-folders (those not beginning with '.') into destination,
// which must exist. Links are skipped; a destination path longer than kMaxEnginePath, or a
// file that fails to copy, ends the walk with false. A source that cannot be listed copies
// nothing and gives true.
bool CopyPlainFolder(const std::string& source, const std::string& destination);

}  // namespace gantrel
