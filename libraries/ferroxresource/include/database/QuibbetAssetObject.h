#pragma once
// An asset object: the in-memory stand-in of one asset whose configuration has been loaded — its KUID,
// where its files are, its configuration and, for an asset inside a built-in archive, that
// archive's resource database. Asset objects are made by the factories registered with the
// asset-object manager and live in it until they are deleted.
#include <atomic>
#include <cstdint>

#include "brov/base/files/FilePath.h"
#include "brov/base/PString.h"
#include "properties/FerroxProperty.h"
#include "tags/TagContainer.h"
#include "values/KUID.h"

class FerroxResourceDatabase;

class QuibbetSpec : public IdentifiableType {
 public:
  static constexpr uint8_t TEMPORARY = 0x01;  // the KUID is the null KUID
  static constexpr uint8_t REALISED = 0x02;

  // The manager's reference is the first one.
  QuibbetSpec(const KUID& kuid, const Brov::PString& coreArchive, const Brov::PString& parentPath,
              const Brov::PString& folderName, uint8_t flags, const TagContainer& config);
  // Leaves the manager and gives the archive's resource database back.
  ~QuibbetSpec() override;

  IdentifiableType* AddReference() override;
  void Release() override;

  virtual void Init();
  virtual bool CanRealise() { return true; }
  virtual void Realise() {}

  const KUID& GetKUID() const { return kuid; }
  uint8_t GetFlags() const { return flags; }
  bool IsTemporary() const { return (flags & TEMPORARY) != 0; }
  bool IsRealised() const { return (flags & REALISED) != 0; }
  bool IsInitialised() const { return initialised; }
  const TagContainer& GetConfig() const { return config; }
  const Brov::PString& GetCoreArchive() const { return coreArchive; }
  const Brov::PString& GetParentPath() const { return parentPath; }
  const Brov::PString& GetFolderName() const { return folderName; }
  FerroxResourceDatabase* GetResourceDatabase() const { return resourceDatabase; }

  // parentPath / folderName / file, the extension added to the file when both are given.
  void GetSubfilePath(Brov::File::Path& out, const char* file, const char* extension) const;
  // "config.chump" when it exists (through the core archive), else "config.txt".
  void GetConfigPath(Brov::File::Path& out) const;
  // coreArchive "/" parentPath "/" folderName " " and the KUID's text.
  Brov::PString GetDescription() const;

 protected:
  friend class SpecsManager;

  KUID kuid;
  uint8_t flags;
  Brov::PString coreArchive;
  Brov::PString parentPath;
  Brov::PString folderName;
  Brov::PString derivedText;
  FerroxResourceDatabase* resourceDatabase = nullptr;
  TagContainer config;
  bool initRequested = false;
  bool initialised = false;
  bool spare = false;
  Brov::PString derivedText2;

 private:
  std::atomic<int32_t> m_refs{1};
};
