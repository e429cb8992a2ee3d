#include "StarRating.h"

namespace gantrel {

int RatingFromPosition(int x, int width) {
  if (x < 0) return 0;
  if (width <= 0) return 1;
  // Compare x/width against the fifths in integers: 5x < k*width means f < k/5.
  const long long fifths = 5LL * x;
  for (int stars = 1; stars < 5; ++stars)
    if (fifths < static_cast<long long>(stars) * width) return stars;
  return 5;
}

int RatingAfterSet(int current, int value) {
  if (value == -1 || value == 255) return 0;
  if (value < 0 || value > 5) return current;
  return value;
}

}  // namespace gantrel
