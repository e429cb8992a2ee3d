#pragma once
// The loaders of key-frame animations: the binary "ANIM" form of the chunk container and the
// text scene description in its animation form. Both make a new animation modifier that
// owns the animation's tracks and events; the animation resources keep it as the template
// of every played copy.
//
// Binary layout (little-endian): "JIRF", u32 size, "ANIM"; INFO (u32 version, name, frame
// count, frame rate, position scale, flags from version 102, reference name with flag 4);
// EVNT (version 100, count, per event frame, type, name); SKEL (version 100, one nested BONE:
// version 100, name, inverse rest length with flag 8, child count, children); then one FRAM
// per frame (version, frame index, per track in pre-order position, orientation and, with
// flag 2, scale). Chunk sizes are not used.
//
// Every count is held against the bytes left before anything is allocated, every frame
// index must be new and below the frame count, names are at most 256 stored bytes and bones
// nest at most 256 deep: a damaged file fails with a code, never reads or writes outside.
#include <cstdint>

#include "brov/base/PString.h"
#include "brov/base/Result.h"
#include "brov/base/Vector3.h"

namespace Brov {

class AnimationModifier;
class GeometryConfigData;
class MemoryFile;

// Made and zeroed by the caller for each load.
struct AnimationLoadContext {
  enum ReadFlags : uint32_t {
    kParentRelative = 1,
    kScaleKeys = 2,
    kReferenceName = 4,
    kFrameRelative = 8,
  };
  float positionScale = 0.0f;
  Vector3 previousRootPosition{0, 0, 0};
  float travelDistance = 0.0f;
  uint32_t readFlags = 0;
};

// Results of the binary reader.
struct AnimationFileResults {
  enum Results {
    RES_OK = 0,
    RES_UNKNOWN = 1,
    RES_FILE_OPEN_ERROR = 2,
    RES_FILE_FORMAT_ERROR = 3,
    RES_FILE_VERSION_ERROR = 4,
    RES_NO_FRAMES = 5,
    RES_BONE_LIST_READ_ERROR = 6,
  };
  static const ResultEntry results[7];
  // Deepest nesting of BONE chunks.
  static constexpr uint32_t kMaxBoneDepth = 256;
  // Capacity of a name buffer: a name of 255 characters is stored with its zero fill as 256
  // bytes, which are read with it, then the terminator.
  static constexpr uint32_t kNameCapacity = 257;
};
using AnimationFileResult = ResultClass<AnimationFileResults::results, AnimationFileResults::Results>;

// Reads the file (through the alternate name's substitution when it is not empty); null when
// it cannot be opened or read.
AnimationModifier* LoadAnimationFile(AnimationLoadContext& context, const PString& path, const PString& alternateName);
// Reads an "ANIM" file from the memory file's position. On failure out is null.
AnimationFileResult ReadAnimationFile(AnimationLoadContext& context, MemoryFile& file, const PString& path,
                                      AnimationModifier*& out);
// Parses the text description "prefix:fileName" (fileName alone without a prefix) and builds
// the animation; null on any failure, a path of more than 259 characters included.
AnimationModifier* LoadAnimationText(AnimationLoadContext& context, const char* fileName, const PString& prefix,
                                     bool readReference);
// The animation of a loaded description; null when it holds none that is complete.
AnimationModifier* BuildAnimation(AnimationLoadContext& context, GeometryConfigData& data);

}  // namespace Brov
