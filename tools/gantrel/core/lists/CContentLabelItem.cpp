/*
 * Fills an asset row from the database, turns it into column text, and copies, saves and reloads
 * it. A look-up by KUID replaces the row's summary and leaves the bare author id as author text;
 * column requests then format that summary, and the author column swaps the id for a profile name
 * once one is found. The registry form holds the KUID and the panel state but not the summary, so
 * a reload asks the database again before it puts the stored state back. The row owns its two
 * addresses and only points at its parent.
 */
#include "CContentLabelItem.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "app/AppProfile.h"
#include "app/CGantrelApp.h"
#include "app/LocalText.h"
#include "app/StringTable.h"
#include "database/KELDatabase.h"
#include "search/KELAssetAttributes.h"
#include "search/KELAuthorNames.h"

namespace gantrel {

namespace {

// Set in info.recordFlags; the same bit that IsEnabled tests.
constexpr uint8_t kEnabledBit = 0x02;
// Set in info.status; the same bit that IsOnDownloadService tests.
constexpr uint8_t kOnDownloadServiceBit = 0x40;

// A deep copy, because each row owns its addresses through a unique_ptr; null stays null.
std::unique_ptr<URI> CopyOf(const URI* uri) { return uri ? std::make_unique<URI>(*uri) : nullptr; }

// The cell's text is UTF-8: one too long for the buffer is cut at the last whole character.
void CopyText(ListDisplayInfo& request, const std::string& text) {
  // With no buffer or no room even for the closing zero, the request is left as it was.
  if (!request.text || request.textMax <= 0) return;
  // textMax counts the closing zero, so a buffer of 16 takes at most 15 bytes of text and one of 1
  // gets just the zero.
  const size_t n = UTF8WholeCharacterLength(text.data(), text.size(), static_cast<size_t>(request.textMax - 1));
  std::memcpy(request.text, text.data(), n);
  request.text[n] = 0;
}

void CopyText(ListDisplayInfo& request, const char* text) { CopyText(request, std::string(text ? text : "")); }

// Registry bits read as set only for exactly 1.
bool ReadBit(const char* section, const char* entry) { return AppProfile::GetInt(section, entry, 0) == 1; }

}  // namespace

CContentLabelItem::CContentLabelItem() = default;

// Written out because the unique_ptr members cannot be copied by default. A new field of the row
// must be added here and in operator=, or copies silently start with its default. ParentItem is
// copied as a pointer, so both rows name the same parent.
CContentLabelItem::CContentLabelItem(const CContentLabelItem& other)
    : info(other.info),
      kuid(other.kuid),
      categoryImage(other.categoryImage),
      Checked(other.Checked),
      ArchiveDisabled(other.ArchiveDisabled),
      UseExtensions(other.UseExtensions),
      DisplayCheckbox(other.DisplayCheckbox),
      NeedsDependantLookup(other.NeedsDependantLookup),
      PerformLocalDependantLookup(other.PerformLocalDependantLookup),
      NoChildren(other.NoChildren),
      Expanded(other.Expanded),
      PendingCheck(other.PendingCheck),
      LookupFailed(other.LookupFailed),
      DontDownloadError(other.DontDownloadError),
      authorText(other.authorText),
      ExtraOptions(other.ExtraOptions),
      PctDoneAmount(other.PctDoneAmount),
      ParentItem(other.ParentItem),
      downloadURI(CopyOf(other.downloadURI.get())),
      bannerURI(CopyOf(other.bannerURI.get())) {}

CContentLabelItem& CContentLabelItem::operator=(const CContentLabelItem& other) {
  if (this != &other) {
    // Both addresses are duplicated in this temporary first, so they can simply be moved over
    // below; the row's old ones are freed by those moves. Selected and RangeBase are missing from
    // the list on purpose, as they belong to the list that holds the target.
    CContentLabelItem copy(other);
    info = copy.info;
    kuid = copy.kuid;
    categoryImage = copy.categoryImage;
    Checked = copy.Checked;
    ArchiveDisabled = copy.ArchiveDisabled;
    UseExtensions = copy.UseExtensions;
    DisplayCheckbox = copy.DisplayCheckbox;
    NeedsDependantLookup = copy.NeedsDependantLookup;
    PerformLocalDependantLookup = copy.PerformLocalDependantLookup;
    NoChildren = copy.NoChildren;
    Expanded = copy.Expanded;
    PendingCheck = copy.PendingCheck;
    LookupFailed = copy.LookupFailed;
    DontDownloadError = copy.DontDownloadError;
    authorText = std::move(copy.authorText);
    ExtraOptions = copy.ExtraOptions;
    PctDoneAmount = copy.PctDoneAmount;
    ParentItem = copy.ParentItem;
    downloadURI = std::move(copy.downloadURI);
    bannerURI = std::move(copy.bannerURI);
  }
  return *this;
}

CContentLabelItem::~CContentLabelItem() = default;

void CContentLabelItem::SetFromKUID(const KUID& asset) {
  // Held until the function returns, as the Held variant expects its caller to hold the lock.
  KELDatabaseLock lock;
  SetFromKUIDHeld(asset);
}

void CContentLabelItem::SetFromKUIDHeld(const KUID& asset) {
  // Taken before the look-up, which writes into info and may leave the name empty.
  const Brov::String rememberedName = info.name;
  const bool known = KELGetAssetInfoHeld(asset, info);
  char buffer[16];
  // The id alone for now, such as "1234"; GetAuthorText recognises this form and looks the name up
  // when the text is wanted. An int32_t needs at most 11 characters and the zero, so 16 bytes are
  // enough.
  std::snprintf(buffer, sizeof buffer, "%d", info.authorId);
  authorText = buffer;
  if (!info.name.Text()[0]) {
    if (rememberedName.Text()[0])
      info.name = rememberedName;
    else
      info.name = asset.GetString();
  }
  // A blank rather than nothing: GetColumnText skips an empty region and would leave the request's
  // text unwritten.
  if (!info.region.Text()[0]) info.region = " ";
  kuid = asset;
  Checked = true;
  if (!known || !info.valid) info.recordFlags |= kEnabledBit;
}

// The row's own kuid is not touched, so `fresh` has to describe the same asset.
void CContentLabelItem::TakeAssetData(const CContentLabelItem& fresh) {
  info = fresh.info;
  authorText = fresh.authorText;
}

void CContentLabelItem::SetDownloadURI(const URI* uri) {
  downloadURI.reset();
  if (!uri) return;
  downloadURI = std::make_unique<URI>(*uri);
  // The bit is only ever added here: a null or invalid address leaves it as the database reported
  // it.
  if (downloadURI->IsValid()) info.status |= kOnDownloadServiceBit;
}

void CContentLabelItem::SetDownloadURI(const URI& uri) { downloadURI = std::make_unique<URI>(uri); }

void CContentLabelItem::SetBannerURI(const URI& uri) { bannerURI = std::make_unique<URI>(uri); }

std::string CContentLabelItem::GetSizeText() const {
  // The database does not measure a built-in asset that has no local copy: its 0 is no size.
  if (IsBuiltIn() && info.size <= 0) return CGantrelApp::FormatSize(-1);
  return CGantrelApp::FormatSize(info.size);
}

bool CContentLabelItem::IsBareAuthorId(const std::string& text, int32_t authorId) {
  // atoi yields 0 for text that does not begin with a number. For author 1234, "1234" matches
  // here, while "#1234" gives 0 and matches below once its first character is skipped.
  if (std::atoi(text.c_str()) == authorId) return true;
  // The empty test comes first because one past the start of an empty string is already beyond its
  // closing zero.
  return !text.empty() && std::atoi(text.c_str() + 1) == authorId;
}

std::string CContentLabelItem::GetAuthorText() {
  // Anything but the bare id is a name found earlier or set by others, and needs no look-up.
  if (!IsBareAuthorId(authorText, info.authorId)) return authorText;
  Brov::PString name;
  if (!KELGetAuthorName(info.authorId, name) || !name.Text() || !name.Text()[0]) return authorText;
  std::string profileName = name.Text();
  // Only a real name is remembered. A profile name that is itself just the id is returned but not
  // kept, so the next call asks again.
  if (!IsBareAuthorId(profileName, info.authorId)) authorText = profileName;
  return profileName;
}

std::string CContentLabelItem::FormatTime(uint64_t time) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::string never = LoadString(IDS_NEVER);
  // A value above INT64_MAX would turn negative in the cast to a signed time_t.
  if (time == 0 || time > static_cast<uint64_t>(INT64_MAX)) return never;
  const time_t t = static_cast<time_t>(time);
  struct tm local {};
  if (!localtime_r(&t, &local)) return never;
  // asctime's own form; years it cannot write in four digits are shown as never.
  if (local.tm_year < -1900 || local.tm_year > 9999 - 1900 || local.tm_wday < 0 || local.tm_wday > 6 ||
      local.tm_mon < 0 || local.tm_mon > 11)
    return never;
  char buffer[64];
  // The day of the month is padded to three places, which supplies the space after the month:
  // 1000000000 in UTC gives "Sun Sep  9 01:46:40 2001".
  std::snprintf(buffer, sizeof buffer, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", kDays[local.tm_wday],
                kMonths[local.tm_mon], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                local.tm_year + 1900);
  return buffer;
}

