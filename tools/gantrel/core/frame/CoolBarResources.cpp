#include "CoolBarResources.h"

namespace gantrel {

CoolBarResources::CoolBarResources() {
  normal_ = FontSpec{"Tahoma", 11, 400, false};
  bold_ = FontSpec{"Tahoma", 11, 700, false};
  underlined_ = FontSpec{"Tahoma", 11, 400, true};
  title_ = FontSpec{"Tahoma", 13, 700, false};
  SetCurrentCoolPalette(MakeCoolPalette(CurrentSystemColours()));
}

bool CoolBarResources::SetImageSize(int width, int height) {
  if (imageCount_ > 0 || width <= 0 || height <= 0) return false;
  imageWidth_ = width;
  imageHeight_ = height;
  return true;
}

int CoolBarResources::AddImages(int count, const std::vector<int>& commandIds) {
  int first = imageCount_;
  int next = first;
  for (int id : commandIds) {
    if (id == 0) continue;
    if (next >= first + count) break;
    commandImages_[id] = next++;
  }
  imageCount_ += count > 0 ? count : 0;
  return first;
}

int CoolBarResources::AddImage() { return imageCount_++; }

int CoolBarResources::AddIcon(int commandId) {
  int index = imageCount_++;
  commandImages_[commandId] = index;
  return index;
}

int CoolBarResources::ImageForCommand(int commandId) const {
  auto it = commandImages_.find(commandId);
  return it == commandImages_.end() ? -1 : it->second;
}

}  // namespace gantrel
