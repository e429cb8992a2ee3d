#pragma once
// The program's settings dialog: four pages under a tab control (archives, filters, internet,
// miscellaneous). Saving stores the internet and miscellaneous pages and rebuilds the main
// view's filter tabs; Cancel stores nothing (the archives and filters pages act at once).
#include "frame/CAutoSizingDialog.h"

class QTabWidget;

namespace gantrel {
class CGantrelApp;
}

namespace gantrel::qt {

class CDlgSettingsArchives;
class CDlgSettingsFilters;
class CDlgSettingsInternet;
class CDlgSettingsMisc;

class CDlgSettingsMain : public CAutoSizingDialog {
 public:
  CDlgSettingsMain(CGantrelApp& app, QWidget* parent = nullptr);
  void SetStartPage(int page);
  bool OnInitDialog() override;
  // "&Save".
  void OnOK();

  QTabWidget* Tabs() const { return tabs_; }
  CDlgSettingsArchives* ArchivesPage() const { return archives_; }
  CDlgSettingsFilters* FiltersPage() const { return filters_; }
  CDlgSettingsInternet* InternetPage() const { return internet_; }
  CDlgSettingsMisc* MiscPage() const { return misc_; }

 private:
  CGantrelApp& app_;
  QTabWidget* tabs_;
  CDlgSettingsArchives* archives_;
  CDlgSettingsFilters* filters_;
  CDlgSettingsInternet* internet_;
  CDlgSettingsMisc* misc_;
  int startPage_ = 0;
};

// Runs the dialog modally on `startPage`; true when it was saved.
bool RunSettingsDialog(CGantrelApp& app, QWidget* parent, int startPage);

}  // namespace gantrel::qt
