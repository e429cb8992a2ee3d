#pragma once
// The parameters the display takes for one fixed-function light, and the entry type of the
// light lists that go with every chunk a material draws. Scene lights derive from it.
#include <cstdint>

#include "brov/base/Color.h"
#include "brov/gfx/DisplayTypes.h"
#include "brov/gfx/VertexItemPtr.h"

namespace Brov {

class Display;
class Material;
struct Matrix4;

class DisplayLight {
 public:
  // Flag bits: 2, the light lights chunks (set at construction).
  enum : uint32_t { kLightsChunks = 2 };

  explicit DisplayLight(DLightTypes type);
  DisplayLight(const DisplayLight& other);
  virtual ~DisplayLight();

  // Lights count vertices on the processor, adding to their packed colours. Nothing here.
  virtual void BatchCalculateDiffuse(Display* display, int count, ConstVertexItemPtr<Vector3> positions,
                                     ConstVertexItemPtr<Vector3> normals,
                                     WritableVertexItemPtr<uint32_t> colours, const Matrix4& first,
                                     const Matrix4& second, const Material* material) const;
  virtual void SetLightPosition(const Vector3& position);
  // Null for a light without a position.
  virtual const Vector3* GetLightPosition() const;
  virtual void SetLightDirection(const Vector3& direction);
  // Null for a light without a direction.
  virtual const Vector3* GetLightDirection() const;
  // Type and the 18 floats, compared exactly; the flags word is not compared.
  virtual bool operator==(const DisplayLight& other) const;
  // Copies the type and the 18 floats; the flags word stays.
  virtual DisplayLight& operator=(const DisplayLight& other);

  void SetAmbient(const Color& c) { ambient = c; }
  void SetDiffuse(const Color& c) { diffuse = c; }
  void SetSpecular(const Color& c) { specular = c; }
  uint32_t GetFlags() const { return flags; }
  void SetFlags(uint32_t value) { flags = value; }

  DLightTypes type;
  Color ambient{0.0f, 0.0f, 0.0f, 0.0f};
  Color diffuse{0.0f, 0.0f, 0.0f, 0.0f};
  Color specular{0.0f, 0.0f, 0.0f, 0.0f};
  float constantAttenuation = 1.0f;
  float linearAttenuation = 0.0f;
  float quadraticAttenuation = 0.0f;
  float spotExponent = 0.0f;
  float spotCutOff = 180.0f;  // degrees
  float range = 0.0f;
  uint32_t flags = kLightsChunks;
};

}  // namespace Brov
