#pragma once
// A vertex program of the display: the vertex type it reads and its use around a draw, in
// which it receives the chunk's influence matrices (bone matrices of skinning). Counted; the
// creator holds the first reference. This base records its uses; devices derive from it.
#include <cstdint>
#include <string>

#include "brov/base/FastDynamicArray.h"
#include "brov/base/Matrix4.h"
#include "brov/base/PString.h"
#include "brov/base/ReferenceCount.h"
#include "brov/gfx/DisplayMaterial.h"

namespace Brov {

class Display;
class DisplayLight;
class VertexType;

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

  // The display the program was made for: lighting and local constants are handed to it. The
  // manager that made the program clears it when the display goes, as programs can outlive it.
  void SetDisplay(Display* display) { display_ = display; }
  Display* GetDisplay() const { return display_; }

  // The name and compiled code given by the vertex-program manager.
  void SetSource(const PString& name, std::string code) {
    name_ = name;
    code_ = std::move(code);
  }
  const PString& GetName() const { return name_; }
  const std::string& GetCode() const { return code_; }

  // Lighting for the next draws: the lights (null for none), the scene colour of the display's
  // state (four floats), the colour record and the view transform.
  struct LightingCall {
    uint32_t lightCount = 0;
    float sceneColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    DisplayMaterial colours;
    Matrix4 view;
  };
  virtual void SetLighting(const FastDynamicArray<DisplayLight*, 13>* lights, const float sceneColour[4],
                           const DisplayMaterial& colours, const Matrix4& view);
  // Local constant index of the program takes four values; false out of range.
  static constexpr uint32_t kLocalConstants = 96;
  virtual bool SetLocalConstant(uint32_t index, const float values[4]);

  uint32_t GetLightingCount() const { return lightings_; }
  const LightingCall& GetLastLighting() const { return lastLighting_; }
  uint32_t GetLocalConstantSets() const { return constantSets_; }
  const float* GetLocalConstant(uint32_t index) const { return index < kLocalConstants ? constants_[index] : nullptr; }

 protected:
  ~VertexProgram() override;

 private:
  VertexType* type_;
  Display* display_ = nullptr;
  uint32_t begins_ = 0;
  uint32_t ends_ = 0;
  bool inUse_ = false;
  const InfluenceMatrix* const* lastTable_ = nullptr;
  uint32_t lastCount_ = 0;
  PString name_;
  std::string code_;
  uint32_t lightings_ = 0;
  LightingCall lastLighting_;
  uint32_t constantSets_ = 0;
  float constants_[kLocalConstants][4] = {};
};

}  // namespace Brov
