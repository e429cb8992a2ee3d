#pragma once
// The two small controls of the asset details dialog as the dialog uses them: the star rating
// the user sets by mouse, and the status strip of one main-list row. The dialog makes them
// through makers that the program sets once; until then it uses the simple forms below.
#include <QWidget>
#include <functional>

#include "values/KUID.h"

namespace gantrel::qt {

class DetailsRatingControl {
 public:
  virtual ~DetailsRatingControl() = default;
  // The control's window, a child of the dialog (the dialog's children are deleted with it).
  virtual QWidget* Widget() = 0;
  // 0 to 5 stars; -1 and 255 show none; other values are ignored.
  virtual void SetRating(int rating) = 0;
  virtual int GetRating() const = 0;
};

class DetailsStatusControl {
 public:
  virtual ~DetailsStatusControl() = default;
  virtual QWidget* Widget() = 0;
  // The asset whose main-list row's status icons are drawn (a null KUID: none); its row is
  // found when the control paints, wherever the rows have moved it.
  virtual void SetAsset(const KUID& asset) = 0;
};

struct DetailsControlMakers {
  // `picked` runs when the user has let go of the mouse on a new rating.
  std::function<DetailsRatingControl*(QWidget* parent, std::function<void()> picked)> rating;
  std::function<DetailsStatusControl*(QWidget* parent)> status;
};

// The makers the dialog uses; the program replaces them with its rating and status-icon
// controls.
DetailsControlMakers& AssetDetailsControlMakers();

}  // namespace gantrel::qt
