#pragma once
// The program's own menu look, process-wide: popups built from the program's menus are drawn
// by the program (gutter with the command's image, a highlighted frame around the selected
// entry) and, while the hook is on, get a one-pixel gray frame and open into the menu-bar
// button they drop from. Menus of other widgets keep their look.
#include "frame/CoolMenu.h"

#include <memory>

class QMenu;
class QObject;
class QWidget;
class QStyle;

namespace gantrel::qt {

class CCtrlCoolBar;
class QtImageList;

class CCoolMenu {
 public:
  static CCoolMenu& Instance();
  ~CCoolMenu();

  // Enables the program's menus and turns the hook on.
  static void Install();
  static void SetHook(bool on);
  // The fonts and images of that bar are used from now on (the check image is its first until
  // the caller sets another).
  static void SetResources(CCtrlCoolBar* bar);
  static void AnnouncePopup(int left, int bottom, int width);

  CoolMenu& Model() { return model_; }
  // A popup for `menu` (converted first), styled as the program's; owned by `parent`.
  QMenu* BuildPopup(Menu& menu, QWidget* parent);
  // Gives an existing popup the program's look.
  void Prepare(QMenu* popup);
  const QtImageList* Images() const { return images_; }

 private:
  CCoolMenu();
  CoolMenu model_;
  const QtImageList* images_ = nullptr;
  std::unique_ptr<QStyle> style_;
  std::unique_ptr<QObject> placer_;
};

}  // namespace gantrel::qt
