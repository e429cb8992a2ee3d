#pragma once
// One row of every asset list of the program: the asset's summary from the database, its KUID,
// the author text shown, and the state the activity panels keep per row (check mark, place in
// a tree of dependencies, download progress and outcome, download and banner addresses). It
// can write itself to a registry key and read itself back, which is how the downloads list and
// the pick list survive a restart.
#include <cstdint>
#include <memory>
#include <string>

#include "search/KELAssetInfo.h"
#include "values/KUID.h"
#include "ListDisplayInfo.h"
#include "text/URI.h"
#include "AssetColumns.h"

namespace gantrel {

inline constexpr uint32_t IDS_NOT_RATED = 343;
inline constexpr uint32_t IDS_NEVER = 386;
// Names longer than this many bytes are cut before they are shown.
inline constexpr size_t kMaxShownNameBytes = 1023;

class CContentLabelItem {
 public:
  CContentLabelItem();
  CContentLabelItem(const CContentLabelItem& other);
  CContentLabelItem& operator=(const CContentLabelItem& other);
  ~CContentLabelItem();

  // Fills a new row for an asset from the database, ticked as a new row is; an unknown asset
  // keeps a remembered name (else the KUID's text) and is shown enabled.
  void SetFromKUID(const KUID& kuid);
  // The same under a database lock the caller holds.
  void SetFromKUIDHeld(const KUID& kuid);
  // A listed row brought up to date: takes the asset's data of `fresh` (a copy of the row's
  // data filled again by SetFromKUID, read without the list lock). The tick and the panel's
  // state of the row stay: only the user and the commands that tick change them.
  void TakeAssetData(const CContentLabelItem& fresh);

  // Replaces the download address by a copy (none for null); a valid address marks the asset
  // as on the download service.
  void SetDownloadURI(const URI* uri);
  void SetDownloadURI(const URI& uri);
  void SetBannerURI(const URI& uri);
  const URI* GetDownloadURI() const { return downloadURI.get(); }
  const URI* GetBannerURI() const { return bannerURI.get(); }

  std::string GetSizeText() const;
  // The author's profile name once known (remembered in authorText), else authorText.
  std::string GetAuthorText();
  // Fills the request's text for the column with that id.
  void GetColumnText(ListDisplayInfo& request, int columnId);

  // The row's registry form below the subkey of the program's profile.
  void SaveToRegistry(const std::string& subkey) const;
  void LoadFromRegistry(const std::string& subkey);

  // The time columns' text: the local time as asctime writes it, without the line end;
  // "Never" for 0 or a time that cannot be shown.
  static std::string FormatTime(uint64_t time);
  // True when text names the author id bare ("1234" or "#1234").
  static bool IsBareAuthorId(const std::string& text, int32_t authorId);

  // Row state tests over the summary.
  bool IsEnabled() const { return (info.recordFlags & 0x02) != 0; }
  bool IsCloned() const { return (info.recordFlags & 0x04) != 0; }
  bool IsReskin() const { return (info.recordFlags & 0x08) != 0; }
  bool IsUpToDate() const { return (info.status & 0x01) != 0; }
  bool IsObsolete() const { return (info.status & 0x02) != 0; }
  bool IsModified() const { return (info.status & 0x04) != 0; }
  bool IsInstalled() const { return (info.status & 0x08) != 0; }
  bool IsBuiltIn() const { return (info.status & 0x10) != 0; }
  bool IsOnDownloadService() const { return (info.status & 0x40) != 0; }
  bool IsArchived() const { return (info.status & 0x80) != 0; }
  bool IsOpenForEdit() const { return (info.editStatus & 0x01) != 0; }
  bool IsFaulty() const { return (info.editStatus & 0x02) != 0; }

  KELAssetInfo info;
  KUID kuid;
  int categoryImage = -1;
  bool Checked : 1 = false;
  bool ArchiveDisabled : 1 = false;
  bool UseExtensions : 1 = false;
  bool DisplayCheckbox : 1 = true;
  bool NeedsDependantLookup : 1 = false;
  bool PerformLocalDependantLookup : 1 = false;
  bool NoChildren : 1 = false;
  bool Expanded : 1 = false;
  bool PendingCheck : 1 = false;
  // The last dependency look-up of this row could not reach the download service: the row
  // still waits (it is tried again once the panel workers are released) but is not being
  // looked up now. Kept in memory only.
  bool LookupFailed : 1 = false;
  int DontDownloadError = 0;
  std::string authorText;
  int ExtraOptions = 0;
  float PctDoneAmount = -1.0f;
  CContentLabelItem* ParentItem = nullptr;  // not owned; the list keeps parents alive
  // Whether the user selected this row in its list. The list's own state, not the asset's: a
  // copy of the row (into another list, or to draw it) starts unselected, and an assignment
  // keeps the target's. A field of its own, not a bit beside the flags a worker writes.
  bool Selected = false;
  // Whether the row was chosen when its list's Shift anchor was last set: a Shift range adds to
  // these rows. The list's state like Selected, and like it never copied.
  bool RangeBase = false;

 private:
  std::unique_ptr<URI> downloadURI;
  std::unique_ptr<URI> bannerURI;
};

}  // namespace gantrel
