/*
 * Connects the search dialog to the panel that hosts it, taking the filter names and the current
 * filter from the panel services.
 */
#include "CWndActivitySearch.h"

#include "app/StringTable.h"
#include "panels/HostedPanelDialog.h"
#include "panels/PanelDialogFactories.h"
#include "panels/PanelHostServices.h"

namespace gantrel::qt {

CWndActivitySearch::CWndActivitySearch(CCtrlHomePanel& host, QWidget* parent)
    : CWndActivity(FactsOf(PanelKind::Search), host, parent) {}

std::string CWndActivitySearch::GetTitle() const { return LoadString(Facts().titleId); }

// The cast relies on CreatePanelDialog installing what the search factory makes; callers test the
// result for null.
SearchPanelDialog* CWndActivitySearch::SearchDialog() const { return static_cast<SearchPanelDialog*>(Dialog()); }

void CWndActivitySearch::CreatePanelDialog() {
  const auto& make = PanelDialogs().search;
  InstallDialog(make ? make(this) : nullptr);
  if (SearchPanelDialog* dialog = SearchDialog()) dialog->LoadFilter(Services().CurrentFilter());
}

void CWndActivitySearch::PerformAction() {
  const int chosen = RunNameMenu(Services().FilterNames(), Services().CurrentFilter(), kNoFiltersText);
  SearchPanelDialog* dialog = SearchDialog();
  // The menu counts from 1 and filters from 0, so choice 3 loads filter 2; zero or less loads
  // nothing.
  if (chosen <= 0 || !dialog) return;
  dialog->LoadFilter(chosen - 1);
  dialog->FocusSaveButton();
}

}  // namespace gantrel::qt
