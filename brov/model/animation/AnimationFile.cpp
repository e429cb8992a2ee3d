/*
 * Turns a stored animation, either a binary chunk file or a parsed text description, into an
 * AnimationModifier with its tracks, events and timing. The binary path checks the file header,
 * then reads an info chunk, an event chunk, a skeleton chunk and one chunk per frame, in that
 * order, because each step relies on the frame count, version and flags found earlier. Failures
 * inside the reader travel as a thrown Verdict and become a result code in ReadAnimationFile. The
 * text path collects the same data from a GeometryConfigData and reports failure by a null
 * pointer. Both leave the read flags and travel distance in the caller's context.
 */
#include "brov/model/AnimationFile.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "brov/base/ConfigParser.h"
#include "brov/base/Exception.h"
#include "brov/base/files/FilePath.h"
#include "brov/base/Math.h"
#include "brov/base/files/MemoryFile.h"
#include "brov/model/AnimationModifier.h"
#include "brov/model/GeometryConfigData.h"
#include "brov/model/MeshFileSupport.h"

namespace Brov {

// The null pair closes the table and is counted in the array size, so a new entry needs the size
// raised as well.
const ResultEntry AnimationFileResults::results[7] = {
    {"RES_UNKNOWN", "Unknown mesh load error"},
    {"RES_FILE_OPEN_ERROR", "Unable to open file"},
    {"RES_FILE_FORMAT_ERROR", "Unexpected file format"},
    {"RES_FILE_VERSION_ERROR", "Incompatible file version"},
    {"RES_NO_FRAMES", "no frames in binary KIN file"},
    {"RES_BONE_LIST_READ_ERROR", "bad bone list"},
    {nullptr, nullptr},
};

namespace {

using R = AnimationFileResults;

// A verdict thrown from inside a chunk and answered by ReadAnimationFile.
struct Verdict {
  int code;
};

// Throwing lets the nested chunk readers stop at any depth without passing a code back through
// each caller.
[[noreturn]] void Fail(int code) { throw Verdict{code}; }

// Fewest bytes of the records whose counts the file gives.
constexpr uint64_t kLeastFrame = 44;   // header, version, index, one block of seven floats
constexpr uint64_t kLeastEvent = 12;   // frame, type, empty name
constexpr uint64_t kLeastBone = 20;    // tag, size, version, empty name, child count
constexpr uint64_t kKeyBytes = 28;     // position and orientation of one track in one frame

// Cursor over one animation file. It keeps references to the context and the file, so both must
// outlive it. ReadAnimInfo has to run before the other chunk readers, since it sets the version,
// the frame count and the read flags they depend on.
class AnimReader {
 public:
  AnimReader(AnimationLoadContext& context, MemoryFile& file) : ctx_(context), file_(file) {}

  // Bytes between the read position and the end of the file. Counts taken from the file are held
  // against this before memory is sized by them.
  uint64_t Left() const { return file_.Size() - file_.Tell(); }

  // A short read throws, so callers can use the value without checking it.
  uint32_t U32() {
    uint32_t v;
    if (!file_.Read(v)) Fail(R::RES_FILE_FORMAT_ERROR);
    return v;
  }
  float F32() {
    float v;
    if (!file_.Read(v)) Fail(R::RES_FILE_FORMAT_ERROR);
    return v;
  }
  void Tag(const char* expected) {
    char tag[4];
    if (file_.Read(tag, 4, 1) != 4 || std::memcmp(tag, expected, 4) != 0) Fail(R::RES_FILE_FORMAT_ERROR);
  }
  // A string that cannot be read raises FileEx; it is turned into a Verdict here because
  // ReadAnimationFile catches no other type.
  PString Name() {
    char buffer[R::kNameCapacity];
    try {
      MeshFileSupport::ReadPaddedString(file_, buffer, R::kNameCapacity);
    } catch (const FileEx&) {
      Fail(R::RES_FILE_FORMAT_ERROR);
    }
    return PString(buffer);
  }

