#pragma once
// What the panel lists and the drop target ask of the list's window and of the program: the
// selection, the panel above the list, message boxes, the main window's notification band,
// sounds, the two result dialogs and the main window's package, folder and archive commands.
// The windows implement it; tests record the calls.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "values/KUID.h"
#include "frame/Geometry.h"

namespace gantrel {

// A line of the refused-rows dialog or a row of the dependency question: a text and its asset.
struct AssetLine {
  std::string text;
  KUID kuid;
};

class PanelListServices {
 public:
  virtual ~PanelListServices() = default;

  // The main window's side of the program services below, set by the main window while it
  // exists (empty members do nothing).
  struct MainWindowHooks {
    std::function<void(const std::string& text)> setUserNotify;
    std::function<void(const std::string& text, Colour top, Colour bottom, Colour textColour)> setUserNotifyColours;
    std::function<void(const std::vector<std::string>& paths)> installPackages;
    std::function<void(const std::vector<std::string>& folders)> importFolders;
    std::function<bool(const std::string& path)> openArchive;
    std::function<void()> redrawMainSelection;
    std::function<void(const std::string& text)> setStatusText;
  };
  static void SetMainWindowHooks(MainWindowHooks hooks);
  // The main window's status bar text (nothing while no main window set its hooks).
  static void SetMainStatusText(const std::string& text);

  // ---- the list's window (rows are the rows shown) ----
  virtual std::vector<int> SelectedRows() const { return {}; }
  virtual void ClearSelection() {}
  virtual void SelectRow(int /*row*/) {}
  virtual void TakeFocus() {}
  virtual void ClearDropHighlight() {}
  // Posts WM_USER+0x7E to the list itself (its admission check runs later).
  virtual void PostCheckNewItems() {}
  // A message to the panel dialog above the list (WM_USER+0x7C with a row, WM_USER+0x7D).
  virtual void NotifyPanel(uint32_t /*message*/, intptr_t /*row*/) {}

  // ---- the program ----
  virtual int UserId() const;
  virtual bool AskYesNo(const std::string& text, const std::string& caption);
  virtual void ShowMessage(const std::string& text, const std::string& caption);
  virtual void PlaySound(const char* name);
  virtual void SetUserNotify(const std::string& text);
  virtual void SetUserNotifyColours(const std::string& text, Colour top, Colour bottom, Colour textColour);
  // The refused rows' reasons (the messages dialog) and the rows whose dependencies the user
  // may choose to add (the question dialog, answered later through the list's
  // OnDependencyAnswer).
  virtual void ShowRefusals(const std::vector<AssetLine>& /*lines*/) {}
  virtual void AskDependencies(const std::vector<AssetLine>& /*rows*/) {}
  // The main window's commands for files dropped from the desktop.
  virtual void InstallPackages(const std::vector<std::string>& paths);
  // The folders are imported as one import: the results name what each brought in.
  virtual void ImportFolders(const std::vector<std::string>& folders);
  // True when the archive was opened.
  virtual bool OpenArchive(const std::string& path);
  virtual void RedrawMainSelection();
};

}  // namespace gantrel
