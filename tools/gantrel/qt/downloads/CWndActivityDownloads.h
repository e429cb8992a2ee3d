#pragma once
// The downloads panel ("Download Helper"): hosts the download queue's dialog, writes its
// summary ("%s of %s" of the checked and all known sizes) and takes assets to download from
// the main list, from the download service's web pages and by KUID.
#include "panels/CWndActivity.h"

class KUID;

namespace gantrel::qt {

class DownloadsPanelDialog;

class CWndActivityDownloads : public CWndActivity {
 public:
  CWndActivityDownloads(CCtrlHomePanel& host, QWidget* parent);
  std::string GetTitle() const override;
  void CreatePanelDialog() override;
  // The dialog refreshes its state and summary; the whole list repaints (-1), or the row is
  // redrawn and the main view reads that asset again.
  void UpdateList(int row) override;
  void UpdateSummary() override;
  void AddSelectedItems();
  void AddFromWebRequest(const std::string& text, int flag);
  // A new row for that asset, waiting for its admission check; nothing when the list has it.
  void AddKUID(const KUID& kuid);
  DownloadsPanelDialog* DownloadsDialog() const;

 private:
  // As UpdateList for the row of that asset, found when it is redrawn; the whole list repaints
  // when it has none.
  void UpdateAsset(const KUID& kuid);
};

}  // namespace gantrel::qt
