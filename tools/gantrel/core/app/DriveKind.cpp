/*
 * Finds the mount table's entry for a path and asks the kernel's block-device folder about that
 * entry's device. GetDriveKind keeps the longest matching mount point, then tests the device name
 * and, through DiskOf, the disk it belongs to. Whatever can't be read or recognised counts as
 * fixed.
 */
#include "DriveKind.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace gantrel {

namespace {

constexpr int kFixed = 1;
constexpr int kRemovable = 2;

// Mount points in the table escape blanks and the like as octal "\040".
std::string Unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && std::isdigit(static_cast<unsigned char>(field[i + 1])) &&
        std::isdigit(static_cast<unsigned char>(field[i + 2])) && std::isdigit(static_cast<unsigned char>(field[i + 3]))) {
      // For "\040" this gives 0 * 64 + 4 * 8 + 0 = 32, a blank.
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

bool Under(const std::string& path, const std::string& mountPoint) {
  if (mountPoint == "/") return !path.empty() && path[0] == '/';
  // The character after the prefix must be a slash, so "/media/usb2" does not lie under
  // "/media/usb".
  return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
         (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

bool MarkedRemovable(const std::string& sysBlock, const std::string& name) {
  // The name becomes part of a path, so one that would lead out of the folder is refused.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return false;
  std::ifstream in(sysBlock + "/" + name + "/removable");
  char c = 0;
  return in.get(c) && c == '1';
}

// The disk of a partition: "sdb1" -> "sdb", "mmcblk0p1" -> "mmcblk0", "nvme0n1p2" -> "nvme0n1".
std::string DiskOf(const std::string& name) {
  size_t end = name.size();
  while (end > 0 && std::isdigit(static_cast<unsigned char>(name[end - 1]))) --end;
  if (end == name.size()) return name;
  if (end > 1 && name[end - 1] == 'p' && std::isdigit(static_cast<unsigned char>(name[end - 2]))) return name.substr(0, end - 1);
  if (end > 0 && std::isdigit(static_cast<unsigned char>(name[end - 1]))) return name;
  return name.substr(0, end);
}

}  // namespace

int GetDriveKind(const std::string& path, const DriveProbeRoots& roots) {
  std::ifstream mounts(roots.mounts);
  std::string line, device, best;
  size_t bestLength = 0;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string source, point;
    if (!(fields >> source >> point)) continue;
    point = Unescape(point);
    // With equal lengths the later line wins, as a later mount on the same point covers the
    // earlier one.
    if (Under(path, point) && point.size() >= bestLength) {
      bestLength = point.size();
      best = source;
    }
  }
  // Sources that are no device file, such as "tmpfs", end here, and so does an empty one when no
  // mount matched.
  if (best.compare(0, 5, "/dev/") != 0) return kFixed;
  const std::string name = best.substr(best.find_last_of('/') + 1);
  if (name.compare(0, 2, "sr") == 0) return kRemovable;
  if (MarkedRemovable(roots.sysBlock, name) || MarkedRemovable(roots.sysBlock, DiskOf(name))) return kRemovable;
  return kFixed;
}

}  // namespace gantrel
