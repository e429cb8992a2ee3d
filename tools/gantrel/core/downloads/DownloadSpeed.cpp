/*
 * Turns polled byte counts into a smoothed transfer speed and its display text. Poll turns the
 * bytes gained since the last sample into a rate and pushes it onto the history, Average takes the
 * mean of what is filled, and Format picks the unit. The text is renewed only when a sample is
 * taken, so it can stay unchanged for longer than its interval.
 */
#include "DownloadSpeed.h"

#include <cstdio>

#include "app/StringTable.h"

namespace gantrel {
namespace {

constexpr uint32_t IDS_KBPS = 158;
constexpr uint32_t IDS_BPS = 159;
constexpr uint32_t IDS_MBPS = 160;

std::string Formatted(uint32_t id, double value) {
  // The table's three speed texts are one number and a unit; the unit is kept, the number
  // written here, so no table text is used as a format.
  std::string pattern = LoadString(id);
  const size_t at = pattern.find("%.2f");
  char number[64];
  std::snprintf(number, sizeof number, "%.2f", value);
  if (at == std::string::npos) return number;
  pattern.replace(at, 4, number);
  return pattern;
}

}  // namespace

void DownloadSpeed::Reset() {
  // -1 marks an empty entry, since a real rate of 0 has to count in the average.
  for (double& entry : history_) entry = -1.0;
  text_ = Formatted(IDS_KBPS, 0.0);
  textChanged_ = true;
}

std::string DownloadSpeed::Format(double speed) {
  if (speed <= 1024.0) return Formatted(IDS_BPS, speed);
  speed /= 1024.0;
  if (speed <= 1024.0) return Formatted(IDS_KBPS, speed);
  return Formatted(IDS_MBPS, speed / 1024.0);
}

double DownloadSpeed::Average() const {
  double sum = 0.0;
  int count = 0;
  for (double entry : history_) {
    if (entry > -0.999) {
      sum += entry;
      ++count;
    }
  }
  return count ? sum / count : 0.0;
}

// A count of 0 restarts the baseline, as for a new transfer. Silence past the limit pushes a zero
// rate, which pulls the average down while a transfer stalls.
bool DownloadSpeed::Poll(uint32_t elapsedMs, uint32_t bytes) {
  textChanged_ = false;
  msSinceSample_ += static_cast<int32_t>(elapsedMs);
  msSinceText_ += static_cast<int32_t>(elapsedMs);
  if (bytes == 0) bytesAtSample_ = 0;
  const uint32_t delta = bytes - bytesAtSample_;
  if (!((delta != 0 && msSinceSample_ > 0) || msSinceSample_ > static_cast<int32_t>(kSilenceMs))) return false;
  for (int i = kHistory - 1; i > 0; --i) history_[i] = history_[i - 1];
  // 2048 bytes in 500 ms give 2048 / 0.5 = 4096 bytes a second, shown as 4.00 in the KBps text.
  // The test above keeps the divisor above zero.
  history_[0] = delta / (msSinceSample_ * 0.001);
  if (msSinceText_ >= static_cast<int32_t>(kTextEveryMs)) {
    text_ = Format(Average());
    textChanged_ = true;
    msSinceText_ = 0;
  }
  msSinceSample_ = 0;
  bytesAtSample_ = bytes;
  return true;
}

}  // namespace gantrel
