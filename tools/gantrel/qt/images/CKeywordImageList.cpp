/*
 * Keeps pixmaps beside a keyword index and draws them with the tints of list rows. Images arrive
 * from bitmap files, from a folder or from the drawing functions at the end, and all pass through
 * AddImage, which clears magenta and scales square ones. The index a keyword gives is then the
 * position Image and Draw read from.
 */
#include "CKeywordImageList.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <cmath>

namespace gantrel::qt {

namespace {

// Works on a 32-bit copy. The mask leaves the alpha out of the comparison, so 0xFFFF00FF matches,
// and the pixel becomes 0, fully transparent.
QImage MagentaTransparent(const QImage& source) {
  QImage image = source.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if ((line[x] & 0x00FFFFFF) == 0x00FF00FF) line[x] = 0;
  }
  return image;
}

}  // namespace

int CKeywordImageList::AddImage(const QImage& image, const std::string& keyword) {
  // Magenta is cleared before scaling; smooth scaling would otherwise mix it into the edge pixels,
  // which would no longer match and would show as a pink rim.
  QImage clear = MagentaTransparent(image);
  if (clear.width() == clear.height() && clear.width() != size_)
    clear = clear.scaled(size_, size_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // The pixmap and its keyword are added in the same call; adding to one alone would put the
  // indices out of step.
  images_.push_back(QPixmap::fromImage(clear));
  return keywords_.Add(keyword);
}

// A file that does not load adds neither pixmap nor keyword, so later indices are not shifted.
int CKeywordImageList::AddBitmapFile(const std::string& path, const std::string& keyword) {
  QImage image;
  if (!image.load(QString::fromStdString(path))) return -1;
  return AddImage(image, keyword);
}

// Files are taken in name order without regard to case, so indices do not depend on the order the
// file system lists them. Links are left out, and "a.b.bmp" gets the keyword "a.b".
int CKeywordImageList::AddFolder(const std::string& folder) {
  QDir dir(QString::fromStdString(folder));
  const QFileInfoList files =
      dir.entryInfoList(QStringList() << "*.bmp", QDir::Files | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
  int added = 0;
  for (const QFileInfo& file : files)
    if (AddBitmapFile(file.filePath().toStdString(), file.completeBaseName().toStdString()) >= 0) ++added;
  return added;
}

// The pointer goes into the vector and may dangle after the next AddImage; an index out of range
// gives null.
const QPixmap* CKeywordImageList::Image(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return &images_[index];
}

void CKeywordImageList::Draw(int index, QPainter& painter, QPoint at, bool selected, bool dim, QColor background,
                             QColor highlight, int size) const {
  const QPixmap* image = Image(index);
  if (!image) return;
  if (!highlight.isValid()) highlight = QApplication::palette().color(QPalette::Highlight);
  // A negative size keeps the pixmap's own size. Otherwise size is the height and the width
  // follows in proportion: an 80 by 16 strip at size 8 is drawn 8 * 80 / 16 = 40 wide.
  const QSize drawn = size < 0 ? image->size() : QSize(size * image->width() / std::max(1, image->height()), size);
  const QRect target(at, drawn);
  painter.drawPixmap(target, *image);
  if (dim) {
    QColor cover = selected ? highlight : background;
    // At alpha 200 of 255 about a fifth of the image still shows through.
    cover.setAlpha(200);
    painter.fillRect(target, cover);
  } else if (selected) {
    QColor cover = highlight;
    cover.setAlpha(128);
    // SourceAtop tints only where the target already has opacity; save and restore keep the mode
    // from reaching the caller's later drawing.
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(target, cover);
    painter.restore();
  }
}

namespace {

// A rounded badge of a colour with one or two letters: the program's own status glyphs.
QImage Badge(int size, QColor colour, const char* letters) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(colour);
  p.setPen(colour.darker(150));
  // The half-pixel inset centres the one-pixel outline on the edge pixels, so it is not cut off.
  p.drawRoundedRect(QRectF(0.5, 0.5, size - 1.0, size - 1.0), size / 4.0, size / 4.0);
  QFont font = p.font();
  // Five eighths of the badge, but at least 6 pixels: a size of 32 gives 20, a size of 8 would
  // give 5 and gets 6.
  font.setPixelSize(std::max(6, size * 5 / 8));
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, letters);
  return image;
}

}  // namespace

