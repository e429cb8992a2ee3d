/*
 * Loads a still picture or an animated GIF and shows it in a widget. Loading decodes into still_
 * or frames_, and Prepare then makes picture_, the off-screen image that all drawing goes to and
 * paintEvent copies from. Draw renders a still at once, or starts animation_, which is handed this
 * object; from then on a timer set for the next due time drives Step. Clear returns to the empty
 * state and comes before each load from memory.
 */
#include "CPictureEx.h"

#include "app/AppProfile.h"
#include "images/GifWalker.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImageReader>
#include <QPaintEvent>
#include <QPainter>
#include <QTimerEvent>

#include <fstream>

namespace gantrel::qt {

namespace {

// Asked only for stills; an animation starts whatever the setting.
bool ThumbnailsDisabled() { return AppProfile::GetInt("Settings", "DisableThumbnailRendering", 0) != 0; }

bool SizeAllowed(const QSize& s) {
  return s.width() > 0 && s.height() > 0 && s.width() <= GifWalker::kMaxPictureSide &&
         s.height() <= GifWalker::kMaxPictureSide;
}

// Decodes data only when its stated size is within the picture limits.
QImage Decode(const uint8_t* data, size_t size, const char* format = nullptr) {
  QImageReader reader;
  // The bytes are wrapped and not copied; that holds because the reader finishes within this call
  // and the image owns its pixels.
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  reader.setDevice(&buffer);
  if (format) reader.setFormat(format);
  // The stated size is checked before decoding, so a small file claiming huge sides costs no large
  // allocation. A format that states no size is checked after decoding.
  const QSize stated = reader.size();
  if (stated.isValid() && !SizeAllowed(stated)) return {};
  QImage image = reader.read();
  if (image.isNull() || !SizeAllowed(image.size())) return {};
  return image;
}

}  // namespace

CPictureEx::CPictureEx(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

CPictureEx::~CPictureEx() { Clear(); }

// Milliseconds from clock_ when one is set, else since the first call, on a monotonic timer shared
// by all pictures.
uint64_t CPictureEx::Now() const {
  if (clock_) return clock_();
  static QElapsedTimer started = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return static_cast<uint64_t>(started.elapsed());
}

// Opened at its end so that the position gives the length, which is checked before the buffer is
// made. A file that cannot be read leaves the present picture alone, as clearing happens only in
// LoadFromMemory.
bool CPictureEx::Load(const std::string& path, int width, int height) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff length = in.tellg();
  if (length < 0 || static_cast<uint64_t>(length) > GifWalker::kMaxFileBytes) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), length)) return false;
  return LoadFromMemory(bytes.data(), bytes.size(), width, height);
}

bool CPictureEx::LoadFromMemory(const uint8_t* data, size_t size, int width, int height) {
  Clear();
  if (!data || size == 0 || size > GifWalker::kMaxFileBytes) return false;
  const bool loaded = GifWalker::IsGif(data, size) ? LoadGif(data, size) : LoadStill(data, size);
  if (!loaded) {
    Clear();
    return false;
  }
  // The given size counts only when both sides are nonzero; 100 by 0 keeps the picture's own size.
  if (width != 0 && height != 0) size_ = QSize(width, height);
  if (!Prepare(size_.width(), size_.height())) {
    Clear();
    return false;
  }
  return true;
}

bool CPictureEx::LoadStill(const uint8_t* data, size_t size) {
  still_ = Decode(data, size);
  if (still_.isNull()) return false;
  size_ = still_.size();
  return true;
}

// Walks the data several times, rewinding between: first to see that the header and one frame can
// be read, then to count, then to extract. Too many frames are refused before any is decoded.
bool CPictureEx::LoadGif(const uint8_t* data, size_t size) {
  GifWalker walker(data, size);
  if (!walker.ReadHeader() || !walker.SkipFrame()) return false;
  walker.Rewind();
  const size_t count = walker.CountFrames();
  if (count > GifWalker::kMaxFrames) return false;
  const QSize screen(walker.Width(), walker.Height());
  // A GIF of one frame is kept as a still and needs no timer.
  if (count == 1) {
    still_ = Decode(data, size, "gif");
    if (still_.isNull()) return false;
    size_ = screen.isEmpty() ? still_.size() : screen;
    return true;
  }
  walker.Rewind();
  std::vector<GifAnimation::Frame> records;
  GifFrame frame;
  while (walker.ExtractFrame(frame)) {
    if (frame.width > GifWalker::kMaxPictureSide || frame.height > GifWalker::kMaxPictureSide)
      continue;
    QImage image = Decode(frame.gif.data(), frame.gif.size(), "gif");
    if (image.isNull()) continue;  // a frame that does not decode is dropped
    const GifAnimation::Frame record{{frame.left, frame.top, frame.width, frame.height},
                                     frame.delay, frame.disposal};
    // Both lists grow together, skipped frames missing from both, so an index in the animation's
    // records finds its image in frames_.
    frames_.push_back({std::move(image), record});
    records.push_back(record);
  }
  if (frames_.empty()) return false;
  size_ = screen;
  animation_.SetFrames(std::move(records));
  return true;
}

