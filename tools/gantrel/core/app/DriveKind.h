#pragma once
// Whether a path lies on removable or optical media: the mount that holds it (the longest
// mount point that is a prefix of it) names a block device; the device is optical ("sr"), or
// it or its disk is marked removable in the kernel's block-device folder.
#include <string>

namespace gantrel {

struct DriveProbeRoots {
  std::string mounts = "/proc/self/mounts";
  std::string sysBlock = "/sys/class/block";
};

// 2 for removable or optical media, else 1.
int GetDriveKind(const std::string& path, const DriveProbeRoots& roots = DriveProbeRoots());

}  // namespace gantrel
