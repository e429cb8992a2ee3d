#pragma once
// Brov::LightTarget: the part of a drawable mesh instance that keeps the lights shining on it
// and lights its geometry chunks with them. The scene adds and removes lights; every change
// raises the update-lighting flag (through the virtual SetUpdateLighting, so an override sees
// each change), which the instance reads to decide whether to light its chunks again, and
// clears once it has. The lights are not owned: a light leaving the scene must be removed from
// every target holding it. A light may be held more than once; the list keeps the order of
// addition.
#include <cstdint>

#include "brov/base/AutoReferenceArray.h"
#include "brov/base/FastDynamicArray.h"
#include "brov/base/ReferenceCount.h"

namespace Brov {

class Display;
class GeometryChunk;
class Light;
class Material;
class ViewPort;
struct Matrix4;

class LightTarget {
 public:
  static constexpr uint32_t kLightsPerChunk = 13;
  using LightList = FastDynamicArray<Light*, kLightsPerChunk>;

  LightTarget() = default;
  LightTarget(const LightTarget&) = delete;
  LightTarget& operator=(const LightTarget&) = delete;

  virtual bool GetUpdateLighting() const { return updateLighting_; }
  virtual void SetUpdateLighting(bool update) { updateLighting_ = update; }
  virtual void ClearLights();
  virtual void AddLight(Light* light);
  // Removes the first entry of the light; nothing changes when it is not held.
  virtual void RemoveLight(Light* light);
  virtual bool HasLight(Light* light);
  virtual bool ReservedQuery() { return false; }

  const LightList& GetLights() const { return lights_; }
  // Chunks the light list occupies.
  uint32_t GetLightChunkCount() const;

 protected:
  ~LightTarget();

  // Lights the first count chunks, chunk i with material i: each is reset to the display's
  // ambient colour, then each light that lights chunks adds its part.
  virtual void CalculateLighting(Display* display, ViewPort& viewport, const Matrix4& world, unsigned int count,
                                 AutoReferenceArray<AutoReference<GeometryChunk>>& chunks,
                                 AutoReferenceArray<AutoReference<Material>>& materials);

  // An instance starts with no lights and the flag raised.
  void InitInstance(LightTarget& instance) const;

 private:
  LightList lights_;
  bool updateLighting_ = true;
};

}  // namespace Brov
