/*
 * Creates the folders and databases below a content root, and moves, copies, compares and clears
 * the asset folders kept there. The create functions give an index record a fresh folder, store
 * its path in the record and touch the index. KELInternalCopyAsset is the central step: with bit 0
 * of flags it first tries KELInternalMoveAsset, and otherwise, or when that fails, it builds a
 * complete copy beside the destination and renames it into place. Both leave the configuration in
 * the form chosen by bit 1 of flags. KELInternalMoveAsset returns false so that its caller can
 * still copy.
 */
#include "packages/KELDataFolders.h"

#include <cstring>
#include <string>
#include <vector>

#include "brov/base/files/FileFind.h"
#include "database/FerroxResourceDatabase.h"
#include "database/KELDatabase.h"
#include "files/RootPath.h"
#include "index/AssetIndex.h"
#include "log/ResultsLog.h"
#include "packages/FolderDiff.h"
#include "packages/KELAssetFolderReader.h"
#include "packages/PackageFolder.h"
#include "platform/FileSystem.h"
#include "tags/TagContainer.h"
#include "text/SafeName.h"

// Each slot belongs to the name at the same position in kFolderDatabaseNames. The slots stay null
// until KELCreateDataFolders fills them, and a later call replaces the handles, so a pointer taken
// from here must not be kept across it.
FerroxResourceDatabase* gKELFolderDatabases[kKELFolderDatabaseCount] = {};

