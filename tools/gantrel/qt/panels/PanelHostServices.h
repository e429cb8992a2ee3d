#pragma once
// What the activity panel column needs of the rest of the program: sounds, the caption
// height, the main list's selection, the main view's rows, the saved filters and archives, and
// the main window's notification line. The program's form works over the application object
// and the main view; tests give their own.
#include <cstdint>
#include <string>
#include <vector>

class KUID;

namespace gantrel {
class CContentLabelItem;
class CGantrelApp;
}  // namespace gantrel

namespace gantrel::qt {

class PanelHostServices {
 public:
  virtual ~PanelHostServices() = default;
  virtual void PlaySound(const char* name) = 0;
  // The height of a panel's caption band.
  virtual int CaptionHeight() = 0;
  // Empties the main window's notification line.
  virtual void ClearUserNotify() = 0;
  // The main list's selected rows in row order (items stay the list's) and the first
  // selected row (-1 when none).
  virtual std::vector<const CContentLabelItem*> MainSelection() = 0;
  virtual int MainSelectionFirstRow() = 0;
  // The main view re-reads and redraws its row of that asset.
  virtual void RefreshMainItem(const KUID& kuid) = 0;
  // Assets a panel changed: the frame refreshes them in one pass in the main list and every
  // panel, as it does a command's changes.
  virtual void ReportChangedAssets(const std::vector<KUID>& kuids) = 0;
  // The saved filters' names in order and the current one's index (-1 none).
  virtual std::vector<std::string> FilterNames() = 0;
  virtual int CurrentFilter() = 0;
  // The known user archives' names, in the archive table's order.
  virtual std::vector<std::string> ArchiveNames() = 0;
  // A message box over the main window.
  virtual void ShowMessage(const std::string& text) = 0;
  // The main window's dispatcher id (0 without one).
  virtual uint32_t MainWindowId() = 0;
};

// The program's services over the application object and the main view (gHomeView).
class AppPanelHostServices : public PanelHostServices {
 public:
  explicit AppPanelHostServices(CGantrelApp& app) : app_(app) {}
  void PlaySound(const char* name) override;
  int CaptionHeight() override;
  void ClearUserNotify() override;
  std::vector<const CContentLabelItem*> MainSelection() override;
  int MainSelectionFirstRow() override;
  void RefreshMainItem(const KUID& kuid) override;
  void ReportChangedAssets(const std::vector<KUID>& kuids) override;
  std::vector<std::string> FilterNames() override;
  int CurrentFilter() override;
  std::vector<std::string> ArchiveNames() override;
  void ShowMessage(const std::string& text) override;
  uint32_t MainWindowId() override;

 private:
  CGantrelApp& app_;
};

}  // namespace gantrel::qt
