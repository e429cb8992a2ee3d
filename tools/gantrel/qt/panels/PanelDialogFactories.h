#pragma once
// One factory per activity panel for the dialog it hosts. The program fills them when it
// builds its windows (each dialog's code provides its own maker); a panel without a factory
// hosts nothing. Tests fill them with small dialogs of their own.
//
// A factory makes the dialog as a child of `parent` (the panel) and returns it; the panel
// owns it from then on (it deletes Window()). Factories run on the user-interface thread.
#include <functional>

class QWidget;

namespace gantrel::qt {

class HostedPanelDialog;
class DownloadsPanelDialog;
class SearchPanelDialog;
class AssetDetailsPanelDialog;
class UploadsPanelDialog;
class ArchiverPanelDialog;

struct PanelDialogFactories {
  std::function<DownloadsPanelDialog*(QWidget* parent)> downloads;
  std::function<SearchPanelDialog*(QWidget* parent)> search;
  std::function<AssetDetailsPanelDialog*(QWidget* parent)> assetDetails;
  std::function<UploadsPanelDialog*(QWidget* parent)> uploads;
  std::function<ArchiverPanelDialog*(QWidget* parent)> archiver;
  std::function<HostedPanelDialog*(QWidget* parent)> pickList;
};

// The process's factories, read when the panels are created.
PanelDialogFactories& PanelDialogs();

}  // namespace gantrel::qt
