// The application's saved search filters: the list, the current one, and their registry form
// below the profile's "Filters" key.
#include "app/CGantrelApp.h"

#include "FilterTabAccess.h"
#include "app/AppProfile.h"
#include "app/StringTable.h"

#include "log/FerroxLog.h"
#include "platform/CodePage.h"
#include "platform/Registry.h"

#include <cstdio>

namespace gantrel {

namespace {

// Keeps the saved filters in filters_, an owning list whose places may be null, with
// currentFilter_ as an index into it. LoadFilters fills the list from the registry, or from the
// default table when nothing was ever stored, and SaveFilters writes it back under consecutive
// numbers. Deleting a filter leaves currentFilter_ alone, so a caller that shifts the list must
// set it again through SetCurrentFilter, as KeepCurrent in the search dialog does.
constexpr const char* kFilters = "Filters";

// Loading and saving share this numbering from 0: index 2 gives "Filters\Filter2".
std::string FilterSection(size_t index) { return "Filters\\Filter" + std::to_string(index); }

std::string Numbered(const char* name, size_t index) { return name + std::to_string(index); }

bool EqualNoCase(const std::string& a, const std::string& b) {
  return platform::Stricmp(a.c_str(), b.c_str()) == 0;
}

}  // namespace

// Appends to filters_ without clearing it, so a second load without FreeFilters would list the
// filters twice.
void CGantrelApp::LoadFilters() {
  const int count = AppProfile::GetInt(kFilters, "FilterCount", -1);
  // -1 means no count was ever stored. A stored 0 is a list the user emptied, and it stays empty
  // instead of getting the defaults back.
  if (count == -1) {
    CreateDefaultFilters();
    SetCurrentFilter(AppProfile::GetInt(kFilters, "LastFilterIndex", 0));
    return;
  }
  for (int i = 0; i < count; ++i) {
    const std::string section = FilterSection(static_cast<size_t>(i));
    std::string name = AppProfile::GetString(section.c_str(), "FilterName", "");
    // Sections are saved without gaps, so a missing name ends the list even when the count
    // promises more.
    if (name.empty()) break;
    auto filter = std::make_unique<CSearchFilter>(std::move(name));
    // Inside a filter's section, "FilterCount" counts its criteria. It is absent for a filter that
    // had none, hence the default 0.
    const int criteria = AppProfile::GetInt(section.c_str(), "FilterCount", 0);
    for (int j = 0; j < criteria; ++j) {
      const size_t n = static_cast<size_t>(j);
      std::string primary = AppProfile::GetString(section.c_str(), Numbered("FilterPrimary", n).c_str(), "");
      if (primary.empty()) break;
      std::string secondary =
          AppProfile::GetString(section.c_str(), Numbered("FilterSecondary", n).c_str(), "");
      const bool isNot = AppProfile::GetInt(section.c_str(), Numbered("FilterNot", n).c_str(), 0) == 1;
      filter->criteria.push_back(std::make_unique<CFilter>(std::move(primary), std::move(secondary), isNot));
    }
    filters_.push_back(std::move(filter));
  }
  const int last = AppProfile::GetInt(kFilters, "LastFilterIndex", -1);
  // The cast keeps the comparison signed, so -1 passes and selects none. With 3 filters loaded, a
  // stored 5 is ignored.
  if (last < static_cast<int>(filters_.size())) SetCurrentFilter(last);
}

void CGantrelApp::SaveFilters() {
  // Gathered and written as one replacement of the hive: an exit cut short keeps the old
  // filters whole rather than none.
  platform::RegBatch batch;
  platform::RegKey profile = nullptr;
  if (platform::RegCreateKey(platform::RegCurrentUser(), AppProfile::ProfileKey().c_str(),
                             platform::RegAccess::Full, &profile) != platform::RegResult::Success) {
    FerroxLog("CGantrelApp::SaveFilters> cannot open the program's profile");
    return;
  }
  // Old values must go first: a filter without criteria writes no "FilterCount", so one left in
  // its section would bring old criteria back.
  platform::RegDeleteTree(profile, kFilters);
  platform::RegCloseKey(profile);
  // A place a caller left empty is passed over, so the filters after it are kept.
  size_t count = 0;
  for (const auto& filter : filters_)
    if (filter) ++count;
  AppProfile::WriteInt(kFilters, "FilterCount", static_cast<int>(count));
  AppProfile::WriteInt(kFilters, "LastFilterIndex", currentFilter_);
  size_t i = 0;
  for (const auto& filter : filters_) {
    if (!filter) continue;
    // The number advances only for filters written: A, null, B become Filter0 and Filter1,
    // matching the count of 2.
    const std::string section = FilterSection(i++);
    AppProfile::WriteString(section.c_str(), "FilterName", filter->name);
    for (size_t j = 0; j < filter->criteria.size(); ++j) {
      const CFilter& c = *filter->criteria[j];
      AppProfile::WriteInt(section.c_str(), "FilterCount", static_cast<int>(filter->criteria.size()));
      AppProfile::WriteString(section.c_str(), Numbered("FilterPrimary", j).c_str(), c.primary);
      AppProfile::WriteString(section.c_str(), Numbered("FilterSecondary", j).c_str(), c.secondary);
      AppProfile::WriteInt(section.c_str(), Numbered("FilterNot", j).c_str(), c.isNot ? 1 : 0);
    }
  }
  if (batch.Commit() != platform::RegResult::Success)
    FerroxLog("CGantrelApp::SaveFilters> the filters could not be written; the stored ones are kept");
}

void CGantrelApp::FreeFilters() { filters_.clear(); }

void CGantrelApp::CreateDefaultFilters() {
  struct Default {
    uint32_t name, primary, secondary;  // 0: no secondary text
    const char* fixed;                  // a secondary text that is not translated
  };
  // Names and criteria are string table ids, so the defaults are stored as the text loaded when
  // they are made.
  static const Default kDefaults[] = {
      {259, 199, 0, nullptr}, {346, 207, 0, nullptr}, {266, 224, 0, "#{mykuid}"},
      {260, 204, 0, nullptr}, {362, 344, 0, nullptr}, {6, 206, 250, nullptr},
      {261, 202, 0, nullptr}, {326, 324, 0, nullptr}, {262, 203, 0, nullptr},
      {263, 206, 251, nullptr}, {264, 206, 252, nullptr}, {265, 206, 249, nullptr},
  };
  for (const Default& d : kDefaults) {
    // Fixed text wins over an id, and neither gives an empty string. "#{mykuid}" is kept as it
    // stands; the search dialog's LoadFilter puts the user id in.
    const std::string secondary = d.fixed ? d.fixed : d.secondary ? LoadString(d.secondary) : "";
    AddDefaultFilter(LoadString(d.name), LoadString(d.primary), secondary, false);
  }
}

void CGantrelApp::AddDefaultFilter(const std::string& name, const std::string& primary,
                                   const std::string& secondary, bool isNot) {
  auto filter = std::make_unique<CSearchFilter>(name);
  filter->criteria.push_back(std::make_unique<CFilter>(primary, secondary, isNot));
  filters_.push_back(std::move(filter));
}

// With keepSlot the place stays as null and later indices hold. Without it they move down:
// deleting 1 of A, B, C puts C at 1.
void CGantrelApp::DeleteFilter(int index, bool keepSlot) {
  if (index < 0 || static_cast<size_t>(index) >= filters_.size()) {
    FerroxLog("CGantrelApp::DeleteFilter> no filter %d", index);
    return;
  }
  filters_[static_cast<size_t>(index)].reset();
  if (!keepSlot) filters_.erase(filters_.begin() + index);
}

// Removes only the first match, ignoring case. No match is no error, so callers can use it before
// adding a filter of that name.
void CGantrelApp::DeleteFilterByName(const std::string& name, bool keepSlot) {
  for (size_t i = 0; i < filters_.size(); ++i) {
    if (filters_[i] && EqualNoCase(filters_[i]->name, name)) {
      DeleteFilter(static_cast<int>(i), keepSlot);
      return;
    }
  }
}

// An index past the end is refused and the current filter stays; on an empty list 0 fails but -1
// succeeds.
bool CGantrelApp::SetCurrentFilter(int index) {
  if (index >= static_cast<int>(filters_.size())) return false;
  // Any negative index means "none", so the views never see another negative number.
  currentFilter_ = index < 0 ? -1 : index;
  if (filterTabs_ && filterTabs_->IsWindow()) filterTabs_->SetCurSel(currentFilter_);
  return true;
}

}  // namespace gantrel
