#pragma once
// The maker of the asset objects of one asset kind. A host registers one factory per kind with the
// asset-object manager, which picks the first registered factory whose kind matches an asset's "kind"
// (without regard to case). A factory leaves the manager when it is destroyed.
#include <cstdint>

#include "brov/base/PString.h"
#include "tags/TagContainer.h"

class QuibbetSpec;

class QBSpecFactory {
 public:
  explicit QBSpecFactory(const Brov::PString& kind) : m_kind(kind) {}
  virtual ~QBSpecFactory();
  QBSpecFactory(const QBSpecFactory&) = delete;
  QBSpecFactory& operator=(const QBSpecFactory&) = delete;

  // A new asset object (the caller takes its first reference), or null.
  virtual QuibbetSpec* Create(const Brov::PString& coreArchive, const Brov::PString& parentPath,
                              const Brov::PString& folderName, uint8_t flags, const TagContainer& config) = 0;

  const Brov::PString& GetKind() const { return m_kind; }

 private:
  Brov::PString m_kind;
};
