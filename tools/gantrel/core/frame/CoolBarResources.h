#pragma once
// What one bar draws with: its four fonts, the size of its images and which command shows
// which image of its image list (the pixels live with the windowing layer's image list).
// Making a resource set makes the process's palette afresh.
#include "CoolPalette.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace gantrel {

class CoolBarResources {
 public:
  CoolBarResources();

  const FontSpec& NormalFont() const { return normal_; }
  const FontSpec& BoldFont() const { return bold_; }
  const FontSpec& UnderlinedFont() const { return underlined_; }
  const FontSpec& TitleFont() const { return title_; }

  int ImageWidth() const { return imageWidth_; }
  int ImageHeight() const { return imageHeight_; }
  // Only before the first image is added.
  bool SetImageSize(int width, int height);
  int ImageCount() const { return imageCount_; }

  // `count` images were added to the image list: each non-zero id of `commandIds`, in order,
  // maps to the next of them. Answers the first new image's index.
  int AddImages(int count, const std::vector<int>& commandIds);
  // One image (an icon) added for `commandId`; answers its index.
  int AddIcon(int commandId);
  // One image added that no command shows (the menus' check mark); answers its index.
  int AddImage();
  // -1 for a command without an image.
  int ImageForCommand(int commandId) const;

 private:
  FontSpec normal_, bold_, underlined_, title_;
  std::unordered_map<int, int> commandImages_;
  int imageCount_ = 0;
  int imageWidth_ = 32, imageHeight_ = 32;
};

}  // namespace gantrel
