#pragma once
// The downloads queue's speed measurement: a sample whenever bytes arrived (or after 5 s of
// silence), the last 100 samples averaged, and the shown text changed at most once a second.
#include <cstdint>
#include <string>

namespace gantrel {

class DownloadSpeed {
 public:
  static constexpr int kHistory = 100;
  static constexpr uint32_t kSilenceMs = 5000;
  static constexpr uint32_t kTextEveryMs = 1000;

  DownloadSpeed() { Reset(); }
  // Every entry empty; the text "0.00 KBps".
  void Reset();
  // One poll: elapsedMs since the last poll and the bytes received so far. Answers true when a
  // sample was taken (Average then holds the new average).
  bool Poll(uint32_t elapsedMs, uint32_t bytesReceived);
  // The mean of the filled entries; 0 when none.
  double Average() const;
  // The text shown now and whether the last poll changed it.
  const std::string& Text() const { return text_; }
  bool TextChanged() const { return textChanged_; }

  // "%.2f Bps" up to 1024 bytes a second, then KBps, then MBps.
  static std::string Format(double bytesPerSecond);

 private:
  double history_[kHistory];
  int32_t msSinceSample_ = 0;
  int32_t msSinceText_ = 0;
  uint32_t bytesAtSample_ = 0;
  std::string text_;
  bool textChanged_ = false;
};

}  // namespace gantrel
