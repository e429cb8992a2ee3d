/*
 * Keeps one shared set of control makers, which starts with a text rating and a blank status
 * widget. Callers get it by reference, so a replaced maker is used from the next call on.
 */
#include "AssetDetailsControls.h"

#include <QLabel>

namespace gantrel::qt {

namespace {

// Plain forms until the program sets its own controls: the rating as text, the status strip
// as an empty face.
class PlainRating : public QLabel, public DetailsRatingControl {
 public:
  explicit PlainRating(QWidget* parent) : QLabel(parent) { SetRating(0); }
  QWidget* Widget() override { return this; }
  void SetRating(int rating) override {
    // Both values for no rating become 0, while a value such as 7 leaves the old stars in place. A
    // rating of 3 shows three filled stars and two hollow ones.
    if (rating == -1 || rating == 255) rating = 0;
    if (rating < 0 || rating > 5) return;
    rating_ = rating;
    setText(QString(rating, QChar(0x2605)) + QString(5 - rating, QChar(0x2606)));
  }
  int GetRating() const override { return rating_; }

 private:
  int rating_ = 0;
};

class PlainStatus : public QWidget, public DetailsStatusControl {
 public:
  explicit PlainStatus(QWidget* parent) : QWidget(parent) {}
  QWidget* Widget() override { return this; }
  void SetAsset(const KUID&) override { update(); }
};

}  // namespace

DetailsControlMakers& AssetDetailsControlMakers() {
  // Made on the first call and kept until the program ends.
  static DetailsControlMakers makers{
      [](QWidget* parent, std::function<void()>) -> DetailsRatingControl* { return new PlainRating(parent); },
      [](QWidget* parent) -> DetailsStatusControl* { return new PlainStatus(parent); },
  };
  return makers;
}

}  // namespace gantrel::qt
