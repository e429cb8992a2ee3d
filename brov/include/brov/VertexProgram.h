#pragma once
// A vertex program of the display: the vertex type it reads and its use around a draw, in
// which it receives the chunk's influence matrices (bone matrices of skinning). Counted; the
// creator holds the first reference. This base records its uses; devices derive from it.
#include <cstdint>

#include "brov/ReferenceCount.h"

namespace Brov {

class VertexType;
struct Matrix4;

// One entry of a chunk's influence-matrix table: the bone and its matrix (null until
// assigned; the chunk's owner keeps it alive while the chunk may be drawn).
struct InfluenceMatrix {
  const Matrix4* matrix;
  int32_t bone;
};

class VertexProgram : public ReferenceCount {
 public:
  // Holds one reference to the vertex type (which may be null).
  explicit VertexProgram(VertexType* type);

  VertexType* GetVertexType() const { return type_; }

  // The program begins its use; a table (null for none) of count influence records is handed
  // over for this use.
  virtual void BeginUse(const InfluenceMatrix* const* table, uint32_t count);
  virtual void EndUse();

  uint32_t GetBeginCount() const { return begins_; }
  uint32_t GetEndCount() const { return ends_; }
  bool IsInUse() const { return inUse_; }
  // The table of the last use and its length.
  const InfluenceMatrix* const* GetLastTable() const { return lastTable_; }
  uint32_t GetLastTableCount() const { return lastCount_; }

 protected:
  ~VertexProgram() override;

 private:
  VertexType* type_;
  uint32_t begins_ = 0;
  uint32_t ends_ = 0;
  bool inUse_ = false;
  const InfluenceMatrix* const* lastTable_ = nullptr;
  uint32_t lastCount_ = 0;
};

}  // namespace Brov
