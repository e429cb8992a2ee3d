/*
 * Shows one asset of the main list's selection in the details dialog and writes the user's edits
 * back. Selecting a row or stepping with an arrow first sets currentAsset_ and the position, then
 * calls ShowAsset, which reads the row afresh and fills the controls. Edits run the other way: a
 * handler reads its control, stores the value under currentAsset_ and has the list redraw the row.
 * The licence text goes by shownKuid_ instead, the asset ShowAsset last displayed, so that must be
 * set before RefreshDescription runs.
 */
#include "AssetDetails.h"

#include <algorithm>
#include <cstdio>

#include "lists/CategoryKeyword.h"
#include "text/URI.h"
#include "platform/PathScan.h"

namespace gantrel {

using namespace details;

namespace {

// Every control that shows a part of an asset; hidden while nothing is selected.
constexpr int kDetailControls[] = {kRating,   kDescription, kViewLicense, kStatusIcons,
                                   kName,     kKuid,        kThumbnail,   kKuidLabel,
                                   kDescriptionLabel, kLocation, kCategory, kViewProfile};

constexpr uint8_t kFlagEnabled = 0x02;
constexpr uint8_t kFlagCloned = 0x04;
constexpr uint8_t kFlagReskin = 0x08;

}  // namespace

// The tests run from strongest to weakest. A record with recordFlags 0x04 lacks bit 0x02 and gets
// the uninstalled picture whatever its status bits say; the built-in bit counts only for an
// installed asset.
std::string AssetDetails::LocationPicture(const KELAssetInfo& info) {
  if (!(info.recordFlags & kFlagEnabled)) return "zaldata/status/uninstalled.bmp";
  if (!(info.status & KELAssetInfo::STATUS_INSTALLED)) return "zaldata/status/haulmark.bmp";
  if (info.status & KELAssetInfo::STATUS_BUILT_IN) return "zaldata/status/local.bmp";
  return "zaldata/status/localcustom.bmp";
}

std::string AssetDetails::CategoryPicture(const std::string& keyword) {
  // The keyword names a file in the categories folder and nothing else, whoever made it.
  if (keyword.empty() || keyword == "." || keyword == "..") return std::string();
  // The explicit length 4 keeps the null character in the searched set; a plain C string would end
  // before it. A keyword such as "a/b" gives an empty path, which clears the picture.
  if (platform::FindCharOf(keyword, std::string_view("\\/:\0", 4)) != std::string::npos) return std::string();
  return "zaldata/categories/" + keyword + ".bmp";
}

int AssetDetails::StarsOf(int rating) {
  if (rating == 255 || rating == -1) return 0;
  return rating;
}

std::string AssetDetails::ProfileAddress(const std::string& host, const std::string& authorName) {
  // The name is escaped because it lands in the query, where a character such as "&" would end the
  // parameter. The host goes in as it stands.
  Brov::PString name = URIEscapeAll(authorName.c_str());
  return "https://" + host + "/skyrow/view_profile.php?ViewingName=" + (name.Text() ? name.Text() : "");
}

std::string AssetDetails::SelectionLine(const std::string& format, int position, int count) {
  // The format is the program's own string; only its two %d are filled.
  std::string out;
  // Filling by hand leaves anything but the first two %d as literal text: "%d/%d (%d)" with 2 and
  // 5 gives "2/5 (%d)".
  int args[2] = {position, count};
  int used = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 'd' && used < 2) {
      out += std::to_string(args[used++]);
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

std::vector<DetailsTool> AssetDetails::MakeTools(const AssetDetailsRow* row, int iconWidth, Rect icons,
                                                 Rect category, Rect location, AssetDetailsHost& host,
                                                 AssetDetailsDatabase& database) {
  std::vector<DetailsTool> tools;
  if (!row) return tools;
  const KELAssetInfo& info = row->info;
  auto text = [&](uint32_t id) { return host.LoadText(id); };
  // 219 stays when none of the three checks hits. The first hit wins, so an asset that is broken
  // and also lacks dependencies is reported with 218.
  uint32_t fault = 219;
  if (database.HasMissingDependencies(row->kuid))
    fault = 218;
  else if (database.IsBroken(row->kuid))
    fault = 220;
  else if (database.HasBrokenDependency(row->kuid))
    fault = 221;
  // The order here is the order of the status cells from left to right, so a tooltip moves to
  // another icon if a line moves. In the clone cell the cloned flag wins over the reskin flag.
  const std::pair<uint32_t, uint32_t> cells[] = {
      {kToolArchive, info.status & KELAssetInfo::STATUS_IN_USER_ARCHIVE ? 225 : 226},
      {kToolModified, info.status & KELAssetInfo::STATUS_LOCAL_COPY ? 210 : 211},
      {kToolUpdate, info.status & KELAssetInfo::STATUS_CURRENT_VERSION ? 212 : 213},
      {kToolEdit, info.editStatus & KELAssetInfo::EDIT_OPEN ? 214 : 215},
      {kToolClone, info.recordFlags & kFlagCloned ? 216u : info.recordFlags & kFlagReskin ? 379u : 217u},
      {kToolFault, fault},
  };
  // With icons.left 10 and iconWidth 16 the cells cover 10 to 26, 28 to 44, 46 to 62 and so on.
  int left = icons.left;
  for (const auto& [id, textId] : cells) {
    tools.push_back({id, Rect{left, icons.top, left + iconWidth, icons.bottom}, text(textId)});
    left += iconWidth + 2;
  }
  tools.push_back({kToolCategory, category, host.KindText(CategoryKeyword(info))});
  // Follows the same order as LocationPicture, but splits assets that are not installed into those
  // on the download service (363) and the rest (364), which share one picture.
  uint32_t where = 364;
  if (!(info.recordFlags & kFlagEnabled))
    where = 361;
  else if (info.status & KELAssetInfo::STATUS_INSTALLED)
    where = info.status & KELAssetInfo::STATUS_BUILT_IN ? 356 : 268;
  else if (info.status & KELAssetInfo::STATUS_ON_DOWNLOAD_SERVICE)
    where = 363;
  tools.push_back({kToolLocation, location, text(where)});
  return tools;
}

int AssetDetails::GetCurrentRow() const { return currentAsset_.IsNull() ? -1 : host_.RowOfAsset(currentAsset_); }

// A negative or vanished row gives a null KUID, so SetCurrentRow(-1) leaves the panel with no
// asset.
KUID AssetDetails::AssetOfRow(int row) {
  KUID kuid;
  return row >= 0 && host_.RowKUID(row, kuid) ? kuid : KUID();
}

void AssetDetails::SetCurrentRow(int row) { SetCurrentAsset(AssetOfRow(row)); }

// Existing tooltips are rebuilt for the new asset, but the dialog's texts are not: callers follow
// with ShowAsset.
void AssetDetails::SetCurrentAsset(const KUID& asset) {
  currentAsset_ = asset;
  view_.SetStatusAsset(asset);
  if (hasTools_) BuildTools();
}

void AssetDetails::BuildTools() {
  AssetDetailsRow row;
  const int current = GetCurrentRow();
  bool have = current >= 0 && host_.ReadRow(current, row);
  std::vector<DetailsTool> tools =
      MakeTools(have ? &row : nullptr, host_.StatusIconWidth(), view_.ControlRect(kStatusIcons),
                view_.ControlRect(kCategory), view_.ControlRect(kLocation), host_, database_);
  // Without a current row MakeTools gives nothing and this turns false, so the next ShowAsset that
  // finds an asset builds the tools again.
  hasTools_ = !tools.empty();
  view_.SetTools(tools);
}

void AssetDetails::ReleaseTools() {
  hasTools_ = false;
  view_.SetTools({});
}

void AssetDetails::ShowControls(bool show) {
  for (int id : kDetailControls) view_.ShowControl(id, show);
  for (int id = kFirstLabel; id <= kLastLabel; ++id) view_.ShowControl(id, show);
  view_.ShowControl(kNoSelection, !show);
}

void AssetDetails::ShowAsset(const AssetDetailsRow* given) {
  // Both arrows start off, so a given asset or a missing row leaves them off; only the selection
  // branch turns them on.
  view_.EnableControl(kPrevious, false);
  view_.EnableControl(kNext, false);
  AssetDetailsRow row;
  bool have = false;
  if (given) {
    view_.SetText(kSelectionLine, std::string());
    row = *given;
    // The result is ignored: an asset the database lacks is shown with a fresh summary.
    database_.ReadSummary(row.kuid, row.info);
    have = true;
  } else {
    const int current = GetCurrentRow();
    have = current >= 0 && host_.ReadRow(current, row);
    // The line counts the selection only while it shows one of its assets: with none selected,
    // or the selected row gone (deleted), it would contradict "There are no selected items."
    if (have && selectionCount > 0) {
      // With three selected, position 0 enables only Next, position 1 both and position 2 only
      // Previous. The line below counts from one, hence selectionPos + 1.
      view_.EnableControl(kPrevious, selectionPos > 0 && selectionPos < selectionCount);
      view_.EnableControl(kNext, selectionPos < selectionCount - 1);
      view_.SetText(kSelectionLine,
                    SelectionLine(host_.LoadText(kSelectionLineText), selectionPos + 1, selectionCount));
    } else {
      view_.SetText(kSelectionLine, std::string());
    }
  }
  if (!have) {
    // Author, size and region are not among the controls ShowControls hides, so emptying them is
    // what clears them.
    for (int id : {kName, kAuthor, kSize, kRegion, kKuid, kDescription}) view_.SetText(id, std::string());
    view_.LoadPicture(kLocation, std::string());
    view_.LoadPicture(kCategory, std::string());
    ShowControls(false);
    hasShown_ = false;
    return;
  }
  const KELAssetInfo& info = row.info;
  view_.SetText(kName, info.name.Text() ? info.name.Text() : "");
  view_.SetText(kAuthor, database_.AuthorName(info.authorId));
  view_.SetText(kSize, row.sizeText);
  view_.SetText(kRegion, info.region.Text() ? info.region.Text() : "");
  Brov::PString kuidText = row.kuid.GetString();
  view_.SetText(kKuid, kuidText.Text() ? kuidText.Text() : "");
  view_.LoadPicture(kLocation, LocationPicture(info));
  view_.LoadPicture(kCategory, CategoryPicture(CategoryKeyword(info)));
  view_.RenderThumbnail(row.kuid);
  // The description edit belongs to the asset shown: a new asset starts from an empty edit.
  if (!hasShown_ || !(shownKuid_ == row.kuid)) view_.SetText(kDescription, std::string());
  hasShown_ = true;
  shownKuid_ = row.kuid;
  // Fills the description only if the edit is empty, so showing the same asset again keeps the
  // text standing there.
  RefreshDescription();
  view_.SetRating(StarsOf(database_.LocalRating(row.kuid)));
  ShowControls(true);
  // ShowSelectionMark sets currentAsset_ directly; when no tools exist yet, SetCurrentAsset here
  // also tells the view whose status strip to draw.
  if (!hasTools_) {
    BuildTools();
    SetCurrentAsset(currentAsset_);
  }
}

void AssetDetails::ShowSelectionMark() {
  int mark = host_.SelectionMark();
  if (mark < 0) return;
  currentAsset_ = AssetOfRow(mark);
  selectionPos = host_.SelectedPosition(mark);
  ShowAsset();
}

// Count and position are set before ShowAsset, which reads both for the arrows and the line.
void AssetDetails::TakeSelection(int count, int firstRow) {
  selectionCount = count;
  selectionPos = firstRow >= 0 ? 0 : -1;
  SetCurrentRow(firstRow);
  ShowAsset();
}

// Ignores the version, unlike the plain equality in RefreshAssets.
void AssetDetails::RefreshAsset(const KUID& kuid) {
  if (currentAsset_.EqualsIgnoringVersion(kuid) && GetCurrentRow() >= 0) ShowAsset();
}

void AssetDetails::RefreshAssets(const std::vector<KUID>& kuids) {
  if (GetCurrentRow() < 0) return;
  if (std::any_of(kuids.begin(), kuids.end(), [&](const KUID& kuid) { return currentAsset_ == kuid; }))
    ShowAsset();
}

void AssetDetails::RefreshDescription() {
  if (!view_.IsLicenseChecked()) {
    if (GetCurrentRow() >= 0 && view_.GetText(kDescription).empty()) {
      view_.SetText(kDescription, database_.Description(currentAsset_));
      view_.SetReadOnly(kDescription, false);
    }
    return;
  }
  std::string text;
  // With no asset shown the database is not asked and the edit is emptied. A missing configuration
  // file leaves the edit's text and read-only state untouched.
  switch (hasShown_ ? database_.ReadLicense(shownKuid_, text) : AssetDetailsDatabase::License::kInvalidAsset) {
    case AssetDetailsDatabase::License::kNoConfigFile:
      return;
    case AssetDetailsDatabase::License::kInvalidAsset:
      text.clear();
      break;
    case AssetDetailsDatabase::License::kRead:
      break;
  }
  view_.SetText(kDescription, text);
  view_.SetReadOnly(kDescription, true);
}

void AssetDetails::OnViewLicense() {
  // RefreshDescription fills only an empty edit, so without this the licence text would stay after
  // the box is unticked.
  if (!view_.IsLicenseChecked()) view_.SetText(kDescription, std::string());
  RefreshDescription();
}

void AssetDetails::OnViewProfile() {
  host_.OpenURL(ProfileAddress(host_.CommunityHost(), view_.GetText(kAuthor)));
}

void AssetDetails::OnNameChanged() {
  if (GetCurrentRow() < 0) return;
  database_.SetDisplayName(currentAsset_, view_.GetText(kName));
  host_.RefreshItem(GetCurrentRow());
}

void AssetDetails::OnDescriptionChanged() {
  // The edit holds the licence now, which would otherwise be stored as the asset's description.
  if (view_.IsLicenseChecked()) return;
  if (GetCurrentRow() < 0) return;
  database_.SetDescription(currentAsset_, view_.GetText(kDescription));
  host_.RefreshItem(GetCurrentRow());
}

int AssetDetails::OnRatingChanged() {
  if (GetCurrentRow() < 0) return 1;
  int rating = view_.GetRating();
  // The range is checked before narrowing: -1 would become 255. A value outside 0 to 5 is not
  // stored, though the row is still redrawn.
  if (rating >= 0 && rating <= 5) database_.SetLocalRating(currentAsset_, uint8_t(rating));
  host_.RefreshItem(GetCurrentRow());
  return 1;
}

void AssetDetails::Step(bool previous) {
  // From the shown asset's row as it stands now.
  const int next = host_.NextSelectedRow(GetCurrentRow(), previous);
  // The arrows are off at the ends of the selection; a list that changed meanwhile keeps
  // the panel where it is.
  if (next < 0) return;
  SetCurrentAsset(AssetOfRow(next));
  const int position = host_.SelectedPosition(next);
  // If the list gives no position, the old one moves by one: from 1, Previous gives 0 and Next
  // gives 2.
  selectionPos = position >= 0 ? position : selectionPos + (previous ? -1 : 1);
  host_.PlaySoundEvent("Action Click");
  ShowAsset();
}

}  // namespace gantrel