  // Fills in the timing and name of the modifier and the scale and flags of the context. Six file
  // versions are accepted, and the version decides which fields follow and in which space the keys
  // are stored.
  void ReadAnimInfo(AnimationModifier& m, const PString& path) {
    Tag("INFO");
    U32();
    version_ = U32();
    if (version_ != 102 && version_ != 101 && version_ != 100 && version_ != 1 && version_ != 20 && version_ != 50)
      Fail(R::RES_FILE_VERSION_ERROR);
    // The stored name is read just to move past it; the modifier is named after the file instead.
    Name();
    const char* source = file_.Name() && *file_.Name() ? file_.Name() : path.Text();
    m.SetName(PString(File::Path::GetFileName(source ? source : "")));
    frames_ = U32();
    const uint32_t rate = U32();
    m.SetFrameCount(frames_);
    m.SetFrameRate(static_cast<float>(rate));
    if (frames_ == 0 || rate == 0) Fail(R::RES_NO_FRAMES);
    // The duration spans the gaps between frames, not the frames: 31 frames at a rate of 30 last
    // 30 / 30 = 1 second. The zero check above must come first, or frames_ - 1 would wrap around
    // and the division would be by zero.
    m.SetDuration(static_cast<float>(frames_ - 1) / static_cast<float>(rate));
    // The unit code must be set before GetUnitScale is called on the next line; code 3 gives a
    // factor of 1, so the scale from the file is used as it is.
    m.SetUnitCode(3);
    ctx_.positionScale = m.GetUnitScale() * F32();
    ctx_.readFlags = version_ >= 102 ? U32() : 0;
    if (ctx_.readFlags & AnimationLoadContext::kReferenceName) m.SetReferenceName(Name());
    // These versions carry no flag word, so their parent-relative keys are marked here. Without
    // the mark ReadAnimationFile would convert them a second time.
    if (version_ == 101 || version_ == 20 || version_ == 50) ctx_.readFlags |= AnimationLoadContext::kParentRelative;
    m.SetFrameRelative((ctx_.readFlags & AnimationLoadContext::kFrameRelative) != 0);
    // Every frame has a FRAM chunk: the file must hold them before keys are made for them.
    if (uint64_t{frames_} * kLeastFrame > Left()) Fail(R::RES_FILE_FORMAT_ERROR);
  }

  // Reads the event list. A count of zero leaves the modifier's events as they are, and a count
  // that the remaining bytes cannot hold is rejected before the vector is made: 10 events need at
  // least 120 bytes.
  void ReadAnimEvents(AnimationModifier& m) {
    Tag("EVNT");
    U32();
    if (U32() != 100) Fail(R::RES_FILE_VERSION_ERROR);
    const uint32_t count = U32();
    if (count == 0) return;
    if (uint64_t{count} * kLeastEvent > Left()) Fail(R::RES_FILE_FORMAT_ERROR);
    std::vector<AnimationEvent> events(count);
    for (AnimationEvent& e : events) {
      e.frame = U32();
      e.type = U32();
      e.name = Name();
      e.modifier = &m;
    }
    m.SetEvents(std::move(events));
  }

  // Reads the bone tree into a flat list and hands that list to the modifier, which then owns it.
  void ReadAnimSkeleton(AnimationModifier& m) {
    Tag("SKEL");
    U32();
    if (U32() != 100) Fail(R::RES_FILE_VERSION_ERROR);
    auto tracks = std::make_unique<AnimationTrackList>();
    // The list holds plain pointers, so the tracks read so far are deleted by hand. Whatever the
    // cause inside a bone, the caller sees the bone list error.
    try {
      ReadAnimBone(*tracks, nullptr, 1);
    } catch (const Verdict&) {
      for (AnimationTrack* t : *tracks) delete t;
      Fail(R::RES_BONE_LIST_READ_ERROR);
    }
    m.SetTracks(tracks.release());
  }

  // Reads one bone and then its children by recursion, which puts the list in pre-order: a parent
  // always stands before its children. ReadAnimFrame and MakeParentRelative both rely on that
  // order. The depth starts at 1 and is limited so that a file cannot exhaust the stack.
  void ReadAnimBone(AnimationTrackList& tracks, AnimationTrack* parent, uint32_t depth) {
    if (depth > R::kMaxBoneDepth) Fail(R::RES_BONE_LIST_READ_ERROR);
    Tag("BONE");
    U32();
    if (U32() != 100) Fail(R::RES_FILE_VERSION_ERROR);
    const PString name = Name();
    const bool scales = (ctx_.readFlags & AnimationLoadContext::kScaleKeys) != 0;
    // Each track needs its block in every FRAM chunk still to come.
    const uint64_t block = kKeyBytes + (scales ? 12 : 0);
    // With two tracks already listed, 10 frames and no scales, the third track requires 3 * 28 *
    // 10 = 840 bytes to be left. This keeps the key arrays below in proportion to the file.
    if ((tracks.size() + 1) * block * frames_ > Left()) Fail(R::RES_FILE_FORMAT_ERROR);
    auto* track = new AnimationTrack;
    tracks.push_back(track);  // from here the list frees it on failure
    track->name = name;
    track->parent = parent;
    track->keys.resize(frames_);
    if (scales) track->scales.resize(frames_, Vector3(1, 1, 1));
    if (ctx_.readFlags & AnimationLoadContext::kFrameRelative) track->inverseRestLength = F32();
    if (parent) parent->children.push_back(track);
    const uint32_t children = U32();
    if (uint64_t{children} * kLeastBone > Left()) Fail(R::RES_FILE_FORMAT_ERROR);
    for (uint32_t i = 0; i < children; ++i) ReadAnimBone(tracks, track, depth + 1);
  }

