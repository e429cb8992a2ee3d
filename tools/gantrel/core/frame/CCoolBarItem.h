#pragma once
// One item of a bar: a button that sends its command, a separator (id 0) or the spring
// (id -1) that pushes the items after it to the bar's right edge. The command table updates it
// as it updates a menu entry.
#include "Geometry.h"
#include "commands/CommandAccess.h"

#include <string>

namespace gantrel {

class CoolBar;

class CCoolBarItem : public CommandUI {
 public:
  static constexpr int kSeparator = 0;
  static constexpr int kSpring = -1;

  CCoolBarItem(CoolBar* owner, int id, int imageIndex = -1);

  int Id() const { return id_; }
  bool IsSeparator() const { return id_ == kSeparator; }
  bool IsSpring() const { return id_ == kSpring; }

  void Enable(bool on) override;
  void SetCheck(int state) override;
  void SetRadio(bool on) override { SetCheck(on ? 1 : 0); }
  // A new text sets the width: the text's width in the bar's font + 9, + 29 with an image.
  void SetText(const std::string& text) override;
  void SetVisible(bool visible);
  // The image the bar's map holds for that command.
  void SetImageFromCommand(int commandId);
  void SetTooltip(const std::string& tooltip) { tooltip_ = tooltip; }
  // -1 colour: the palette's.
  void SetTextColor(const Colour* colour);

  bool IsVisible() const { return visible_; }
  bool IsEnabled() const { return enabled_; }
  bool IsChecked() const { return checked_; }
  int ImageIndex() const { return image_; }
  void SetImageIndex(int index) { image_ = index; }
  const std::string& Text() const { return text_; }
  const std::string& Tooltip() const { return tooltip_; }
  const Colour* TextColor() const { return hasTextColour_ ? &textColour_ : nullptr; }
  int ChildControlId() const { return childId_; }
  void SetChildControlId(int id) { childId_ = id; }
  int Width() const { return width_; }
  void SetWidth(int width) { width_ = width; }
  int Height() const { return height_; }
  void SetHeight(int height) { height_ = height; }

  bool IsChanged() const { return changed_; }
  void SetChanged(bool changed) { changed_ = changed; }
  // The last update enabled or disabled the item.
  bool EnableChanged() const { return enableChanged_; }
  void ClearEnableChanged() { enableChanged_ = false; }

 private:
  CoolBar* owner_;
  int id_;
  bool visible_ = true;
  bool enabled_ = true;
  bool checked_ = false;
  bool enableChanged_ = false;
  int image_;
  std::string text_;
  std::string tooltip_;
  bool hasTextColour_ = false;
  Colour textColour_;
  int childId_ = 0;
  int height_ = 19;
  bool changed_ = false;
  int width_;
};

}  // namespace gantrel
