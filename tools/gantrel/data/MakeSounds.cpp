// Writes the wave files of the program's sound events into the folder given as the only
// argument: short tones of the project's own, one per event, each a few notes with soft
// edges (16-bit mono PCM, 22050 Hz).
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Used both to compute the samples and in the header, so pitch and length stay right if it
// changes.
constexpr int kRate = 22050;

struct Tone {
  const char* file;
  double notes[3];  // frequencies in Hz played one after another; 0 ends early
  double noteSeconds;
};

const Tone kTones[] = {
    {"Download Complete.wav", {523.25, 659.25, 783.99}, 0.09},
    {"Open Panel.wav", {440.0, 587.33, 0}, 0.05},
    {"Close Panel.wav", {587.33, 440.0, 0}, 0.05},
    {"Connection Error.wav", {220.0, 196.0, 0}, 0.12},
    {"DragDrop.wav", {698.46, 0, 0}, 0.04},
    {"Action Click.wav", {1046.5, 0, 0}, 0.02},
    {"Download Start.wav", {392.0, 523.25, 0}, 0.06},
    {"Download Stop.wav", {523.25, 392.0, 0}, 0.06},
    {"Download Success.wav", {659.25, 783.99, 1046.5}, 0.07},
    {"Filter Apply.wav", {493.88, 0, 0}, 0.05},
    {"Filter Applied.wav", {493.88, 659.25, 0}, 0.05},
    {"Scan Complete.wav", {329.63, 415.3, 493.88}, 0.07},
};

// Low byte first, as RIFF files need; bits above the lower 16 are dropped.
void Put16(std::vector<unsigned char>& out, uint32_t v) {
  out.push_back(static_cast<unsigned char>(v));
  out.push_back(static_cast<unsigned char>(v >> 8));
}

void Put32(std::vector<unsigned char>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// Builds the whole file in memory: the samples first, because the header needs their size, then
// the header and the data.
std::vector<unsigned char> MakeWave(const Tone& tone) {
  std::vector<int16_t> samples;
  const int perNote = static_cast<int>(tone.noteSeconds * kRate);
  // The fade takes about an eighth of the note at each end: 0.09 s is 1984 samples, with an edge
  // of 249. The added 1 keeps the divisor above zero for very short notes.
  const int edge = perNote / 8 + 1;
  for (double f : tone.notes) {
    if (f <= 0) break;
    for (int i = 0; i < perNote; ++i) {
      double gain = 1.0;
      // Each note starts at zero and falls to nearly zero, which avoids a click where two notes
      // meet.
      if (i < edge) gain = double(i) / edge;
      if (perNote - i < edge) gain = double(perNote - i) / edge;
      // The 0.35 limits the peak to about 11468 of 32767, so the conversion to 16 bits cannot
      // overflow.
      const double v = 0.35 * gain * std::sin(2 * M_PI * f * i / kRate);
      samples.push_back(static_cast<int16_t>(v * 32767));
    }
  }
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  std::vector<unsigned char> out;
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own eight-byte start: 4 for "WAVE", 24 for the format chunk and 8
  // for the data chunk's head make 36. "DragDrop.wav" has 882 samples, so 1764 data bytes and a
  // size of 1800.
  Put32(out, 36 + dataBytes);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(out, 16);
  Put16(out, 1);          // PCM
  Put16(out, 1);          // mono
  Put32(out, kRate);
  Put32(out, kRate * 2);  // bytes per second
  Put16(out, 2);          // block align
  Put16(out, 16);         // bits per sample
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  Put32(out, dataBytes);
  for (int16_t s : samples) Put16(out, static_cast<uint16_t>(s));
  return out;
}

// Makes each parent in turn, as mkdir makes one level only: "/a/b" gives "/a", then "/a/b".
// Starting at 1 skips the leading slash, and a folder that already exists is accepted.
bool MakeFolders(const std::string& path) {
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    if (::mkdir(path.substr(0, at).c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  if (!MakeFolders(folder)) {
    std::fprintf(stderr, "cannot make %s\n", folder.c_str());
    return 1;
  }
  for (const Tone& tone : kTones) {
    const std::string path = folder + "/" + tone.file;
    const std::vector<unsigned char> bytes = MakeWave(tone);
    FILE* f = std::fopen(path.c_str(), "wb");
    // The close is checked too, since buffered data may reach the disk only then. The first
    // failure ends the run, and the files already written stay.
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
