#pragma once
// The star rating control's rules: the rating a mouse position picks, and which values a
// caller may set. Ratings run from 0 to 5 stars, shown by bitmaps 148 (none) to 153.

namespace gantrel {

inline constexpr int kRatingBitmapBase = 148;

// Stars for a mouse x inside a control `width` pixels wide: left of the control gives 0, the
// first fifth 1, and so on up to 5 from four fifths on.
int RatingFromPosition(int x, int width);

// The rating shown after asking for `value`: -1 and 255 (not rated) give 0, other values
// outside 0 to 5 keep `current`.
int RatingAfterSet(int current, int value);

}  // namespace gantrel
