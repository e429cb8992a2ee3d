#pragma once
// The decisions of the asset details panel: which asset of the main list's selection it shows,
// the selection line and arrows, the location and category pictures, the status tooltips and
// their texts, the description or licence text, and the name, description and rating written
// back to the asset database. The window (AssetDetailsView), the main list and program
// (AssetDetailsHost) and the asset database (AssetDetailsDatabase) are reached through the
// interfaces below, so all of it runs without a window system.
#include <cstdint>
#include <string>
#include <vector>

#include "frame/Geometry.h"
#include "search/KELAssetInfo.h"
#include "values/KUID.h"

namespace gantrel {

// Controls of the details dialog.
namespace details {
inline constexpr int kPrevious = 1002;
inline constexpr int kSelectionLine = 1020;
inline constexpr int kNext = 1003;
inline constexpr int kName = 1021;
inline constexpr int kNoSelection = 1067;
inline constexpr int kAuthor = 1022;
inline constexpr int kViewProfile = 1099;
inline constexpr int kRating = 1023;
inline constexpr int kSize = 1032;
inline constexpr int kRegion = 1025;
inline constexpr int kCategory = 1024;
inline constexpr int kLocation = 1028;
inline constexpr int kThumbnail = 1029;
inline constexpr int kStatusIcons = 1066;
inline constexpr int kKuidLabel = 1030;
inline constexpr int kKuid = 1008;
inline constexpr int kDescriptionLabel = 1031;
inline constexpr int kViewLicense = 1077;
inline constexpr int kDescription = 1009;
// "Asset Name:" .. "Status Icons:"
inline constexpr int kFirstLabel = 1100;
inline constexpr int kLastLabel = 1108;
// Tool ids of the tooltips.
inline constexpr uint32_t kToolArchive = 225, kToolModified = 210, kToolUpdate = 212,
                          kToolEdit = 214, kToolClone = 216, kToolFault = 218,
                          kToolCategory = 376, kToolLocation = 377;
// The string with the "Item %d of %d Selected" line.
inline constexpr uint32_t kSelectionLineText = 153;
}  // namespace details

// What the panel knows of one main-list row.
struct AssetDetailsRow {
  KUID kuid;
  KELAssetInfo info;
  std::string sizeText;
};

// One tooltip: its id, the rectangle it covers (dialog pixels) and its text.
struct DetailsTool {
  uint32_t id = 0;
  Rect rect;
  std::string text;
  bool operator==(const DetailsTool&) const = default;
};

// The dialog's controls. Texts are UTF-8 and reach the edits unchanged.
class AssetDetailsView {
 public:
  virtual ~AssetDetailsView() = default;
  virtual void EnableControl(int id, bool enable) = 0;
  virtual void ShowControl(int id, bool show) = 0;
  virtual void SetText(int id, const std::string& text) = 0;
  virtual std::string GetText(int id) const = 0;
  virtual void SetReadOnly(int id, bool readOnly) = 0;
  // A 32 x 32 picture from a path below the program's data folder; an empty path clears it.
  virtual void LoadPicture(int id, const std::string& path) = 0;
  virtual void RenderThumbnail(const KUID& kuid) = 0;
  virtual void SetRating(int stars) = 0;
  virtual int GetRating() const = 0;
  virtual bool IsLicenseChecked() const = 0;
  // The asset whose main-list row's status strip is drawn (a null KUID: none); the row is found
  // when the strip is painted.
  virtual void SetStatusAsset(const KUID& asset) = 0;
  virtual Rect ControlRect(int id) const = 0;
  // Replaces the tooltips' tools (none: the tooltips hold nothing).
  virtual void SetTools(const std::vector<DetailsTool>& tools) = 0;
};

// The main asset list, the main view and the program's services.
class AssetDetailsHost {
 public:
  virtual ~AssetDetailsHost() = default;
  // Refreshes the main list's row from the database by its KUID and gives it; false when the
  // list has no such row.
  virtual bool ReadRow(int row, AssetDetailsRow& out) = 0;
  // The row's KUID without refreshing it; false when the list has no such row.
  virtual bool RowKUID(int row, KUID& kuid) = 0;
  // The shown row of that asset now (the version compared too); -1 when the list has none.
  virtual int RowOfAsset(const KUID& kuid) = 0;
  // The next selected row after `row` in the list's row order (or before it with `above`);
  // -1 when there is none.
  virtual int NextSelectedRow(int row, bool above) = 0;
  // The list's selection mark (-1 none) and a row's position among the selected rows (-1 for a
  // row not selected).
  virtual int SelectionMark() = 0;
  virtual int SelectedPosition(int row) = 0;
  // The main view redraws the row from the database.
  virtual void RefreshItem(int row) = 0;
  virtual void PlaySoundEvent(const char* name) = 0;
  // The display text of an asset kind by its keyword (CategoryKeyword: "building").
  virtual std::string KindText(const std::string& keyword) = 0;
  // The width of one status icon of the main view.
  virtual int StatusIconWidth() = 0;
  // The community site's host name (a setting).
  virtual std::string CommunityHost() = 0;
  // Opens the address with the desktop's URL opener.
  virtual void OpenURL(const std::string& url) = 0;
  virtual std::string LoadText(uint32_t id) = 0;
};

// The asset database as the panel uses it.
class AssetDetailsDatabase {
 public:
  enum class License { kInvalidAsset, kNoConfigFile, kRead };
  virtual ~AssetDetailsDatabase() = default;
  // The asset's summary; false (a fresh summary) for an asset the database lacks.
  virtual bool ReadSummary(const KUID& kuid, KELAssetInfo& info) = 0;
  virtual std::string AuthorName(int32_t authorId) = 0;
  virtual std::string Description(const KUID& kuid) = 0;
  virtual int LocalRating(const KUID& kuid) = 0;
  // The "license" text of the asset's configuration file.
  virtual License ReadLicense(const KUID& kuid, std::string& text) = 0;
  virtual bool HasMissingDependencies(const KUID& kuid) = 0;
  virtual bool IsBroken(const KUID& kuid) = 0;
  virtual bool HasBrokenDependency(const KUID& kuid) = 0;
  virtual void SetDisplayName(const KUID& kuid, const std::string& name) = 0;
  virtual void SetDescription(const KUID& kuid, const std::string& text) = 0;
  virtual void SetLocalRating(const KUID& kuid, uint8_t rating) = 0;
};

class AssetDetails {
 public:
  AssetDetails(AssetDetailsView& view, AssetDetailsHost& host, AssetDetailsDatabase& database)
      : view_(view), host_(host), database_(database) {}

