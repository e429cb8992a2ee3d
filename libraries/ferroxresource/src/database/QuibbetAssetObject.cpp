/*
 * Implements a reference-counted asset spec that keeps a handle on its archive's resource database
 * from construction to destruction and builds paths to the files of the asset's folder. A path is
 * the parent path, the folder name and the file name, with empty parts left out.
 */
#include "database/QuibbetAssetObject.h"

#include "database/FerroxResourceDatabase.h"
#include "files/RootPath.h"
#include "database/AssetObjectManager.h"

QuibbetSpec::QuibbetSpec(const KUID& id, const Brov::PString& archive, const Brov::PString& parent,
                         const Brov::PString& folder, uint8_t flagBits, const TagContainer& configuration)
    : kuid(id), flags(flagBits), coreArchive(archive), parentPath(parent), folderName(folder), config(configuration) {
  // A null KUID forces TEMPORARY, whatever flags the caller passed.
  if (kuid.IsNull()) flags |= TEMPORARY;
  if (coreArchive.Length()) resourceDatabase = NewResourceDatabase(coreArchive, KELGetRootPath());
}

QuibbetSpec::~QuibbetSpec() {
  if (resourceDatabase) ReleaseResourceDatabase(resourceDatabase);
  if (gSpecsManager) gSpecsManager->RemoveSpec(this);
}

IdentifiableType* QuibbetSpec::AddReference() {
  m_refs.fetch_add(1, std::memory_order_relaxed);
  return this;
}

void QuibbetSpec::Release() {
  // fetch_sub gives the count before the decrement, so 1 means this was the last reference.
  if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void QuibbetSpec::Init() { initialised = true; }

void QuibbetSpec::GetSubfilePath(Brov::File::Path& out, const char* file, const char* extension) const {
  out = "";
  if (parentPath.Length()) out.AddPath(parentPath);
  if (folderName.Length()) out.AddPath(folderName);
  if (file && *file) {
    out.AddPath(file);
    if (extension && *extension) {
      // The extension may come with or without its dot: "txt" and ".txt" both end as ".txt".
      if (*extension != '.') out.Add(".");
      out.Add(extension);
    }
  }
}

// Leaves the path of config.chump when the archive has one, otherwise that of config.txt, which is
// not checked for existence.
void QuibbetSpec::GetConfigPath(Brov::File::Path& out) const {
  GetSubfilePath(out, "config.chump", nullptr);
  if (KELExists(coreArchive.Text() ? coreArchive.Text() : "", out)) return;
  GetSubfilePath(out, "config.txt", nullptr);
}

Brov::PString QuibbetSpec::GetDescription() const {
  Brov::PString text = coreArchive;
  text += "/";
  text += parentPath;
  text += "/";
  text += folderName;
  text += " ";
  text += kuid.GetString();
  return text;
}
