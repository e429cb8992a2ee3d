/*
 * Gives counted handles to an asset record that survive the record being replaced in its index.
 * Copies of an AssetRef share one holder, which owns a reference to the record and deletes itself
 * with its last use. Each access goes through the holder, which binds again by KUID when the
 * record has left the index.
 */
#include "database/AssetRef.h"

#include <cstring>

#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"

AssetRefHolder::AssetRefHolder(AssetIndex* index, AssetIndexRec* record)
    : m_record(record), m_index(index), m_kuid(record ? record->kuid : KUID()) {
  if (m_record) m_record->AddRef();
}

AssetRefHolder::~AssetRefHolder() {
  if (m_record) m_record->Release();
}

void AssetRefHolder::ReleaseUse() {
  // fetch_sub returns the count before the subtraction, so 1 means this was the last use.
  if (m_uses.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

AssetIndexRec* AssetRefHolder::GetRecord() {
  std::lock_guard<std::mutex> guard(m_bind);
  // Once a rebind has found nothing, the holder stays empty, even if the KUID enters the index
  // again later.
  if (!m_record) return nullptr;
  if (m_record->GetIndex() == m_index && m_index) return m_record;
  // The record left the index: bind to the index's record of the same KUID, if any.
  AssetIndexRec* current = m_index ? m_index->LookUp(m_kuid) : nullptr;
  // The new record is referenced before the old one is released. A holder without an index ends up
  // with null here.
  if (current) current->AddRef();
  m_record->Release();
  m_record = current;
  return m_record;
}

AssetRef::AssetRef(AssetRefHolder* holder, bool writeAccess) : m_holder(holder), m_writeAccess(writeAccess) {
  if (m_holder) m_holder->AddUse();
}

AssetRef::AssetRef(const AssetRef& other) : m_holder(other.m_holder), m_writeAccess(other.m_writeAccess) {
  if (m_holder) m_holder->AddUse();
}

AssetRef& AssetRef::operator=(const AssetRef& other) {
  // Added before the release for self-assignment: a single use goes 1, 2, 1 instead of reaching 0
  // and deleting the holder.
  if (other.m_holder) other.m_holder->AddUse();
  if (m_holder) m_holder->ReleaseUse();
  m_holder = other.m_holder;
  m_writeAccess = other.m_writeAccess;
  return *this;
}

AssetRef::~AssetRef() {
  if (m_holder) m_holder->ReleaseUse();
}

AssetIndexRec* AssetRef::GetRecord() const { return m_holder ? m_holder->GetRecord() : nullptr; }

bool AssetRef::IsValid() const { return GetRecord() != nullptr; }

KUID AssetRef::GetKUID() const {
  const AssetIndexRec* record = GetRecord();
  return record ? record->kuid : KUID();
}

bool AssetRef::GetAssetPath(Brov::PString& archiveName, Brov::File::Path& path) const {
  const AssetIndexRec* record = GetRecord();
  bool found = false;
  if (record) {
    if (m_writeAccess) {
      // With write access only the editing copy counts; there is no fallback to the local or
      // original one.
      if (record->editingPath.Text()[0]) found = record->GetEditingPath(archiveName, path);
    } else if (record->localPath.Text()[0]) {
      found = record->GetLocalPath(archiveName, path);
    } else if (record->originalPath.Text()[0]) {
      found = record->GetOriginalPath(archiveName, path);
    }
  }
  if (!found) {
    archiveName = Brov::PString();
    path = "";
    // The whole path buffer, not only its first character.
    std::memset(const_cast<char*>(path.Text()), 0, Brov::File::Path::kCapacity);
  }
  return found;
}
