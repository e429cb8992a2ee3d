// The application object's small services for the views: column and kind titles, sizes as
// text and the caption height.
#include "CGantrelApp.h"
#include "StringTable.h"
#include "frame/Painter.h"
#include "panels/HomePanelAccess.h"
#include "search/HomeViewAccess.h"
#include "search/SearchDialogAccess.h"

#include "files/RootPath.h"
#include "lifecycle/KUIDGenerator.h"
#include "platform/PathScan.h"

#include <cstdio>
#include <iterator>

namespace gantrel {

namespace {

// Answers small questions for the views and passes their commands on. Titles and kind names come
// from fixed tables that map a key to a string-table id, so a new column or kind needs a row
// there. Sizes, font heights and the caption height are plain arithmetic. Commands go to the home
// view, home panel and search dialog only when these are set, and a known command counts as
// handled even without them.
struct ColumnTitle {
  int kind;
  uint32_t id;
};
constexpr ColumnTitle kColumnTitles[] = {{0, 170}, {1, 171},  {3, 172},  {4, 173},
                                         {5, 174}, {6, 381},  {7, 382},  {8, 175},
                                         {9, 176}, {10, 177}, {12, 335}};

struct KindText {
  const char* keyword;
  uint32_t id;
};
constexpr KindText kKindTexts[] = {
    {"building", 285},     {"commodity", 286},       {"driver", 287},       {"fauna", 289},
    {"fixedtrack", 347},   {"flora", 290},           {"html", 291},         {"mesh", 292},
    {"misc", 293},         {"tintrytemplate", 325},  {"people", 294},       {"road", 61204},
    {"route", 295},        {"rule", 396},            {"scenario", 397},     {"scenery", 398},
    {"script", 399},       {"session", 300},         {"sound", 301},        {"spline", 370},
    {"textureenv", 302},   {"texturenonenv", 303},   {"track", 305},        {"trackobjects", 306},
    {"train", 307},        {"traincomponent", 348},  {"vehicle", 308}};

constexpr uint32_t IDS_UNKNOWN_SIZE = 147;
constexpr uint32_t kUnitIds[] = {136, 132, 167, 168};  // bytes, KB, MB, GB

std::string FormatBytes(double value) {
  size_t unit = 0;
  // Strictly greater, so 1024 stays in bytes and 1536 becomes 1.50 KB. The second condition stops
  // at the last unit: 5120 GB remains 5120.00 GB. Negative values are never scaled.
  while (value > 1024.0 && unit + 1 < std::size(kUnitIds)) {
    value *= 1.0 / 1024.0;
    ++unit;
  }
  // String 131 holds this format; it is written out here so the compiler checks it.
  const std::string name = LoadString(kUnitIds[unit]);
  char text[128];
  std::snprintf(text, sizeof text, "%.2f %s", value, name.c_str());
  return text;
}

}  // namespace

// Kinds without a row, such as 2 and 11, fall through to the empty text.
std::string CGantrelApp::GetColumnTitle(int columnKind) {
  for (const ColumnTitle& c : kColumnTitles)
    if (c.kind == columnKind) return LoadString(c.id);
  return std::string();
}

// Since an unknown keyword leaves text alone, a caller can put its fallback there beforehand.
void CGantrelApp::GetKindText(std::string& text, const std::string& keyword) {
  for (const KindText& k : kKindTexts)
    if (keyword == k.keyword) {
      text = LoadString(k.id);
      return;
    }
}

// Widening keeps the sign, so -1 still reaches the unknown-size test.
std::string CGantrelApp::FormatSize(int32_t size) { return FormatSize64(size); }

std::string CGantrelApp::FormatSize64(int64_t size) {
  if (size == -1) return LoadString(IDS_UNKNOWN_SIZE);
  return FormatBytes(static_cast<double>(size));
}

int CGantrelApp::FontPixelHeight(int points, int dpi) {
  // Points are 1/72 inch, so the height is points * dpi / 72. Doubling both sides lets half a
  // pixel be the whole number 72: 10 points at 90 dpi is 12.5, computed as (1800 + 72) / 144 = 13.
  // The 64-bit product cannot overflow.
  const int64_t twice = 2 * static_cast<int64_t>(points) * dpi;
  const int64_t rounded = twice >= 0 ? (twice + 72) / 144 : (twice - 72) / 144;
  return static_cast<int>(rounded);
}

// Until this has run the stored height is 0. A small icon of 16 and an edge of 2 give 16 + 8 + 1 =
// 25.
void CGantrelApp::UpdateCaptionHeight(SystemMetrics& metrics) {
  captionHeight_ = metrics.SmallIconSize() + 4 * metrics.Edge() + 1;
}

int CGantrelApp::GetUserId() { return KUIDGenerator::GetUserID(); }

std::string CGantrelApp::GetUserIdText() {
  const int id = GetUserId();
  return id == -1 || id == -2 ? std::string() : std::to_string(id);
}

bool CGantrelApp::SetUserId(int number) {
  KUID base;  // null
  // The shift leaves the top seven bits with their sign: 0 or -1 means they all agree, which holds
  // from -33554432 to 33554431. For 33554432 the result is 1, and the base stays null.
  const int top = number >> 25;
  if (top == 0 || top == -1) base = KUID(number, 100000, number < 0 ? KUID::MAX_VERSION : 0);
  return KUIDGenerator::SetBaseKUID(base);
}

void CGantrelApp::ShowSelectionDetails() {
  if (homePanel_) homePanel_->ShowSelectionDetails();
}

void CGantrelApp::HoldPanelWorkers() {
  if (homePanel_) homePanel_->PauseDependencyExpanders();
}

void CGantrelApp::ReleasePanelWorkers() {
  if (homePanel_) homePanel_->ResumeDependencyExpanders();
}

bool CGantrelApp::OnCommand(uint32_t id) {
  switch (id) {
    case 57664:
      if (about_) about_();
      return true;
    case 32816:
      if (homeView_) homeView_->OnSelectAll();
      return true;
    case 32817:
      if (homeView_) {
        // Notification is off only while the selection is cleared and must be turned on again; the
        // details are then refreshed by the one explicit call below.
        homeView_->EnableSelectionNotify(false);
        homeView_->ClearSelection();
        homeView_->EnableSelectionNotify(true);
        // The search dialog remembers the empty choice: a search run again puts back nothing.
        if (SearchDialogAccess* search = GetSearchDialog()) search->RememberSelection();
      }
      ShowSelectionDetails();
      return true;
    case 32818:
      if (homeView_) homeView_->OnInvertSelection();
      return true;
    default:
      return false;
  }
}

bool CGantrelApp::FindConfigFile(const char* rootName, std::string& assetFolder) {
  std::string folder = assetFolder;
  // An empty folder gets no separator, as that would turn the relative name into "/config.txt".
  if (!folder.empty() && !platform::EndsWithSeparator(folder)) folder += '/';
  // Order is precedence: when both files exist, "config.txt" is taken.
  for (const char* name : {"config.txt", "config.chump"}) {
    const std::string path = folder + name;
    if (KELExists(rootName, path.c_str())) {
      assetFolder = path;
      return true;
    }
  }
  return false;
}

void CGantrelApp::DeleteBannerCache() { KELPrune("cache", "banners"); }

}  // namespace gantrel
