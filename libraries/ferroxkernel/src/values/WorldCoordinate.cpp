/*
 * Represents a world position as a wrapping 16-bit tile pair plus a float offset, with height held
 * in the offset alone. Arithmetic lets offsets run past their tile, and Normalise later carries
 * the whole tiles over into the tile pair. Operations on two coordinates first express one of them
 * in the other's tile through GetRelativeTo. Quantizing and writing normalise first, so that the
 * tile and offset they give out belong together.
 */
#include "values/WorldCoordinate.h"

#include <cmath>

#include "files/TStream.h"
#include "log/KernelAssert.h"

namespace {

// Keeps the low 16 bits, so 32767 + 1 becomes -32768 and tile differences wrap the same way.
int16_t Wrap16(int32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value))); }

// The whole tiles in an offset, truncated toward zero after the small bias, one less for a
// negative offset. Offsets beyond any tile range are clamped rather than overflowing.
int32_t TilesIn(float offset) {
  // The bias matters at exact negative multiples: at -1 tile, -0.9999 truncates to 0, the
  // decrement gives -1, and the offset becomes 0. Without it the result would be -2 and an offset
  // of a full tile.
  const float tiles = offset * (1.0f / WorldCoordinate::kTileSize) + 0.0001f;
  int32_t n;
  // The negated comparison is also true for NaN, which must not reach the integer cast.
  if (!(tiles > -1.0e9f))
    n = -1000000000;
  else if (!(tiles < 1.0e9f))
    n = 1000000000;
  else
    n = static_cast<int32_t>(tiles);
  if (offset < 0.0f) --n;
  return n;
}

void NormaliseAxis(int16_t& tile, float& offset) {
  // A NaN offset yields no tile count, so tile and offset stay as they are.
  if (std::isnan(offset)) return;
  const int32_t n = TilesIn(offset);
  tile = Wrap16(tile + n);
  offset -= static_cast<float>(n) * WorldCoordinate::kTileSize;
}

}  // namespace

WorldTile WorldTile::operator+(const WorldTile& o) const { return WorldTile{Wrap16(x + o.x), Wrap16(y + o.y)}; }

WorldTile WorldTile::operator-(const WorldTile& o) const { return WorldTile{Wrap16(x - o.x), Wrap16(y - o.y)}; }

void WorldCoordinate::Normalise() {
  NormaliseAxis(tile.x, offsetX);
  NormaliseAxis(tile.y, offsetY);
  normalised = true;
}

WorldCoordinate& WorldCoordinate::operator+=(const Brov::Vector3& v) {
  AddOffset(v.x, v.y, v.z);
  return *this;
}

void WorldCoordinate::AddOffset(float x, float y, float z) {
  offsetX += x;
  offsetY += y;
  offsetZ += z;
  normalised = false;
}

Brov::Vector3 WorldCoordinate::GetRelativeTo(const WorldCoordinate& origin) const {
  // Subtracting tiles as integers first keeps large tile numbers out of the floats. The result is
  // measured from the corner of origin's tile, not from origin's own offset.
  const WorldTile d = tile - origin.tile;
  return Brov::Vector3(static_cast<float>(d.x) * kTileSize + offsetX, static_cast<float>(d.y) * kTileSize + offsetY,
                       offsetZ);
}

Brov::Vector3 WorldCoordinate::operator-(const WorldCoordinate& other) const {
  const Brov::Vector3 o = other.GetRelativeTo(*this);
  return Brov::Vector3(offsetX - o.x, offsetY - o.y, offsetZ - o.z);
}

// Compares positions, not fields: tile 1 with offset 0 equals tile 0 with offset kTileSize. The
// float comparison is exact.
bool WorldCoordinate::operator==(const WorldCoordinate& other) const {
  const Brov::Vector3 o = other.GetRelativeTo(*this);
  return o.x == offsetX && o.y == offsetY && o.z == offsetZ;
}

