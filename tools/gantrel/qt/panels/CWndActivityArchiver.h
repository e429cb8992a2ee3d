#pragma once
// The archiver panel: hosts the archiver dialog, writes its summary (the rows' total size,
// "Empty" without rows), copies the main list's selection into its list, and its action menu
// opens one of the known user archives.
#include <vector>

#include "CWndActivity.h"
#include "values/KUID.h"

namespace gantrel::qt {

class ArchiverPanelDialog;

class CWndActivityArchiver : public CWndActivity {
 public:
  static constexpr uint32_t kNoArchivesText = 165;

  CWndActivityArchiver(CCtrlHomePanel& host, QWidget* parent);
  std::string GetTitle() const override;
  void CreatePanelDialog() override;
  void UpdateList(int row) override;
  void UpdateSummary() override;
  // The known-archives menu; the chosen archive is shown, and what its install put in is
  // reported changed to the frame.
  void PerformAction() override;
  // Copies of the main list's selected rows join the list (duplicates left out), each waiting
  // for its admission check, which then runs.
  void AddSelectedItems();
  // Shows the n-th known archive, counting from 1; 0 or less does nothing. The assets the
  // archive's install put in (when the user asked for it).
  std::vector<KUID> ShowArchive(int n);
  ArchiverPanelDialog* ArchiverDialog() const;
};

}  // namespace gantrel::qt
