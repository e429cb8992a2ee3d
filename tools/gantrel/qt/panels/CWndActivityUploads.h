#pragma once
// The uploads panel: hosts the uploads dialog, whose two buttons work only while its list has
// rows, and takes the user's own assets from the main list.
#include "CWndActivity.h"

namespace gantrel::qt {

class UploadsPanelDialog;

class CWndActivityUploads : public CWndActivity {
 public:
  CWndActivityUploads(CCtrlHomePanel& host, QWidget* parent);
  std::string GetTitle() const override;
  void CreatePanelDialog() override;
  void UpdateList(int row) override;
  void AddSelectedItems();
  UploadsPanelDialog* UploadsDialog() const;
};

}  // namespace gantrel::qt