// Sizes the widget with room for the edge on both sides, while picture_ holds the picture alone.
// prepared_ is set last, so Draw and RenderTo do not run without a picture_.
bool CPictureEx::Prepare(int width, int height) {
  if (!SizeAllowed(QSize(width, height))) return false;
  const int border = clientEdge_ ? 2 * kEdge : 0;
  resize(width + border, height + border);
  picture_ = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
  if (picture_.isNull()) return false;
  background_ = palette().color(QPalette::Button);
  picture_.fill(palette().color(QPalette::Window));
  prepared_ = true;
  return true;
}

void CPictureEx::RenderStill() {
  QPainter p(&picture_);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QRect(QPoint(0, 0), size_), still_);
}

// True means a still was drawn; starting an animation also answers false.
bool CPictureEx::Draw() {
  if (!prepared_) return false;
  if (IsAnimated()) {
    animation_.Start(*this, Now());
    Schedule();
    return false;
  }
  if (ThumbnailsDisabled() || still_.isNull()) return false;
  RenderStill();
  update();
  return true;
}

// Paints a still into another painter, without the widget's edge; it renders through picture_
// first, so the picture must be prepared.
bool CPictureEx::RenderTo(QPainter& painter, int x, int y) {
  if (!prepared_ || IsAnimated() || ThumbnailsDisabled() || still_.isNull()) return false;
  RenderStill();
  painter.drawImage(QPoint(x, y), picture_);
  return true;
}

void CPictureEx::StopAnimation() {
  animation_.Stop();
  timer_.stop();
}

void CPictureEx::Clear() {
  // The timer stops before the frames go, so no step can reach frames already released.
  StopAnimation();
  animation_.Reset();
  still_ = QImage();
  frames_.clear();
  picture_ = QImage();
  saved_ = QImage();
  savedRect_ = QRect();
  paintRect_ = QRect();
  size_ = QSize();
  prepared_ = false;
  background_ = QColor(255, 255, 255);
}

void CPictureEx::Step() {
  animation_.Poll(*this, Now());
  Schedule();
}

void CPictureEx::Schedule() {
  const auto due = animation_.NextDue();
  if (!due) {
    timer_.stop();
    return;
  }
  const uint64_t now = Now();
  // A due time already past gives 0, which fires on the next turn of the event loop; the
  // comparison keeps the unsigned difference from wrapping.
  const uint64_t wait = *due > now ? *due - now : 0;
  timer_.start(static_cast<int>(wait), this);
}

void CPictureEx::timerEvent(QTimerEvent* event) {
  if (event->timerId() == timer_.timerId()) {
    Step();
    return;
  }
  QWidget::timerEvent(event);
}

void CPictureEx::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int border = clientEdge_ ? kEdge : 0;
  if (clientEdge_) {
    p.setPen(palette().color(QPalette::Dark));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  if (picture_.isNull()) {
    p.fillRect(rect().adjusted(border, border, -border, -border), background_);
    return;
  }
  // An empty paintRect_ means the whole picture; otherwise that part is drawn from the widget's
  // top left corner inside the edge.
  const QRect source = paintRect_.isEmpty() ? picture_.rect() : paintRect_;
  p.drawImage(QPoint(border, border), picture_, source);
}

bool CPictureEx::DrawFrame(size_t index, const Area& area) {
  if (index >= frames_.size() || frames_[index].image.isNull()) return false;
  QPainter p(&picture_);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // The frame's own GIF has the logical screen's size with the frame at its place.
  const QImage& image = frames_[index].image;
  const QRect place(area.left, area.top, area.width, area.height);
  // Only the frame's own part is copied: a 20 by 10 frame at (5, 5) takes that rectangle from its
  // screen-sized image. If the image does not reach the place at all, the whole image is scaled
  // into it.
  const QRect from = place.intersected(image.rect());
  if (from.isEmpty())
    p.drawImage(place, image);
  else
    p.drawImage(place.topLeft(), image, from);
  return true;
}

void CPictureEx::FillBackground(const Area& area) {
  QPainter p(&picture_);
  p.fillRect(QRect(area.left, area.top, area.width, area.height), background_);
}

// The area is clipped to the picture; when nothing is left, saved_ is null and RestoreArea does
// nothing.
void CPictureEx::SaveArea(const Area& area) {
  savedRect_ = QRect(area.left, area.top, area.width, area.height).intersected(picture_.rect());
  saved_ = savedRect_.isEmpty() ? QImage() : picture_.copy(savedRect_);
}

void CPictureEx::RestoreArea() {
  if (saved_.isNull()) return;
  QPainter p(&picture_);
  // Source mode replaces pixels, alpha included; blending would let the frame show through where
  // the saved pixels were transparent.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(savedRect_.topLeft(), saved_);
  // Dropped once used, so a second restore without a new save changes nothing.
  saved_ = QImage();
}

void CPictureEx::FillAll() { picture_.fill(background_); }

}  // namespace gantrel::qt
