#pragma once
// The resizable dialogs' layout rules: each anchored control keeps, moves, stretches, centres
// or proportionally places itself as the dialog's size changes; the dialog does not shrink
// below its initial size. Rectangles are in the dialog's client coordinates; the dialog's own
// rectangle is its widget's (the window manager's frame is not part of it).
#include "Geometry.h"

#include <cstdint>
#include <vector>

namespace gantrel {

namespace anchor {
constexpr int Keep = 0;     // re-read from the control
constexpr int Stretch = 1;  // right / bottom follow the change
constexpr int Move = 2;     // both edges follow the change
constexpr int Proportional = 3;
constexpr int Centre = 4;  // horizontal only: half the change
}  // namespace anchor

struct AnchoredControl {
  int controlId = 0;
  int horizontalMode = 0;
  int verticalMode = 0;
  Rect rect;
  uint8_t flag = 1;
  // Proportional modes: the edge's place as left : (width − left), kept as the two terms so
  // that the new place is computed without rounding error.
  double horizontalRatio = 0;
  double verticalRatio = 0;
  int ratioLeft = 0, ratioWidth = 0;
  int ratioTop = 0, ratioHeight = 0;
};

// Where the dialog's controls are now (client coordinates).
class ControlPlacement {
 public:
  virtual ~ControlPlacement() = default;
  virtual Rect ControlRect(int controlId) = 0;
};

struct ControlMove {
  int controlId;
  Rect rect;
  bool operator==(const ControlMove&) const = default;
};

struct SizeLimits {
  int minWidth = 0, minHeight = 0;
  int maxWidth = -1, maxHeight = -1;  // -1: no limit
};

class AnchorLayout {
 public:
  static constexpr int kSizeGripId = 17733;

  // The dialog's rectangle at initialisation: the current and the initial size.
  void Initialise(const Rect& dialogRect);
  bool IsInitialised() const { return initialised_; }

  // A rule for a control at `present`; proportional modes take their ratio from the dialog's
  // current rectangle.
  void AnchorControl(int controlId, int horizontalMode, int verticalMode, const Rect& present, uint8_t flag = 1);
  // A rule added as it stands (no ratios), as the size grip's.
  void AddRule(const AnchoredControl& rule) { rules_.push_back(rule); }
  // The first rule of that id takes the control's present rectangle; false without one.
  bool UpdateControlRect(int controlId, const Rect& present);

  void SetKeepMinimumHeight(bool keep) { keepMinimumHeight_ = keep; }
  void SetResizable(bool horizontally, bool vertically) {
    horizontallyResizable_ = horizontally;
    verticallyResizable_ = vertically;
  }

  // A new size (width, height) of the dialog placed at `dialogRect`'s top-left: lays out
  // every rule in order and answers the controls to move, all at once. With keep-minimum-
  // height a height below the initial one is laid out as the initial height.
  std::vector<ControlMove> OnSize(const Rect& dialogRect, ControlPlacement& controls);

  // Nothing (all zero, no maximum) before initialisation.
  SizeLimits GetSizeLimits() const;

  const std::vector<AnchoredControl>& Rules() const { return rules_; }
  const Rect& CurrentRect() const { return current_; }
  int InitialWidth() const { return initialWidth_; }
  int InitialHeight() const { return initialHeight_; }

 private:
  std::vector<AnchoredControl> rules_;
  Rect current_;
  int initialWidth_ = 0, initialHeight_ = 0;
  bool horizontallyResizable_ = true, verticallyResizable_ = true;
  bool initialised_ = false;
  bool keepMinimumHeight_ = false;
};

}  // namespace gantrel
