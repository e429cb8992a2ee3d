#pragma once
// Brov::OldMeshReader: reads the engine's older mesh file chunk by chunk into the plain
// records of OldMeshRecords.h, over a Brov::File or a Brov::MemoryFile (Brov::MeshSource).
//
// The file is a "JIRF" container of form "IDXM": INFO, one CHNK per geometry chunk (each a
// MATL, a GEOM and optionally a NINF), then optionally INFL or SKEL, then optionally ATCH,
// ending exactly at the container's end. Each reader answers 0, 3 (form: a wrong tag, a bad
// primitive code, data outside its chunk or the container, a count the data cannot hold, an
// index past the vertices) or 4 (a version outside the accepted ones). Every count is checked
// against the bytes left before anything is allocated; a damaged file never reads outside its
// data. After a failure the position is unspecified.
#include <cstdint>

#include "brov/model/OldMeshRecords.h"

namespace Brov {

class MeshSource;

class OldMeshReader {
 public:
  enum Results : int { RES_OK = 0, RES_FORMAT = 3, RES_VERSION = 4 };
  // Deepest nesting of BONE chunks in a skeleton.
  static constexpr uint32_t kMaxBoneDepth = 256;

  explicit OldMeshReader(MeshSource& source) : source_(source) {}

  // The container header; sets the container's end.
  int ReadHeader();
  int ReadInfo(OldMeshInfo& info);
  // One CHNK: its header, MATL, GEOM and, when present, NINF.
  int ReadChunk(OldMeshChunk& chunk);
  // The steps of ReadChunk, for readers that handle a part themselves.
  int ReadChunkHeader(OldMeshChunk& chunk);
  int ReadMaterial(OldMeshMaterial& material);
  int ReadGeometry(OldMeshGeometry& geometry);
  // NINF when the chunk read last has bytes left and the next tag is "NINF"; otherwise
  // nothing is read.
  int ReadNeighbours(OldMeshChunk& chunk);
  // INFL or SKEL of version 100; any other tag (or version) is left unread.
  int ReadInfluences(OldMeshFile& file);
  // ATCH; any other tag is left unread.
  int ReadAttachments(OldMeshFile& file);

  // Whether data remains before the container's end.
  bool DataLeft() const;
  bool AtEnd() const;
  uint32_t ContainerEnd() const { return containerEnd_; }

  // A whole file, in the order above.
  static int ReadFile(MeshSource& source, OldMeshFile& file);

 private:
  struct Header;
  template <class Step>
  int Guarded(Step step);
  void Expect(uint32_t tag, Header& header, uint32_t limit);
  bool TryTag(uint32_t tag);
  void CheckVersion(uint32_t version, const uint32_t* accepted, uint32_t count);
  void CheckCount(uint64_t count, uint32_t leastBytes, uint32_t limit) const;
  uint32_t LeftTo(uint32_t limit) const;
  uint32_t U32(uint32_t limit);
  float F32(uint32_t limit);
  void F32s(float* out, uint32_t count, uint32_t limit);
  void Text(PString& text, uint32_t limit);
  void Bone(OldMeshBone& bone, uint32_t depth);

  MeshSource& source_;
  uint32_t containerEnd_ = 0;
  uint32_t chunkEnd_ = 0;
  uint32_t primitives_ = 0;
};

}  // namespace Brov
