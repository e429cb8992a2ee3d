/*
 * Computes where a dialog's controls go when its size changes. Initialise records the starting
 * size, AnchorControl adds one rule per control, and OnSize applies the change since the last size
 * to each rule. Both the rule rectangles and the current size are carried forward, so each call
 * builds on the one before.
 */
#include "AnchorLayout.h"

namespace gantrel {

namespace {

// Where a proportionally placed edge goes in an extent of `size`: size × left / width.
int ProportionalEdge(int size, int left, int width) {
  // Example: a left of 100 in a width of 400 goes to 600 * 100 / 400 = 150 at a size of 600. The
  // 64-bit product avoids overflow, and a zero width leaves the edge where it was.
  if (width == 0) return left;
  return static_cast<int>(static_cast<int64_t>(size) * left / width);
}

}  // namespace

void AnchorLayout::Initialise(const Rect& dialogRect) {
  current_ = dialogRect;
  initialWidth_ = dialogRect.Width();
  initialHeight_ = dialogRect.Height();
  initialised_ = true;
}

void AnchorLayout::AnchorControl(int controlId, int horizontalMode, int verticalMode, const Rect& present,
                                 uint8_t flag) {
  AnchoredControl rule;
  rule.controlId = controlId;
  rule.horizontalMode = horizontalMode;
  rule.verticalMode = verticalMode;
  rule.rect = present;
  rule.flag = flag;
  // The dialog's current size is the base of the proportion, so Initialise has to come before a
  // proportional rule.
  if (horizontalMode == anchor::Proportional) {
    rule.ratioLeft = present.left;
    rule.ratioWidth = current_.Width();
    int rest = current_.Width() - present.left;
    rule.horizontalRatio = rest != 0 ? static_cast<double>(present.left) / rest : 0.0;
  }
  if (verticalMode == anchor::Proportional) {
    rule.ratioTop = present.top;
    rule.ratioHeight = current_.Height();
    int rest = current_.Height() - present.top;
    rule.verticalRatio = rest != 0 ? static_cast<double>(present.top) / rest : 0.0;
  }
  rules_.push_back(rule);
}

// Later size changes start from this rectangle; the terms of a proportional rule stay as first
// recorded.
bool AnchorLayout::UpdateControlRect(int controlId, const Rect& present) {
  for (AnchoredControl& rule : rules_) {
    if (rule.controlId == controlId) {
      rule.rect = present;
      return true;
    }
  }
  return false;
}

std::vector<ControlMove> AnchorLayout::OnSize(const Rect& dialogRect, ControlPlacement& controls) {
  Rect next = dialogRect;
  if (keepMinimumHeight_ && next.Height() < initialHeight_) next.bottom = next.top + initialHeight_;
  std::vector<ControlMove> moves;
  int dx = next.Width() - current_.Width();
  int dy = next.Height() - current_.Height();
  for (AnchoredControl& rule : rules_) {
    Rect r = rule.rect;
    switch (rule.horizontalMode) {
      // The control's own position is taken over, so a control moved elsewhere is not pulled back
      // by its rule.
      case anchor::Keep: {
        Rect present = controls.ControlRect(rule.controlId);
        r.left = present.left;
        r.right = present.right;
        break;
      }
      case anchor::Stretch: r.right += dx; break;
      case anchor::Move:
        r.left += dx;
        r.right += dx;
        break;
      case anchor::Proportional: {
        int width = r.Width();
        r.left = ProportionalEdge(next.Width(), rule.ratioLeft, rule.ratioWidth);
        r.right = r.left + width;
        break;
      }
      case anchor::Centre:
        r.left += dx / 2;
        r.right += dx / 2;
        break;
    }
    // Centre has no case here, so such a rule leaves top and bottom as they were.
    switch (rule.verticalMode) {
      case anchor::Keep: {
        Rect present = controls.ControlRect(rule.controlId);
        r.top = present.top;
        r.bottom = present.bottom;
        break;
      }
      case anchor::Stretch: r.bottom += dy; break;
      case anchor::Move:
        r.top += dy;
        r.bottom += dy;
        break;
      case anchor::Proportional: {
        int height = r.Height();
        r.top = ProportionalEdge(next.Height(), rule.ratioTop, rule.ratioHeight);
        r.bottom = r.top + height;
        break;
      }
    }
    if (r == rule.rect) continue;
    // The result becomes the base for the next change; without it the next dx and dy would be
    // added to an outdated rectangle.
    rule.rect = r;
    moves.push_back({rule.controlId, r});
  }
  // Stored only after the loop and with the minimum height applied, so the next difference is
  // measured from the size really laid out.
  current_ = next;
  return moves;
}

SizeLimits AnchorLayout::GetSizeLimits() const {
  SizeLimits limits;
  if (!initialised_) return limits;
  limits.minWidth = initialWidth_;
  limits.minHeight = initialHeight_;
  if (!horizontallyResizable_) limits.maxWidth = initialWidth_;
  if (!verticallyResizable_) limits.maxHeight = initialHeight_;
  return limits;
}

}  // namespace gantrel
