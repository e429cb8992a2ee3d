#pragma once
// The base of the program's resizable dialogs: controls registered with an anchoring rule
// follow the dialog's size, a size grip sits in the bottom-right corner of a dialog that is a
// window of its own (not of one inside a panel) and the dialog does
// not shrink below its initial size. Controls are the dialog's direct children, found by the
// id SetControlId gave them.
#include "frame/AnchorLayout.h"

#include <QDialog>

class QSizeGrip;

namespace gantrel::qt {

class CAutoSizingDialog : public QDialog, protected ControlPlacement {
 public:
  explicit CAutoSizingDialog(int templateId = 0, QWidget* parent = nullptr);
  ~CAutoSizingDialog() override;

  // Runs once, when the dialog is first shown (or when called before): records the initial
  // size and places the grip. Derived dialogs call the base first, then AnchorControl.
  virtual bool OnInitDialog();
  void AnchorControl(int controlId, int horizontalMode, int verticalMode, uint8_t flag = 1);
  void UpdateControlRect(int controlId);
  void HideSizeGrip();
  void SetKeepMinimumHeight(bool keep) { layout_.SetKeepMinimumHeight(keep); }
  void SetResizable(bool horizontally, bool vertically) { layout_.SetResizable(horizontally, vertically); }
  int TemplateId() const { return templateId_; }
  const AnchorLayout& Layout() const { return layout_; }
  QSizeGrip* SizeGrip() const { return grip_; }

  // What the program's panels and dialogs override: a scroll notification, the close, the
  // height of a panel and the saving and loading of their lists.
  virtual void EmptyVirtual() {}
  virtual void PrepareToClose() {}
  virtual int GetPanelHeight() { return 0; }
  virtual void SaveList() {}
  virtual void LoadList() {}

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // One layout pass for the dialog's present size.
  virtual void OnSize();
  void LayoutPass();
  Rect ControlRect(int controlId) override;

 private:
  AnchorLayout layout_;
  QSizeGrip* grip_ = nullptr;
  int templateId_;
  bool initCalled_ = false;
};

}  // namespace gantrel::qt
