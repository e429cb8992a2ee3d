#pragma once
// The search panel: hosts the search dialog, loads the current saved filter into it once it
// exists, and its action menu lists the saved filters to load.
#include "panels/CWndActivity.h"

namespace gantrel::qt {

class SearchPanelDialog;

class CWndActivitySearch : public CWndActivity {
 public:
  static constexpr uint32_t kNoFiltersText = 130;

  CWndActivitySearch(CCtrlHomePanel& host, QWidget* parent);
  std::string GetTitle() const override;
  void CreatePanelDialog() override;
  // The saved-filter menu; the chosen filter is loaded and the Save button takes the focus.
  void PerformAction() override;
  SearchPanelDialog* SearchDialog() const;
};

}  // namespace gantrel::qt