  // Reads one frame chunk, which holds a block of values for each track in list order. The chunk
  // names its own frame index, so the chunks need not be sorted.
  void ReadAnimFrame(AnimationTrackList& tracks, std::vector<bool>& seen) {
    Tag("FRAM");
    U32();
    // Version 100 is accepted just when the file has no scale keys; version 101 is accepted either
    // way.
    const uint32_t version = U32();
    if (!(version == 101 || (version == 100 && !(ctx_.readFlags & AnimationLoadContext::kScaleKeys))))
      Fail(R::RES_FILE_VERSION_ERROR);
    // A repeated index is refused. As ReadAnimationFile reads exactly as many chunks as there are
    // frames, no index can then be left out either.
    const uint32_t index = U32();
    // Every key is filled exactly once.
    if (index >= frames_ || seen[index]) Fail(R::RES_FILE_FORMAT_ERROR);
    seen[index] = true;
    for (AnimationTrack* t : tracks) ReadAnimFrameValues(*t, index);  // the list is in pre-order
    const Vector3 p = tracks.front()->keys[index].position;
    // Frame 0 restarts the sum, so a distance left in the context by an earlier load is not
    // carried on.
    if (index == 0) {
      ctx_.previousRootPosition = Vector3(0, 0, 0);
      ctx_.travelDistance = 0.0f;
    } else {
      const Vector3& q = ctx_.previousRootPosition;
      if (p.x != q.x || p.y != q.y || p.z != q.z) {
        const Vector3 d = q - p;
        // Length of the step in three dimensions by two nested calls: for (3, 4, 12) the inner one
        // gives 5 and the outer one 13.
        ctx_.travelDistance += Math::Hypot(Math::Hypot(d.x, d.y), d.z);
      }
    }
    ctx_.previousRootPosition = p;
  }

  // Reads seven floats, and three more if the file has scale keys, and stores them at the given
  // index. The index must already have been checked against the frame count.
  void ReadAnimFrameValues(AnimationTrack& track, uint32_t index) {
    AnimationKey key;
    key.position.x = F32();
    key.position.y = F32();
    key.position.z = F32();
    key.orientation.x = F32();
    key.orientation.y = F32();
    key.orientation.z = F32();
    key.orientation.w = F32();
    Vector3 scale(1, 1, 1);
    if (ctx_.readFlags & AnimationLoadContext::kScaleKeys) {
      scale.x = F32();
      scale.y = F32();
      scale.z = F32();
    }
    // Versions 1, 20 and 100 store unscaled positions and the conjugate of the orientation, so
    // both are converted here. The other versions are taken as stored.
    if (version_ != 102 && version_ != 101 && version_ != 50) {
      key.position *= ctx_.positionScale;
      key.orientation = Quaternion(-key.orientation.x, -key.orientation.y, -key.orientation.z, key.orientation.w);
      key.orientation.Normalize();
    }
    track.keys[index] = key;
    if (!track.scales.empty()) track.scales[index] = scale;
  }

  uint32_t Frames() const { return frames_; }

