// Seeds of the randomized tests: taken from an environment variable when it is set, so that a
// run printed before can be replayed, and fresh otherwise. The seed is printed with the variable
// that replays it.
#pragma once

namespace testsupport {

// The seed in variable, or a fresh one; prints "<what> seed N (<variable>=N replays it)".
unsigned TestSeed(const char* variable, const char* what);

}  // namespace testsupport