void WorldCoordinate::Interpolate(const WorldCoordinate& a, const WorldCoordinate& b, float t) {
  // Taken before any field is written, so b may be this same object. t is not clamped, and values
  // outside 0 to 1 extrapolate.
  const Brov::Vector3 bFromA = b.GetRelativeTo(a);
  tile = a.tile;
  offsetX = a.offsetX + t * (bFromA.x - a.offsetX);
  offsetY = a.offsetY + t * (bFromA.y - a.offsetY);
  offsetZ = a.offsetZ + t * (bFromA.z - a.offsetZ);
  normalised = false;
}

void WorldCoordinate::RotateAround(const WorldCoordinate& centre, float angle) {
  // The difference must be taken before the tile is overwritten below. The angle is in radians,
  // and height is not turned.
  const Brov::Vector3 v = *this - centre;
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  tile = centre.tile;
  offsetX = v.x * c - v.y * s + centre.offsetX;
  offsetY = v.x * s + v.y * c + centre.offsetY;
  offsetZ = v.z + centre.offsetZ;
  normalised = false;
}

void WorldCoordinate::SnapToGridFloor(float step) {
  const float inverse = 1.0f / step;
  offsetX = step * std::floor(offsetX * inverse);
  offsetY = step * std::floor(offsetY * inverse);
}

void WorldCoordinate::SnapToGridCeil(float step) {
  const float inverse = 1.0f / step;
  offsetX = step * std::ceil(offsetX * inverse);
  offsetY = step * std::ceil(offsetY * inverse);
}

void WorldCoordinate::SnapToGridRound(float step) {
  const float inverse = 1.0f / step;
  // Halves go upward: -2.5 steps becomes -2, where std::round would give -3.
  offsetX = step * std::floor(offsetX * inverse + 0.5f);
  offsetY = step * std::floor(offsetY * inverse + 0.5f);
  normalised = false;
}

void WorldCoordinate::QuantizeFloor(float step, int32_t& cellX, int32_t& cellY, uint32_t& tileWord) {
  FERROX_ASSERT(std::fabs(step) > 0.0001f, "WorldCoordinate::QuantizeFloor() error - step size is way too small.");
  // Normalises this object itself, so the cells and the tile word describe the same tile.
  if (!normalised) Normalise();
  // A normalised offset lies within one tile, so the cell fits easily unless the step is
  // unusable; such a step gives cell 0 rather than an undefined conversion.
  auto cell = [step](float offset) -> int32_t {
    const float c = std::floor(offset / step);
    return (c > -2.0e9f && c < 2.0e9f) ? static_cast<int32_t>(c) : 0;
  };
  cellX = cell(offsetX);
  cellY = cell(offsetY);
  tileWord = tile.Word();
}

void WorldCoordinate::QuantizeRound(float step, int32_t& cellX, int32_t& cellY, uint32_t& tileWord) const {
  FERROX_ASSERT(std::fabs(step) > 0.0001f, "WorldCoordinate::QuantizeFloor() error - step size is way too small.");
  WorldCoordinate moved = *this;
  // Half a step turns the floor into rounding: with step 10, offset 14 becomes 19 and cell 1,
  // while 15 becomes 20 and cell 2. Normalising then carries a sum that crosses the tile edge into
  // the next tile.
  moved.AddOffset(step * 0.5f, step * 0.5f, 0.0f);
  moved.Normalise();
  moved.QuantizeFloor(step, cellX, cellY, tileWord);
}

void WorldCoordinate::Write(TStream& stream) const {
  WorldCoordinate c = *this;
  if (!c.normalised) c.Normalise();
  stream.WriteShort2(c.tile.x, c.tile.y);
  const float offsets[3] = {c.offsetX, c.offsetY, c.offsetZ};
  stream.Write(offsets, 12);
}

void WorldCoordinate::Read(TStream& stream) {
  stream.ReadShort2(tile.x, tile.y);
  stream.ReadFloat(offsetX);
  stream.ReadFloat(offsetY);
  stream.ReadFloat(offsetZ);
  // The stream holds no flag, so the offsets read are treated as possibly out of range.
  normalised = false;
}