void AddDrawnStatusImages(CKeywordImageList& list, int size) {
  // Set first, so that AddImage finds the badges at the list's size already and does not scale
  // them.
  list.SetImageSize(size);
  const struct {
    const char* keyword;
    QColor colour;
    const char* letters;
  } icons[] = {
      {"uninstalled", QColor(128, 128, 128), "x"}, {"local", QColor(40, 110, 200), "L"},
      {"localcustom", QColor(40, 160, 90), "C"},   {"haulmark", QColor(200, 120, 30), "H"},
      {"unknown", QColor(150, 150, 150), "?"},     {"archived", QColor(120, 80, 40), "A"},
      {"modified", QColor(180, 60, 160), "M"},     {"update", QColor(30, 150, 150), "U"},
      {"obsolete", QColor(200, 60, 60), "O"},      {"openforedit", QColor(220, 170, 20), "E"},
      {"cloned", QColor(90, 90, 200), "K"},        {"tintry", QColor(160, 100, 200), "T"},
      {"missingdependencies", QColor(220, 40, 40), "D"}, {"broken", QColor(200, 30, 30), "!"},
      {"brokendependency", QColor(230, 100, 60), "d"},
  };
  for (const auto& icon : icons) list.AddImage(Badge(size, icon.colour, icon.letters), icon.keyword);
}

// Adds "rating0" to "rating5", each a strip of five 16-pixel cells. Being wider than high, the
// strips are not scaled to the list's size.
void AddDrawnRatingImages(CKeywordImageList& list) {
  for (int stars = 0; stars <= 5; ++stars) {
    QImage strip(80, 16, QImage::Format_ARGB32);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 5; ++i) {
      QPainterPath star;
      for (int k = 0; k < 10; ++k) {
        // Ten points, 36 degrees apart and starting straight up, alternate between the outer
        // radius 7 and the inner radius 3.
        const double r = (k % 2) ? 3.0 : 7.0;
        const double a = -M_PI / 2 + k * M_PI / 5;
        const QPointF point(8 + 16 * i + r * std::cos(a), 8.5 + r * std::sin(a));
        if (k == 0)
          star.moveTo(point);
        else
          star.lineTo(point);
      }
      star.closeSubpath();
      p.setPen(QColor(120, 90, 0));
      p.setBrush(i < stars ? QColor(250, 200, 30) : QColor(230, 230, 230));
      p.drawPath(star);
    }
    // The painter must let go of the strip before AddImage reads it.
    p.end();
    list.AddImage(strip, "rating" + std::to_string(stars));
  }
}

void AddDrawnThumbnailFrames(CKeywordImageList& frame, CKeywordImageList& noPreview) {
  // The outline covers pixels 2 to 253 across and 2 to 193 down, leaving a clear margin of two
  // pixels on each side. The painter's block ends before the image is added.
  QImage sizer(256, 196, QImage::Format_ARGB32);
  sizer.fill(Qt::transparent);
  {
    QPainter p(&sizer);
    p.setPen(QColor(160, 160, 160));
    p.setBrush(QColor(235, 235, 235));
    p.drawRect(2, 2, 251, 191);
  }
  frame.AddImage(sizer, "thumbnailsizer");
  QImage none(240, 180, QImage::Format_ARGB32);
  none.fill(QColor(210, 210, 215));
  {
    QPainter p(&none);
    p.setPen(QColor(120, 120, 130));
    p.drawLine(0, 0, 239, 179);
    p.drawLine(0, 179, 239, 0);
  }
  noPreview.AddImage(none, "nopreview");
}

}  // namespace gantrel::qt