namespace {

KELKUIDGeneratorRoot* gGeneratorRoot = nullptr;

// The order fixes which slot of gKELFolderDatabases a database lands in; moving a name changes
// what every index into that array means.
constexpr const char* kFolderDatabaseNames[kKELFolderDatabaseCount] = {"trains", "data",  "video",   "local",
                                                                       "editing", "cache", "settings"};

// Turns a null text into an empty string, so the path functions get a C string for an unnamed
// archive too.
const char* Name(const Brov::PString& archive) { return archive.Text() ? archive.Text() : ""; }

// A symbolic link to a directory does not count, which keeps KELCreateDataFolders from pruning a
// cache folder that is itself a link.
bool IsFolder(const char* path) { return platform::IsDirectory(path) && !platform::IsSymbolicLink(path); }

// Whether a path (below the root, through the archive's folder when named) names anything.
bool ExistsAt(const char* archive, const char* path) {
  // A path that KELTargetPath cannot form counts as not existing, so callers skip the pruning or
  // setting aside that they would do for a real one.
  Brov::File::Path target;
  return KELTargetPath("KELDataFolders", archive, path, target) && platform::PathExists(target);
}

// The last component of a path, without a trailing separator.
Brov::PString FolderLastComponent(const char* path) {
  Brov::File::Path p(path);
  p.DelSlash();
  return Brov::PString(Brov::File::Path::GetFileName(p));
}

// The configuration's "asset-filename" for content older than build 2.5.
void NoteAssetFileName(TagContainer& config, const char* src) {
  // A configuration without "ferrox-build" reads as 0 and so counts as older, and a name already
  // recorded is kept. Callers pass the source path: content of build 2.4 taken from "local/foo"
  // records "foo", which the destination's path need not contain.
  if (config.GetFloat("ferrox-build", 0.0f) < 2.5f && !config.HasSubTag("asset-filename"))
    config.SetString("asset-filename", FolderLastComponent(src));
}

// Callers pass the negated flag to get the other form of the file, the one to be removed.
void ConfigPath(Brov::File::Path& out, const char* folder, bool chump) {
  out = folder;
  out.AddPath(chump ? "config.chump" : "config.txt");
}

// A fresh name in a folder for an asset, tried with the preferred name before prefix + random
// characters. The name is cut so the folder's path still fits a path with a separator added
// (the record works its relative form out that way); uncut, the path would not be formed at all.
bool FreshFolder(const char* base, const char* prefix, const char* preferred, Brov::File::Path& out) {
  std::string name = preferred ? preferred : "";
  constexpr size_t kLongest = Brov::File::Path::kCapacity - 2;
  // Guarantees that room below is at least 1 and that the unsigned subtraction cannot wrap. With a
  // capacity of 260, for example, kLongest is 258, and a base of 100 characters leaves 258 - 100 -
  // 1 = 157 for the name, the 1 being the separator.
  if (std::strlen(base) + 2 > kLongest) return false;
  const size_t room = kLongest - std::strlen(base) - 1;
  // Bytes of the form 10xxxxxx continue a UTF-8 character. If room is 5 and a two-byte character
  // fills bytes 4 and 5, name[5] is such a byte, so the cut moves back to 4 and the whole
  // character goes.
  if (name.size() > room) {
    // Cut between two characters: half a character would become marks in the name.
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  while (!name.empty() && name.back() == ' ') name.pop_back();
  // Trailing spaces were removed after the cut because the cut itself can expose one. A name of
  // spaces alone is empty by now.
  return CreateTemporaryFilePath("", base, prefix, nullptr, out, name.c_str());
}

}  // namespace

KELKUIDGeneratorRoot::~KELKUIDGeneratorRoot() = default;

// Only the pointer is stored, so the caller keeps ownership and the generator must outlive its
// use. It has to be set before KELCreateDataFolders for the root to reach it; null turns that step
// off.
void KELSetKUIDGeneratorRoot(KELKUIDGeneratorRoot* generator) { gGeneratorRoot = generator; }

void KELCreateDataFolders(Brov::File::Path root) {
  if (gGeneratorRoot) gGeneratorRoot->SetFerroxBuildPath(root);
  Brov::File::Path path;
  // Every call overwrites the one shared path and returns a pointer into it. That is why the Prune
  // and Md calls after each test can use path directly, and why two results cannot be held at
  // once.
  auto under = [&](const char* relative) -> const char* {
    path = root;
    path.AddPath(relative);
    return path;
  };
  // The contents of this cache do not survive a call; the loop that follows makes the folder
  // again. "cache/ferroxmap" is pruned too, but is not made again here.
  if (IsFolder(under("cache/libraries"))) Brov::File::Prune(path);
  // A parent stands before its children in the list, so "cache" exists by the time its sub-folders
  // are made.
  for (const char* folder : {"cache", "cache/bookmarks", "cache/libraries", "cache/syslibs", "cache/sessions",
                             "cache/water"})
    if (!IsFolder(under(folder))) Brov::File::Md(path);
  if (IsFolder(under("cache/ferroxmap"))) Brov::File::Prune(path);
  for (const char* folder : {"local", "editing", "settings"})
    if (!IsFolder(under(folder))) Brov::File::Md(path);
  // A second connection takes the databases again. The handles it held go back first: a
  // connection to another root finds them unused and binds the names there.
  for (int i = 0; i < kKELFolderDatabaseCount; ++i) {
    if (gKELFolderDatabases[i]) ReleaseResourceDatabase(gKELFolderDatabases[i]);
    gKELFolderDatabases[i] = NewResourceDatabase(kFolderDatabaseNames[i], root);
  }
}

// Fails when the record already has an editing folder. The record is changed only after the
// directory has been made, so a failure leaves it as it was. The display name is the preferred
// folder name.
bool KELCreateEditingFolder(AssetIndexRec& record) {
  if (record.editingPath.Text()[0]) return false;
  Brov::File::Path base;
  Brov::File::Path folder;
  const Brov::String name = record.GetDisplayName();
  if (!KELJoinRoot(base, "editing") || !FreshFolder(base, "edit ", name.Text(), folder)) return false;
  if (!Brov::File::Md(folder)) return false;
  record.SetEditingPath("", folder);
  // A record without an index of its own is counted against the global one.
  AssetIndex* index = record.GetIndex();
  (index ? *index : KELGetAssetIndex()).Touch(1);
  return true;
}

bool KELCreateLocalFolder(AssetIndexRec& record) {
  if (record.localPath.Text()[0]) return false;
  Brov::File::Path base;
  Brov::File::Path folder;
  if (!KELJoinRoot(base, "local")) return false;
  // The result is not checked, as "local" may be there already; whether the new folder below it
  // can be made decides the outcome.
  Brov::File::Md(base);
  // No preferred name is given, so the folder is named from "content " and random characters,
  // unlike an editing folder.
  if (!FreshFolder(base, "content ", nullptr, folder)) return false;
  if (!Brov::File::Md(folder)) return false;
  record.SetLocalPath("", folder);
  AssetIndex* index = record.GetIndex();
  (index ? *index : KELGetAssetIndex()).Touch(1);
  return true;
}

bool KELInternalMoveAsset(const Brov::PString& srcArchive, const char* src, const Brov::PString& dstArchive,
                          const char* dst, int32_t flags, const KUID* owner) {
  // A move is a rename inside one archive, so two different archives are refused and left to the
  // copy. Two empty names count as the same archive, whatever the comparison says.
  if (!(srcArchive == dstArchive) && !(srcArchive.Length() == 0 && dstArchive.Length() == 0)) return false;
  if (!KELRename(Name(dstArchive), src, dst)) return false;
  TagContainer config;
  const bool read = AssetIndex::ReadConfigFileFromPath(Name(dstArchive), dst, config);
  // The owner is checked after the rename, on the configuration that really arrived at dst. An
  // unreadable one or another KUID sends the folder back to src.
  if (owner && (!read || !(config.GetAsKUID("kuid", KUID()) == *owner))) {
    KELRename(Name(dstArchive), dst, src);
    return false;
  }
  // Without an owner to check, a folder whose configuration cannot be read still counts as moved,
  // and its files stay as they are.
  if (!read) return true;
  NoteAssetFileName(config, src);
  const bool chump = (flags & 2) != 0;
  Brov::File::Path written, other;
  ConfigPath(written, dst, chump);
  ConfigPath(other, dst, !chump);
  // The new file replaces the old one whole before the other form goes. When it cannot be
  // written the folder goes back where it was, so the caller can copy instead.
  if (!config.WriteSafely(dstArchive, written)) {
    KELRename(Name(dstArchive), dst, src);
    return false;
  }
  if (ExistsAt(Name(dstArchive), other)) KELPrune(Name(dstArchive), other);
  return true;
}

// Replaces dst as a whole and reads src without changing it, except when bit 0 of flags allows a
// move. An owner, when given, must match the "kuid" of the source's configuration.
bool KELInternalCopyAsset(const Brov::PString& srcArchive, const char* src, const Brov::PString& dstArchive,
                          const char* dst, int32_t flags, const KUID* owner) {
  const char* dstName = Name(dstArchive);
  Brov::File::Path target;
  // A destination whose configuration cannot be written is left alone.
  for (const char* file : {"config.txt", "config.chump"}) {
    Brov::File::Path config(dst);
    config.AddPath(file);
    if (!KELTargetPath("KELInternalCopyAsset", dstName, config, target) || Brov::File::Exists(target).Failed())
      continue;
    Brov::File probe;
    // The file is opened only to learn whether that works; the probe closes at the end of its
    // scope. The first configuration found settles the question.
    if (probe.Open(target, 0x201).Failed()) return false;
    break;
  }
  Brov::File::Path parent(dst);
  parent.DelSlash();
  parent.DelName(true);
  Brov::File::Path staging, aside;
  // Both names lie in the destination's own parent, so the swap at the end needs only renames
  // within one folder.
  if (!CreateTemporaryFilePath(dstName, parent, "temp", nullptr, staging, nullptr) ||
      !CreateTemporaryFilePath(dstName, parent, "temp", nullptr, aside, nullptr))
    return false;
  // Noted before anything is renamed, because later dst may be missing only for having been set
  // aside.
  const bool hadDestination = ExistsAt(dstName, dst);

  if (flags & 1) {
    // The old destination makes room first so that the move finds a free name. If the move fails
    // it comes back, and control falls through to the copy with src and dst as they were.
    if (hadDestination && !KELRename(dstName, dst, aside)) return false;
    if (KELInternalMoveAsset(srcArchive, src, dstArchive, dst, flags, owner)) {
      if (hadDestination) KELPrune(dstName, aside);
      return true;
    }
    if (hadDestination) KELRename(dstName, aside, dst);
  }

  TagContainer files;
  files.Create(false);
  TagContainer config;
  bool exported = false;
  {
    // For a named archive the database reference is held while its files and configuration are
    // read, and is released at the end of this block, on failure too.
    FerroxResourceDatabase* database = srcArchive.Length() ? NewResourceDatabase(srcArchive, KELGetRootPath()) : nullptr;
    ResultsLog log;
    Brov::File::Path source(src);
    // Every file of the folder goes along, not only the kinds a package carries: the copy
    // replaces the user's folder (commit) or becomes its working copy (open for edit, clone).
    exported = AddFolderToPackage(files, srcArchive, source, Brov::PString(), log, kPackageEveryFile);
    // The configuration is written separately below, in the form flags asks for, so it must not
    // also come out of the file list.
    KELRemoveConfigEntries(files);
    // The configuration is read even if collecting the files failed, but all conditions must hold.
    // Unlike the move, a copy fails on an unreadable configuration even without an owner.
    exported = AssetIndex::ReadConfigFileFromPath(Name(srcArchive), src, config) && exported &&
               (!owner || config.GetAsKUID("kuid", KUID()) == *owner);
    if (database) ReleaseResourceDatabase(database);
  }
  if (!exported) return false;

  Brov::File::Path stagingTarget;
  if (!KELTargetPath("KELInternalCopyAsset", dstName, staging, stagingTarget)) return false;
  // A returned text means that at least one entry was not written, so the partial staging folder
  // is dropped. The empty compression matches how the files were read above, and true lets files
  // of every type through.
  if (ExtractPackageFiles(files, stagingTarget, Brov::PString(), true).Length()) {
    KELPrune(dstName, staging);
    return false;
  }
  NoteAssetFileName(config, src);
  Brov::File::Path configPath;
  ConfigPath(configPath, staging, (flags & 2) != 0);
  if (!config.WriteSafely(dstArchive, configPath)) {
    KELPrune(dstName, staging);
    return false;
  }
  // The destination is first touched here, with the staged copy complete: dst goes to aside,
  // staging to dst, then aside is pruned. If the second rename fails, aside goes back to dst.
  if (hadDestination && !KELRename(dstName, dst, aside)) {
    KELPrune(dstName, staging);
    return false;
  }
  if (KELRename(dstName, staging, dst)) {
    if (hadDestination) KELPrune(dstName, aside);
    return true;
  }
  KELPrune(dstName, staging);
  if (hadDestination) KELRename(dstName, aside, dst);
  return false;
}

// An editing folder takes precedence over a local one as the modified side. The result is false if
// the asset is unknown, has neither folder, or has no original to compare with. The lock is held
// until the return, covering the use of the record pointer.
bool KELWriteAssetDiff(const KUID& kuid, TStream& stream) {
  KELDatabaseLock lock;
  AssetIndexRec* record = KELGetAssetIndex().FindAsset(kuid);
  if (!record) return false;
  Brov::PString modifiedArchive, originalArchive;
  Brov::File::Path modified, original;
  if (record->editingPath.Text()[0]) {
    if (!record->GetEditingPath(modifiedArchive, modified)) return false;
  } else if (record->localPath.Text()[0]) {
    if (!record->GetLocalPath(modifiedArchive, modified)) return false;
  } else {
    return false;
  }
  if (!record->GetOriginalPath(originalArchive, original) || original.IsEmpty()) return false;
  FerroxResourceDatabase* database =
      originalArchive.Length() ? NewResourceDatabase(originalArchive, KELGetRootPath()) : nullptr;
  WriteFolderDiffToStream(modifiedArchive, modified, originalArchive, original, stream);
  if (database) ReleaseResourceDatabase(database);
  return true;
}

bool KELIntegrateDiff() { return false; }

// Deletes matching files in the folder and its sub-folders but leaves the folders themselves. The
// resolved target serves only for listing; deletions and recursion use the unresolved path with
// the archive name.
void KELPruneMeshFiles(const Brov::PString& archive, Brov::File::Path folder) {
  Brov::File::Path target;
  if (!KELTargetPath("KELPruneMeshFiles", Name(archive), folder, target)) return;
  // Names are collected first and deleted after the search has ended, so the listing does not
  // change while it is being read. If listing throws, nothing in this folder or below it is
  // deleted.
  std::vector<std::string> files, folders;
  try {
    Brov::File::Path pattern(target);
    pattern.AddPath("*");
    Brov::File::Find find;
    for (bool found = find.Open(pattern); found; found = find.Next()) {
      if (!std::strcmp(find.name, ".") || !std::strcmp(find.name, "..")) continue;
      (find.IsDir() ? folders : files).emplace_back(find.name);
    }
  } catch (...) {
    return;
  }
  Brov::File::Path path;
  for (const std::string& name : files) {
    path = folder;
    path.AddPath(name.c_str());
    // "txt" is among the types, so a config.txt in the folder is pruned as well.
    for (const char* type : {"pm", "im", "lm", "txt", "kin"}) {
      if (!path.IsExt(type)) continue;
      KELPrune(Name(archive), path);
      break;
    }
  }
  for (const std::string& name : folders) {
    path = folder;
    path.AddPath(name.c_str());
    // Links are never followed into.
    Brov::File::Path sub;
    if (KELTargetPath("KELPruneMeshFiles", Name(archive), path, sub) && !platform::IsSymbolicLink(sub))
      KELPruneMeshFiles(archive, path);
  }
}