// A case that breaks without CopyText leaves the request's text as the caller set it, which is not
// the same as the empty text written for the type column.
void CContentLabelItem::GetColumnText(ListDisplayInfo& request, int columnId) {
  switch (columnId) {
    case kColumnType:
      CopyText(request, "");
      break;
    case kColumnStatus:
    case kColumnPanelState:
      break;
    case kColumnShortKUID:
      CopyText(request, kuid.GetShortString(':').Text());
      break;
    case kColumnName: {
      const char* name = info.name.Text();
      if (!name[0]) break;
      const size_t length = std::strlen(name);
      // Cut on a character boundary, so the shown name stays well-formed UTF-8; CopyText may
      // shorten it further to fit the request's buffer.
      const size_t cut = UTF8WholeCharacterLength(name, length, kMaxShownNameBytes);
      // The database's UTF-8, as every view shows it: a code page has no letters of most scripts.
      CopyText(request, std::string(name, cut));
      break;
    }
    case kColumnAuthor: {
      const std::string author = GetAuthorText();
      if (!author.empty()) CopyText(request, author);
      break;
    }
    case kColumnKUID:
      CopyText(request, kuid.GetString().Text());
      break;
    case kColumnInstallTime:
      CopyText(request, FormatTime(info.firstSeen));
      break;
    case kColumnModifyTime:
      CopyText(request, FormatTime(info.lastModified));
      break;
    case kColumnRegion:
      if (info.region.Text()[0]) CopyText(request, info.region.Text());
      break;
    case kColumnEra:
      if (info.era.Text()[0]) CopyText(request, info.era.Text());
      break;
    case kColumnSize:
      // The dash is for rows with UseExtensions whose size is exactly -1; other sizes go through
      // GetSizeText.
      CopyText(request, UseExtensions && info.size == -1 ? std::string("-") : GetSizeText());
      break;
    case kColumnRating:
      // 255 stands for no rating; for a real rating no text is written.
      if (info.rating == 255) CopyText(request, LoadString(IDS_NOT_RATED));
      break;
    default:
      CopyText(request, "<<Unknown data type>>");
      break;
  }
}

