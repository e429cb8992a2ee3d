/*
 * Takes the seed from the environment or std::random_device and prints it in decimal, the base
 * strtoul reads, so a replay gets the same number.
 */
#include "TestSeed.h"

#include <cstdio>
#include <cstdlib>
#include <random>

namespace testsupport {

unsigned TestSeed(const char* variable, const char* what) {
  const char* given = std::getenv(variable);
  const unsigned seed = given && *given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : std::random_device{}();
  std::printf("%s seed %u (%s=%u replays it)\n", what, seed, variable, seed);
  return seed;
}

}  // namespace testsupport
