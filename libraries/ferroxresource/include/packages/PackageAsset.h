#pragma once
// One asset's part of a content package: its configuration tags, "compression" ("LZSS" or
// empty), "files" (the asset folder's files, see PackageFolder.h) and "hmid" (the checksum of
// "files" in text form). The changed flag records a setter's change since the asset was made.
#include "Checksum.h"
#include "tags/TagContainer.h"
#include "values/KUID.h"

class PackageAsset {
 public:
  // An empty asset with compression "LZSS".
  PackageAsset();
  // The asset held in a package's container (shared, not copied).
  explicit PackageAsset(const TagContainer& container);

  TagContainer& GetContainer() { return m_container; }
  const TagContainer& GetContainer() const { return m_container; }
  bool IsChanged() const { return m_changed; }

  KUID GetKUID() const;
  bool HasKUID() const { return !GetKUID().IsNull(); }

  Brov::PString GetCompression() const { return GetString("compression"); }
  void SetCompression(const Brov::PString& compression) { SetString("compression", compression); }
  TagContainer GetFiles() const { return m_container.GetSubContainer("files"); }
  void SetFiles(TagContainer& files) { SetContainer("files", files); }
  // The asset's tags become a copy of the configuration; "compression" keeps its value.
  void SetConfig(const TagContainer& config);

  Brov::PString GetString(const Brov::PString& name) const { return m_container.GetString(name); }
  void SetString(const Brov::PString& name, const Brov::PString& value);
  ACSRawData GetRawData(const Brov::PString& name) const { return m_container.GetRawData(name); }
  void SetRawData(const Brov::PString& name, const ACSRawData& data);
  void SetContainer(const Brov::PString& name, TagContainer& container);

  Checksum ChecksumFiles() const;
  void SetChecksumID();
  bool VerifyChecksumID() const;

  // The configuration to install: the asset's tags without "files", "hmid", "compression",
  // "folder-icon" and ".cache", "kind" in lower case and the dependencies merged into
  // "kuid-table". changed tells whether that differs from the packaged configuration.
  TagContainer MakeConfig(bool& changed) const;

 private:
  TagContainer m_container;
  bool m_changed = false;
};

// The checksum of a "files" container: its raw-data tags and sub-containers, in order.
Checksum ChecksumOfFiles(const TagContainer& files);