void CContentLabelItem::SaveToRegistry(const std::string& subkey) const {
  const char* s = subkey.c_str();
  AppProfile::WriteInt(s, "ArchiveDisabled", ArchiveDisabled ? 1 : 0);
  AppProfile::WriteInt(s, "Checked", Checked ? 1 : 0);
  AppProfile::WriteInt(s, "DisplayCheckbox", DisplayCheckbox ? 1 : 0);
  AppProfile::WriteInt(s, "Expanded", Expanded ? 1 : 0);
  AppProfile::WriteInt(s, "NeedsDependantLookup", NeedsDependantLookup ? 1 : 0);
  AppProfile::WriteInt(s, "PerformLocalDependantLookup", PerformLocalDependantLookup ? 1 : 0);
  AppProfile::WriteInt(s, "UseExtensions", UseExtensions ? 1 : 0);
  AppProfile::WriteInt(s, "ExtraOptions", ExtraOptions);
  // Kept as whole hundredths, the rest cut off: 0.375 is stored as 37 and read back as 0.37. The
  // initial -1 is stored as -100.
  AppProfile::WriteInt(s, "PctDoneAmount", static_cast<int>(PctDoneAmount * 100.0f));
  AppProfile::WriteInt(s, "DontDownloadError", DontDownloadError);
  // Empty text stands for no address, and LoadFromRegistry creates no URI for it.
  AppProfile::WriteString(s, "DownloadURI", downloadURI ? downloadURI->GetString().Text() : "");
  AppProfile::WriteString(s, "BannerURI", bannerURI ? bannerURI->GetString().Text() : "");
  AppProfile::WriteString(s, "Kuid", kuid.GetString().Text());
  // A pointer means nothing after a restart, so the parent is written as its KUID.
  AppProfile::WriteString(s, "ParentItem", ParentItem ? ParentItem->kuid.GetString().Text() : "");
}

void CContentLabelItem::LoadFromRegistry(const std::string& subkey) {
  const char* s = subkey.c_str();
  const std::string kuidText = AppProfile::GetString(s, "Kuid", "");
  // Must come before the flags are read: it sets Checked to true, which would otherwise overwrite
  // the stored tick.
  SetFromKUID(KUID(kuidText.c_str()));
  ArchiveDisabled = ReadBit(s, "ArchiveDisabled");
  Checked = ReadBit(s, "Checked");
  DisplayCheckbox = ReadBit(s, "DisplayCheckbox");
  Expanded = ReadBit(s, "Expanded");
  NeedsDependantLookup = ReadBit(s, "NeedsDependantLookup");
  PerformLocalDependantLookup = ReadBit(s, "PerformLocalDependantLookup");
  UseExtensions = ReadBit(s, "UseExtensions");
  ExtraOptions = AppProfile::GetInt(s, "ExtraOptions", 0);
  PctDoneAmount = static_cast<float>(AppProfile::GetInt(s, "PctDoneAmount", 0)) * 0.01f;
  DontDownloadError = AppProfile::GetInt(s, "DontDownloadError", 0);
  const std::string download = AppProfile::GetString(s, "DownloadURI", "");
  // Set directly instead of through SetDownloadURI, so the status bits stay as the look-up just
  // gave them.
  if (!download.empty()) {
    downloadURI = std::make_unique<URI>();
    downloadURI->Set(download.c_str());
  }
  const std::string banner = AppProfile::GetString(s, "BannerURI", "");
  if (!banner.empty()) {
    bannerURI = std::make_unique<URI>();
    bannerURI->Set(banner.c_str());
  }
}

}  // namespace gantrel