  // The main list's selection as the panel last took it.
  int selectionCount = 0;
  int selectionPos = -1;
  // The asset shown is kept by its KUID, and its row found again whenever it is needed: the rows
  // move (a sort, a removal above, another search) without the panel being told.
  int GetCurrentRow() const;
  void SetCurrentRow(int row);

  // Fills the dialog from `given`, or from the main list's current row when null.
  void ShowAsset(const AssetDetailsRow* given = nullptr);
  // The panel opened: shows the main list's selection mark.
  void ShowSelectionMark();
  // The main list's selection: `count` rows, the first of them `firstRow` (-1 none); shows it.
  void TakeSelection(int count, int firstRow);
  // The asset's row changed in the database: shown again when it is the asset shown.
  void RefreshAsset(const KUID& kuid);
  // Some assets' rows changed in the database: shown again, once, when the asset shown is one.
  void RefreshAssets(const std::vector<KUID>& kuids);
  void RefreshDescription();

  void OnPrevious() { Step(true); }
  void OnNext() { Step(false); }
  void OnViewLicense();
  void OnViewProfile();
  void OnNameChanged();
  void OnDescriptionChanged();
  // Stores the rating control's value; answers 1.
  int OnRatingChanged();

  // Whether the tooltips hold tools, and building them for the current row.
  bool HasTools() const { return hasTools_; }
  void BuildTools();
  void ReleaseTools();

  // ---- the decisions, on their own ----
  // The location picture of an asset, below the data folder.
  static std::string LocationPicture(const KELAssetInfo& info);
  // The category picture of a kind keyword; empty for one that is not a plain file name.
  static std::string CategoryPicture(const std::string& keyword);
  // The tools over the status cells (each `iconWidth` wide, 2 pixels apart, from the left of
  // `icons`), the category and the location pictures; none without a row.
  static std::vector<DetailsTool> MakeTools(const AssetDetailsRow* row, int iconWidth, Rect icons,
                                            Rect category, Rect location, AssetDetailsHost& host,
                                            AssetDetailsDatabase& database);
  // The stars a stored rating shows (255 and -1, not rated, as 0).
  static int StarsOf(int rating);
  // The profile page of an author on the community site.
  static std::string ProfileAddress(const std::string& host, const std::string& authorName);
  // "Item 2 of 3 Selected".
  static std::string SelectionLine(const std::string& format, int position, int count);

 private:
  void Step(bool previous);
  void ShowControls(bool show);
  KUID AssetOfRow(int row);
  void SetCurrentAsset(const KUID& asset);

  AssetDetailsView& view_;
  AssetDetailsHost& host_;
  AssetDetailsDatabase& database_;
  KUID currentAsset_;  // null: none
  bool hasShown_ = false;
  KUID shownKuid_;
  bool hasTools_ = false;
};

}  // namespace gantrel
