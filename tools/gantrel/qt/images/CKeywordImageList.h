#pragma once
// The image list every icon of the asset lists comes from: images found by a lower-case
// keyword, the file title of the bitmap they were loaded from. Magenta is transparent.
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <string>
#include <vector>

#include "lists/KeywordIndex.h"

class QPainter;

namespace gantrel::qt {

class CKeywordImageList {
 public:
  explicit CKeywordImageList(int imageSize = 32) : size_(imageSize) {}

  void SetImageSize(int size) { size_ = size; }
  int GetImageSize() const { return size_; }

  // Adds an image under a keyword (scaled to the list's size when square, else kept, as the
  // star strips are); answers its index.
  int AddImage(const QImage& image, const std::string& keyword);
  // A bitmap file under a keyword; -1 when it does not load.
  int AddBitmapFile(const std::string& path, const std::string& keyword);
  // Every "*.bmp" of a folder, keyed by its file title; answers how many were added.
  int AddFolder(const std::string& folder);

  int Find(const std::string& keyword) const { return keywords_.Find(keyword); }
  const KeywordIndex& Keywords() const { return keywords_; }
  int Count() const { return static_cast<int>(images_.size()); }
  const QPixmap* Image(int index) const;

  // Draws image index at `at` (nothing for a negative index). A dim image is covered with the
  // background (the highlight when selected) at alpha 200; a full one on a selected row is
  // blended half with the highlight. A size of -1 is the list's size.
  void Draw(int index, QPainter& painter, QPoint at, bool selected, bool dim, QColor background,
            QColor highlight = QColor(), int size = -1) const;

 private:
  int size_;
  KeywordIndex keywords_;
  std::vector<QPixmap> images_;
};

// The status, category and rating images the program draws itself, at a given icon size.
void AddDrawnStatusImages(CKeywordImageList& list, int size);
void AddDrawnRatingImages(CKeywordImageList& list);
void AddDrawnThumbnailFrames(CKeywordImageList& frame, CKeywordImageList& noPreview);

}  // namespace gantrel::qt
