#pragma once
// A position in the simulator's world: a pair of 720-metre tiles plus a float offset inside
// the tile, so that positions far from the origin keep centimetre precision.
#include <cstdint>

#include "brov/base/Vector3.h"

class TStream;

// The tile pair alone; arithmetic wraps at 16 bits.
struct WorldTile {
  int16_t x = 0;
  int16_t y = 0;

  WorldTile operator+(const WorldTile& o) const;
  WorldTile operator-(const WorldTile& o) const;
  bool operator==(const WorldTile& o) const { return x == o.x && y == o.y; }
  bool operator!=(const WorldTile& o) const { return !(*this == o); }
  // Both tiles as one word, x in the low half.
  uint32_t Word() const { return static_cast<uint16_t>(x) | (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16); }
};

class WorldCoordinate {
 public:
  static constexpr float kTileSize = 720.0f;

  WorldTile tile;
  float offsetX = 0.0f;
  float offsetY = 0.0f;
  float offsetZ = 0.0f;
  // True once the offsets lie inside their tile.
  bool normalised = false;

  WorldCoordinate() = default;
  WorldCoordinate(int16_t tileX, int16_t tileY, float x, float y, float z)
      : tile{tileX, tileY}, offsetX(x), offsetY(y), offsetZ(z) {}

  // Moves whole tiles out of the offsets. Offsets within 7.2 cm below a tile edge go to the
  // next tile with a small negative offset.
  void Normalise();
  WorldCoordinate& operator+=(const Brov::Vector3& v);
  void AddOffset(float x, float y, float z);

  // This position as seen from the origin's tile.
  Brov::Vector3 GetRelativeTo(const WorldCoordinate& origin) const;
  // The vector from other to this.
  Brov::Vector3 operator-(const WorldCoordinate& other) const;
  // Equal positions compare equal whatever tiles hold them.
  bool operator==(const WorldCoordinate& other) const;
  bool operator!=(const WorldCoordinate& other) const { return !(*this == other); }

  // This becomes a + t * (b - a), in a's tile.
  void Interpolate(const WorldCoordinate& a, const WorldCoordinate& b, float t);
  // Turns this position about centre by angle radians (about the vertical axis); the result
  // lies in the centre's tile.
  void RotateAround(const WorldCoordinate& centre, float angle);

  void SnapToGridFloor(float step);
  void SnapToGridCeil(float step);
  void SnapToGridRound(float step);
  // The grid cell of the offsets and the tile pair as one word (normalising first).
  void QuantizeFloor(float step, int32_t& cellX, int32_t& cellY, uint32_t& tileWord);
  // The same for the nearest grid point.
  void QuantizeRound(float step, int32_t& cellX, int32_t& cellY, uint32_t& tileWord) const;

  // 16 bytes: two 16-bit tiles, three floats. Writing normalises a copy first.
  void Write(TStream& stream) const;
  void Read(TStream& stream);
};