 private:
  AnimationLoadContext& ctx_;
  MemoryFile& file_;
  // Set by ReadAnimInfo; ReadAnimFrameValues uses it to choose the key conversion.
  uint32_t version_ = 0;
  // Set by ReadAnimInfo; it sizes the key arrays of each track and bounds the frame index.
  uint32_t frames_ = 0;
};

// Each child's keys become relative to its parent's, children first so that every parent
// still holds its own keys while they are converted.
void MakeParentRelative(AnimationTrackList& tracks, uint32_t frames) {
  // Walking the pre-order list backwards reaches a child before its parent. The root has no parent
  // and keeps its keys.
  for (size_t i = tracks.size(); i-- > 0;) {
    AnimationTrack* t = tracks[i];
    if (!t->parent) continue;
    for (uint32_t f = 0; f < frames; ++f) {
      const AnimationKey& pk = t->parent->keys[f];
      // The conjugate undoes the parent's rotation as long as that orientation has unit length.
      const Quaternion qc(-pk.orientation.x, -pk.orientation.y, -pk.orientation.z, pk.orientation.w);
      AnimationKey& k = t->keys[f];
      Quaternion o;
      qc.Multiply(k.orientation, o);
      k.orientation = o;
      Vector3 p;
      // The offset from the parent is turned into the parent's space: with an unrotated parent at
      // (1, 0, 0), a child at (3, 0, 0) ends up at (2, 0, 0).
      qc.Rotate(p, k.position - pk.position);
      k.position = p;
    }
  }
}

}  // namespace

// On success the caller receives a new modifier in out and must delete it; on a failure code out
// is null.
AnimationFileResult ReadAnimationFile(AnimationLoadContext& context, MemoryFile& file, const PString& path,
                                      AnimationModifier*& out) {
  out = nullptr;
  AnimReader reader(context, file);
  try {
    reader.Tag("JIRF");
    reader.U32();
    reader.Tag("ANIM");
  } catch (const Verdict& v) {
    return static_cast<R::Results>(v.code);
  }
  // Created after the header tags match, so a file of another kind costs no allocation.
  out = new AnimationModifier(path, 0.5f);
  try {
    reader.ReadAnimInfo(*out, path);
    reader.ReadAnimEvents(*out);
    reader.ReadAnimSkeleton(*out);
    AnimationTrackList& tracks = *const_cast<AnimationTrackList*>(out->GetTracks());
    std::vector<bool> seen(reader.Frames(), false);
    // The bone reader has put at least one track in the list by now, which ReadAnimFrame needs for
    // the root position.
    for (uint32_t i = 0; i < reader.Frames(); ++i) reader.ReadAnimFrame(tracks, seen);
    out->SetTravelDistance(context.travelDistance);
    // Keys that are relative to neither parent nor frame are converted once all frames are in, and
    // the flag then records the new state for the caller.
    if (!(context.readFlags & (AnimationLoadContext::kParentRelative | AnimationLoadContext::kFrameRelative))) {
      MakeParentRelative(tracks, reader.Frames());
      context.readFlags |= AnimationLoadContext::kParentRelative;
    }
    return R::RES_OK;
  } catch (const Verdict& v) {
    delete out;
    out = nullptr;
    return static_cast<R::Results>(v.code);
  }
}

// Opens the file, under the alternate name if one is given, and returns a modifier owned by the
// caller or null.
AnimationModifier* LoadAnimationFile(AnimationLoadContext& context, const PString& path, const PString& alternateName) {
  MemoryFile file;
  const File::Result opened = alternateName.Length() == 0 ? file.OpenFile(path.Text(), 16, false, 0)
                                                          : file.OpenFile(alternateName, path.Text(), 16, false, 0);
  if (opened.Code() != 0) return nullptr;
  AnimationModifier* m = nullptr;
  // The code is dropped: a failed read leaves m null, and that is all the caller is told.
  ReadAnimationFile(context, file, path, m).Code();
  file.Close();
  return m;
}

// Parses a text animation. A prefix is joined with a colon, so "a" and "b.txt" give "a:b.txt", and
// a joined name that does not fit a Path is refused before the Path is built.
AnimationModifier* LoadAnimationText(AnimationLoadContext& context, const char* fileName, const PString& prefix,
                                     bool readReference) {
  if (!fileName) return nullptr;
  std::string joined = prefix.Length() ? std::string(prefix.Text()) + ":" + fileName : std::string(fileName);
  if (joined.size() >= static_cast<size_t>(File::Path::kCapacity)) return nullptr;
  const File::Path path(joined.c_str());
  ConfigParser parser;
  if (parser.Parse(path.Text()).Code() != 0 || !parser.GetRoot()) return nullptr;
  GeometryConfigData data;
  if (!data.LoadConfigData(*parser.GetRoot(), true, true, readReference, path.Text())) return nullptr;
  AnimationModifier* m = BuildAnimation(context, data);
  if (m) {
    // Replaces the fixed name given by BuildAnimation with the file name without its directory.
    File::Path name(path);
    name.DelPath();
    m->SetName(PString(name.Text()));
  }
  return m;
}

namespace {

// Builds the track of one bone and then those of its children, in the same pre-order as the binary
// reader. On false the tracks made so far stay in the list, and the caller has to delete them.
bool BuildTrack(GeometryConfigData& data, int32_t bone, AnimationTrack* parent, AnimationTrackList& tracks,
                uint32_t frames, bool scales, uint32_t depth) {
  // The child index comes from the data, so it is checked here before each use. The depth limit
  // also ends a chain of children that leads back to itself.
  if (depth > R::kMaxBoneDepth || bone < 0 || static_cast<uint32_t>(bone) >= data.GetNumBones()) return false;
  const auto b = static_cast<uint32_t>(bone);
  // A bone whose animation was dropped holds no keys to build a track from.
  if (data.GetNumBoneKeys(b) != frames) return false;
  auto* track = new AnimationTrack;
  tracks.push_back(track);
  track->name = data.GetBoneName(b);
  track->parent = parent;
  // Seven floats per frame, three for position and four for orientation, so frame 2 starts at
  // raw[14].
  std::vector<float> raw(size_t{frames} * 7);
  data.GetBoneKeys(b, raw.data());
  track->keys.resize(frames);
  for (uint32_t f = 0; f < frames; ++f) {
    const float* k = &raw[size_t{f} * 7];
    track->keys[f].position = Vector3(k[0], k[1], k[2]);
    track->keys[f].orientation = Quaternion(k[3], k[4], k[5], k[6]);
  }
  track->inverseRestLength = data.GetBoneInverseLength(b);
  if (parent) parent->children.push_back(track);
  if (scales) {
    std::vector<float> s(size_t{frames} * 3);
    data.GetBoneScaleKeys(b, s.data());
    track->scales.resize(frames);
    for (uint32_t f = 0; f < frames; ++f) track->scales[f] = Vector3(s[f * 3], s[f * 3 + 1], s[f * 3 + 2]);
  }
  const uint32_t children = data.GetNumBoneChildren(bone);
  for (uint32_t k = 0; k < children; ++k)
    if (!BuildTrack(data, data.GetBoneChild(bone, k), track, tracks, frames, scales, depth + 1)) return false;
  return true;
}

}  // namespace

// Builds a modifier from parsed data, or returns null if there are no frames, no rate, no root
// bone or a bone that cannot be built. The unique_ptr frees the unfinished modifier on each early
// return.
AnimationModifier* BuildAnimation(AnimationLoadContext& context, GeometryConfigData& data) {
  const uint32_t frames = data.GetNumFrames();
  const uint32_t rate = data.GetFrameRate();
  if (frames == 0 || rate == 0) return nullptr;
  auto m = std::make_unique<AnimationModifier>(PString("animation"), 0.5f);
  m->SetFrameCount(frames);
  m->SetFrameRate(static_cast<float>(rate));
  m->SetDuration(static_cast<float>(frames - 1) / static_cast<float>(rate));
  m->SetUnitCode(3);
  const PString reference = data.GetXRefFileName();
  m->SetReferenceName(reference);
  // Assigned rather than combined, so flags from an earlier load do not survive.
  context.readFlags = reference.Length() ? 9u : 1u;
  const uint32_t count = data.GetNumEvents();
  if (count) {
    std::vector<AnimationEvent> events(count);
    for (uint32_t i = 0; i < count; ++i) {
      events[i].frame = data.GetEventTime(i);
      events[i].type = data.GetEventType(i);
      events[i].name = data.GetEventName(i);
      // The pointer stays valid after the final release, which gives up ownership but does not
      // move the object.
      events[i].modifier = m.get();
    }
    m->SetEvents(std::move(events));
  }
  const int32_t root = data.GetRootBone();
  if (root < 0) return nullptr;
  const bool scales = data.HasScaleKeys();
  if (scales) context.readFlags |= AnimationLoadContext::kScaleKeys;
  auto tracks = std::make_unique<AnimationTrackList>();
  if (!BuildTrack(data, root, nullptr, *tracks, frames, scales, 1)) {
    for (AnimationTrack* t : *tracks) delete t;
    return nullptr;
  }
  // The root's travel: the sum of the lengths of its steps.
  double travel = 0.0;
  const AnimationTrack& rootTrack = *tracks->front();
  // Starts at 1 because a step needs two frames; a single frame gives a travel of 0. A step of (3,
  // 4, 0) adds 5.
  for (uint32_t i = 1; i < frames; ++i) {
    const Vector3 d = rootTrack.keys[i].position - rootTrack.keys[i - 1].position;
    if (d.x != 0.0f || d.y != 0.0f || d.z != 0.0f) travel += std::sqrt(double{d.x} * d.x + double{d.y} * d.y + double{d.z} * d.z);
  }
  m->SetTravelDistance(static_cast<float>(travel));
  context.travelDistance = static_cast<float>(travel);
  m->SetTracks(tracks.release());
  if (context.readFlags & AnimationLoadContext::kFrameRelative) m->SetFrameRelative(true);
  return m.release();
}

}  // namespace Brov
