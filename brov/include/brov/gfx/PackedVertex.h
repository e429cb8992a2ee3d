/*
 * Ties compile-time vertex structures to a run-time description of the same bytes. Code that knows
 * a record type fills or reads its members directly. Code that has only an identifier looks up the
 * layout and reaches an item at base + index * size + offset. The same description also yields the
 * vertex type for the display, so both routes depend on the structures, sizes and offset tables
 * agreeing. The static assertions after each record stop the build when a member is moved, resized
 * or padded.
 */
#pragma once
// The packed vertex records of the geometry-chunk layouts: plain structures whose letters name
// their components in storage order (P position, W1 to W4 float weights, Wb4 four weight bytes,
// I four bone-index bytes, C packed colour, N normal, T and TT texture coordinates, A a
// three-float attribute), without gaps. Each record has the identifier under which the display
// knows its layout and a table of the byte offset of every vertex item kind (-1 when absent).
#include <array>
#include <cstddef>
#include <cstdint>

#include "brov/base/Bitmap.h"
#include "brov/gfx/VertexElement.h"
#include "brov/gfx/VertexItemPtr.h"

namespace Brov {

// One entry of a record's item offset table: the item's byte offset (-1 when absent) and the
// item kind itself, as a check.
struct OffsetLookupCheck {
  // Signed because 0 is a real offset, the one where position sits in every record below, and so
  // cannot mean absent. Test for -1 before adding the value to a vertex address. In a PN record
  // the normal's entry holds 12 and the entries of texture coordinates hold -1.
  int32_t offset;
  // As the table is indexed by item kind, an entry in the wrong row shows up as a value here that
  // differs from its index. The offset alone would not reveal such a slip.
  int32_t check;
};

using VertexItemOffsetTable = std::array<OffsetLookupCheck, VIT_COUNT>;

// A packed layout as the display layer sees it.
struct PackedVertexLayout {
  // Equals the vertexTypeID constant of the record described, so a lookup with
  // PackedVertexPNT::vertexTypeID (18) leads to the PNT description.
  VertexTypeID id;
  // The same text as the end of the structure's name. It has to tell apart layouts that agree in
  // size and offsets, such as PWb4IN and PW1IN, because it also names the vertex type.
  const char* letters;  // "PNT"
  // The stride: vertex i starts at i * size. With no padding it is the plain sum of the items, for
  // PNT 12 + 12 + 8 = 32. It does not identify a layout, since PCTT and PW1ICT records also take
  // 32 bytes.
  uint32_t size;        // bytes a record
  // Points at a table kept elsewhere, such as a record's static vertexItemOffset, so that table
  // must outlive the description.
  const VertexItemOffsetTable* offsets;
};

// The 39 layouts in identifier order.
const PackedVertexLayout* GetPackedVertexLayouts(uint32_t& count);
// The layout of an identifier, or null.
const PackedVertexLayout* FindPackedVertexLayout(VertexTypeID id);

// The pattern of all the records: components in letter order, then two static members. Statics
// take no room in an object, so the record is just 12 + 12 = 24 bytes and an array of records can
// serve directly as vertex stream data.
struct PackedVertexPN {
  Vector3 position;
  Vector3 normal;
  // A compile-time constant, usable in templates and switch labels. The identifiers have gaps (the
  // next records are 3 and then 8), so one cannot serve as an index into the list of layouts; look
  // it up instead.
  static constexpr VertexTypeID vertexTypeID = 2;
  // Only declared here; one source file has to define it. A change to the members must be repeated
  // in that definition, because the assertions below check the structure and not the table.
  static const VertexItemOffsetTable vertexItemOffset;
};
// A size of 24 leaves no room for padding after two three-float vectors. A wider or more strictly
// aligned Vector3 would fail here before it could upset the stride.
static_assert(sizeof(PackedVertexPN) == 24);
static_assert(offsetof(PackedVertexPN, position) == 0);
static_assert(offsetof(PackedVertexPN, normal) == 12);

// The smallest record, 16 bytes. Colour stands where PN has its normal, at offset 12, so reading
// one layout as the other gives wrong values without any obvious failure.
struct PackedVertexPC {
  Vector3 position;
  // One 4-byte word for the whole colour, against 12 bytes for a normal. That is why each
  // colour-only layout is 8 bytes shorter than its normal-only counterpart.
  PackedColor color;
  static constexpr VertexTypeID vertexTypeID = 3;
  static const VertexItemOffsetTable vertexItemOffset;
};
static_assert(sizeof(PackedVertexPC) == 16);
static_assert(offsetof(PackedVertexPC, position) == 0);
static_assert(offsetof(PackedVertexPC, color) == 12);

// The skinned form of PN: weights and bone indices go between position and normal, which moves the
// normal from 12 to 20. Code written for PN therefore cannot read its normals here, though
// position stays at 0.
struct PackedVertexPWb4IN {
  Vector3 position;
  // Four separate bytes held in one word, not one number, so arithmetic on the whole word would
  // carry between weights. A little-endian processor stores the low byte first, which matters when
  // the word is built by shifting.
  uint32_t weights;
  // Also four bytes in a word, so a bone index in a record cannot exceed 255. The word keeps its 4
  // bytes in the layouts with fewer than four float weights too.
  uint32_t indices;
  Vector3 normal;
  static constexpr VertexTypeID vertexTypeID = 8;
  static const VertexItemOffsetTable vertexItemOffset;
};
static_assert(sizeof(PackedVertexPWb4IN) == 32);
static_assert(offsetof(PackedVertexPWb4IN, position) == 0);
static_assert(offsetof(PackedVertexPWb4IN, weights) == 12);
static_assert(offsetof(PackedVertexPWb4IN, indices) == 16);
static_assert(offsetof(PackedVertexPWb4IN, normal) == 20);

// PWb4IN with the 4-byte colour in the normal's place at offset 20, giving 24 bytes instead of 32.
struct PackedVertexPWb4IC {
  Vector3 position;
  uint32_t weights;
  uint32_t indices;
  PackedColor color;
  static constexpr VertexTypeID vertexTypeID = 9;
  static const VertexItemOffsetTable vertexItemOffset;
};
static_assert(sizeof(PackedVertexPWb4IC) == 24);
static_assert(offsetof(PackedVertexPWb4IC, position) == 0);
static_assert(offsetof(PackedVertexPWb4IC, weights) == 12);
static_assert(offsetof(PackedVertexPWb4IC, indices) == 16);
static_assert(offsetof(PackedVertexPWb4IC, color) == 20);

// Has the same size and member offsets as PWb4IN, yet the word at 12 is a float here and four
// bytes there. Only the identifier (10 against 8) or the letters tell them apart, so never choose
// between them by size.
struct PackedVertexPW1IN {
  Vector3 position;
  float weights;
  uint32_t indices;
  Vector3 normal;
  static constexpr VertexTypeID vertexTypeID = 10;
  static const VertexItemOffsetTable vertexItemOffset;
};
static_assert(sizeof(PackedVertexPW1IN) == 32);
static_assert(offsetof(PackedVertexPW1IN, position) == 0);
static_assert(offsetof(PackedVertexPW1IN, weights) == 12);
static_assert(offsetof(PackedVertexPW1IN, indices) == 16);
static_assert(offsetof(PackedVertexPW1IN, normal) == 20);

// The float-weight layouts follow one rule: with n weights the indices are at 12 + 4n and the next
// component at 16 + 4n. Here n is 2, so the indices are at 20 and the normal at 24.
struct PackedVertexPW2IN {
  Vector3 position;
  // Vector2 serves as storage for two weights, not as a texture coordinate.
  Vector2 weights;
  uint32_t indices;
  Vector3 normal;
  static constexpr VertexTypeID vertexTypeID = 11;
  static const VertexItemOffsetTable vertexItemOffset;
};
static_assert(sizeof(PackedVertexPW2IN) == 36);
static_assert(offsetof(PackedVertexPW2IN, position) == 0);
static_assert(offsetof(PackedVertexPW2IN, weights) == 12);
static_assert(offsetof(PackedVertexPW2IN, indices) == 20);
static_assert(offsetof(PackedVertexPW2IN, normal) == 24);

// With three weights the indices move to 24 and the normal to 28, and the record grows to 40
// bytes.
struct PackedVertexPW3IN {
  Vector3 position;
  // Three weights, not a spatial vector. Code that transforms or normalises the Vector3 members of
  // a vertex must leave this one alone.
  Vector3 weights;
  uint32_t indices;
  Vector3 normal;
  static constexpr VertexTypeID vertexTypeID = 12;
  static const VertexItemOffsetTable vertexItemOffset;
};
static_assert(sizeof(PackedVertexPW3IN) == 40);
static_assert(offsetof(PackedVertexPW3IN, position) == 0);
static_assert(offsetof(PackedVertexPW3IN, weights) == 12);
static_assert(offsetof(PackedVertexPW3IN, indices) == 24);
static_assert(offsetof(PackedVertexPW3IN, normal) == 28);

// The longest of the layouts that end in a lone normal: 12 + 16 + 4 + 12 = 44 bytes. PWb4IN also
// has room for four weights but needs only 32 bytes, at the price of one byte a weight.
struct PackedVertexPW4IN {
  Vector3 position;
  // Starts at offset 12 and must not demand 16-byte alignment, or the compiler would insert
  // padding and the assertions would fail. Vector instructions that need aligned addresses
  // therefore cannot load it in place.
  Float4 weights;
  uint32_t indices;
  Vector3 normal;
  static constexpr VertexTypeID vertexTypeID = 13;
  static const VertexItemOffsetTable vertexItemOffset;
};
static_assert(sizeof(PackedVertexPW4IN) == 44);
static_assert(offsetof(PackedVertexPW4IN, position) == 0);
static_assert(offsetof(PackedVertexPW4IN, weights) == 12);
static_assert(offsetof(PackedVertexPW4IN, indices) == 28);
static_assert(offsetof(PackedVertexPW4IN, normal) == 32);

// Same size and offsets as PWb4IC, with a float in place of the four weight bytes. The
// float-weight colour layouts have identifier 13 + n for n weights, so this one is 14.
struct PackedVertexPW1IC {
  Vector3 position;
  float weights;
  uint32_t indices;
  PackedColor color;
  static constexpr VertexTypeID vertexTypeID = 14;
  static const VertexItemOffsetTable vertexItemOffset;
};
static_assert(sizeof(PackedVertexPW1IC) == 24);
static_assert(offsetof(PackedVertexPW1IC, position) == 0);
static_assert(offsetof(PackedVertexPW1IC, weights) == 12);
static_assert(offsetof(PackedVertexPW1IC, indices) == 16);
static_assert(offsetof(PackedVertexPW1IC, color) == 20);

// By the 16 + 4n rule the colour is at 24 for two weights, and the record ends 4 bytes later at
// 28.
struct PackedVertexPW2IC {
  Vector3 position;
  Vector2 weights;
  uint32_t indices;
  PackedColor color;
  static constexpr VertexTypeID vertexTypeID = 15;
  static const VertexItemOffsetTable vertexItemOffset;
};
static_assert(sizeof(PackedVertexPW2IC) == 28);
static_assert(offsetof(PackedVertexPW2IC, position) == 0);
static_assert(offsetof(PackedVertexPW2IC, weights) == 12);
static_assert(offsetof(PackedVertexPW2IC, indices) == 20);
static_assert(offsetof(PackedVertexPW2IC, color) == 24);

// Its 32 bytes equal the size of PW1IN, but the indices are at 24 rather than 16, so equal strides
// do not mean interchangeable data.
struct PackedVertexPW3IC {
  Vector3 position;
  Vector3 weights;
  uint32_t indices;
  PackedColor color;
  static constexpr VertexTypeID vertexTypeID = 16;
  static const VertexItemOffsetTable vertexItemOffset;
};
static_assert(sizeof(PackedVertexPW3IC) == 32);
static_assert(offsetof(PackedVertexPW3IC, position) == 0);
static_assert(offsetof(PackedVertexPW3IC, weights) == 12);
static_assert(offsetof(PackedVertexPW3IC, indices) == 24);
static_assert(offsetof(PackedVertexPW3IC, color) == 28);

// Four weights put the colour at 32. Its 36 bytes are 12 more than PW1IC, exactly the three extra
// floats.
struct PackedVertexPW4IC {
  Vector3 position;
  Float4 weights;
  uint32_t indices;
  PackedColor color;
  static constexpr VertexTypeID vertexTypeID = 17;
  static const VertexItemOffsetTable vertexItemOffset;
};
static_assert(sizeof(PackedVertexPW4IC) == 36);
static_assert(offsetof(PackedVertexPW4IC, position) == 0);
static_assert(offsetof(PackedVertexPW4IC, weights) == 12);
static_assert(offsetof(PackedVertexPW4IC, indices) == 28);
static_assert(offsetof(PackedVertexPW4IC, color) == 32);

// PN with one coordinate pair appended. Texture coordinates come after normal and colour, so the
// offsets of the PN part are unchanged and only the stride grows, from 24 to 32.
struct PackedVertexPNT {
  Vector3 position;
  Vector3 normal;
  Vector2 texture0;
  static constexpr VertexTypeID vertexTypeID = 18;
  static const VertexItemOffsetTable vertexItemOffset;
};
static_assert(sizeof(PackedVertexPNT) == 32);
static_assert(offsetof(PackedVertexPNT, position) == 0);
static_assert(offsetof(PackedVertexPNT, normal) == 12);
static_assert(offsetof(PackedVertexPNT, texture0) == 24);

// PC with a coordinate pair appended. The pair is at 16 here and at 24 in PNT, so its offset has
// to come from the layout and not be assumed.
struct PackedVertexPCT {
  Vector3 position;
  PackedColor color;
  Vector2 texture0;
  static constexpr VertexTypeID vertexTypeID = 19;
  static const VertexItemOffsetTable vertexItemOffset;
};
static_assert(sizeof(PackedVertexPCT) == 24);
static_assert(offsetof(PackedVertexPCT, position) == 0);
static_assert(offsetof(PackedVertexPCT, color) == 12);
static_assert(offsetof(PackedVertexPCT, texture0) == 16);

// Carries both colour and normal, with the colour first. The normal is therefore at 16, not at 12
// as in PN and PNT, and the coordinates follow at 28.
struct PackedVertexPCNT {
  Vector3 position;
  PackedColor color;
  Vector3 normal;
  Vector2 texture0;
  static constexpr VertexTypeID vertexTypeID = 20;
  static const VertexItemOffsetTable vertexItemOffset;
};
static_assert(sizeof(PackedVertexPCNT) == 36);
static_assert(offsetof(PackedVertexPCNT, position) == 0);
static_assert(offsetof(PackedVertexPCNT, color) == 12);
static_assert(offsetof(PackedVertexPCNT, normal) == 16);
static_assert(offsetof(PackedVertexPCNT, texture0) == 28);

// PWb4IN with a coordinate pair at its end: everything up to offset 32 is the same, and the stride
// becomes 40.
struct PackedVertexPWb4INT {
  Vector3 position;
  uint32_t weights;
  uint32_t indices;
  Vector3 normal;
  Vector2 texture0;
  static constexpr VertexTypeID vertexTypeID = 22;
  static const VertexItemOffsetTable vertexItemOffset;
};
static_assert(sizeof(PackedVertexPWb4INT) == 40);
static_assert(offsetof(PackedVertexPWb4INT, position) == 0);
static_assert(offsetof(PackedVertexPWb4INT, weights) == 12);
static_assert(offsetof(PackedVertexPWb4INT, indices) == 16);
static_assert(offsetof(PackedVertexPWb4INT, normal) == 20);
static_assert(offsetof(PackedVertexPWb4INT, texture0) == 32);

// PWb4IC extended in the same way. Colour instead of normal brings the coordinates forward from 32
// to 24.
struct PackedVertexPWb4ICT {
  Vector3 position;
  uint32_t weights;
  uint32_t indices;
  PackedColor color;
  Vector2 texture0;
  static constexpr VertexTypeID vertexTypeID = 23;
  static const VertexItemOffsetTable vertexItemOffset;
};
static_assert(sizeof(PackedVertexPWb4ICT) == 32);
static_assert(offsetof(PackedVertexPWb4ICT, position) == 0);
static_assert(offsetof(PackedVertexPWb4ICT, weights) == 12);
static_assert(offsetof(PackedVertexPWb4ICT, indices) == 16);
static_assert(offsetof(PackedVertexPWb4ICT, color) == 20);
static_assert(offsetof(PackedVertexPWb4ICT, texture0) == 24);

// The only skinned record with both colour and normal; the layouts with float weights have one or
// the other. As in PCNT the colour comes first, at 20, which puts the normal at 24 and the
// coordinates at 36.
struct PackedVertexPWb4ICNT {
  Vector3 position;
  uint32_t weights;
  uint32_t indices;
  PackedColor color;
  Vector3 normal;
  Vector2 texture0;
  static constexpr VertexTypeID vertexTypeID = 24;
  static const VertexItemOffsetTable vertexItemOffset;
};
static_assert(sizeof(PackedVertexPWb4ICNT) == 44);
static_assert(offsetof(PackedVertexPWb4ICNT, position) == 0);
static_assert(offsetof(PackedVertexPWb4ICNT, weights) == 12);
static_assert(offsetof(PackedVertexPWb4ICNT, indices) == 16);
static_assert(offsetof(PackedVertexPWb4ICNT, color) == 20);
static_assert(offsetof(PackedVertexPWb4ICNT, normal) == 24);
static_assert(offsetof(PackedVertexPWb4ICNT, texture0) == 36);

// Shares size and offsets with PWb4INT. For n float weights the identifier in this group is 24 + n
// and the coordinates are at 28 + 4n, here 25 and 32.
struct PackedVertexPW1INT {
  Vector3 position;
  float weights;
  uint32_t indices;
  Vector3 normal;
  Vector2 texture0;
  static constexpr VertexTypeID vertexTypeID = 25;
  static const VertexItemOffsetTable vertexItemOffset;
};
static_assert(sizeof(PackedVertexPW1INT) == 40);
static_assert(offsetof(PackedVertexPW1INT, position) == 0);
static_assert(offsetof(PackedVertexPW1INT, weights) == 12);
static_assert(offsetof(PackedVertexPW1INT, indices) == 16);
static_assert(offsetof(PackedVertexPW1INT, normal) == 20);
static_assert(offsetof(PackedVertexPW1INT, texture0) == 32);

// The second weight moves everything from the indices on by 4 bytes against PW1INT, so the
// coordinates are at 36.
struct PackedVertexPW2INT {
  Vector3 position;
  Vector2 weights;
  uint32_t indices;
  Vector3 normal;
  Vector2 texture0;
  static constexpr VertexTypeID vertexTypeID = 26;
  static const VertexItemOffsetTable vertexItemOffset;
};
static_assert(sizeof(PackedVertexPW2INT) == 44);
static_assert(offsetof(PackedVertexPW2INT, position) == 0);
static_assert(offsetof(PackedVertexPW2INT, weights) == 12);
static_assert(offsetof(PackedVertexPW2INT, indices) == 20);
static_assert(offsetof(PackedVertexPW2INT, normal) == 24);
static_assert(offsetof(PackedVertexPW2INT, texture0) == 36);

// Three weights: coordinates at 28 + 12 = 40, ending the record at 48.
struct PackedVertexPW3INT {
  Vector3 position;
  Vector3 weights;
  uint32_t indices;
  Vector3 normal;
  Vector2 texture0;
  static constexpr VertexTypeID vertexTypeID = 27;
  static const VertexItemOffsetTable vertexItemOffset;
};
static_assert(sizeof(PackedVertexPW3INT) == 48);
static_assert(offsetof(PackedVertexPW3INT, position) == 0);
static_assert(offsetof(PackedVertexPW3INT, weights) == 12);
static_assert(offsetof(PackedVertexPW3INT, indices) == 24);
static_assert(offsetof(PackedVertexPW3INT, normal) == 28);
static_assert(offsetof(PackedVertexPW3INT, texture0) == 40);

// Four weights: coordinates at 28 + 16 = 44, ending the record at 52, against 40 for the same
// components with byte weights.
struct PackedVertexPW4INT {
  Vector3 position;
  Float4 weights;
  uint32_t indices;
  Vector3 normal;
  Vector2 texture0;
  static constexpr VertexTypeID vertexTypeID = 28;
  static const VertexItemOffsetTable vertexItemOffset;
};
static_assert(sizeof(PackedVertexPW4INT) == 52);
static_assert(offsetof(PackedVertexPW4INT, position) == 0);
static_assert(offsetof(PackedVertexPW4INT, weights) == 12);
static_assert(offsetof(PackedVertexPW4INT, indices) == 28);
static_assert(offsetof(PackedVertexPW4INT, normal) == 32);
static_assert(offsetof(PackedVertexPW4INT, texture0) == 44);

// Shares size and offsets with PWb4ICT. In this group the identifier is 28 + n and the coordinates
// are at 20 + 4n, here 29 and 24.
struct PackedVertexPW1ICT {
  Vector3 position;
  float weights;
  uint32_t indices;
  PackedColor color;
  Vector2 texture0;
  static constexpr VertexTypeID vertexTypeID = 29;
  static const VertexItemOffsetTable vertexItemOffset;
};
static_assert(sizeof(PackedVertexPW1ICT) == 32);
static_assert(offsetof(PackedVertexPW1ICT, position) == 0);
static_assert(offsetof(PackedVertexPW1ICT, weights) == 12);
static_assert(offsetof(PackedVertexPW1ICT, indices) == 16);
static_assert(offsetof(PackedVertexPW1ICT, color) == 20);
static_assert(offsetof(PackedVertexPW1ICT, texture0) == 24);

// With two weights the colour is at 24 and the coordinates at 28. The 36 bytes match PCNT in size
// but in nothing past the position.
struct PackedVertexPW2ICT {
  Vector3 position;
  Vector2 weights;
  uint32_t indices;
  PackedColor color;
  Vector2 texture0;
  static constexpr VertexTypeID vertexTypeID = 30;
  static const VertexItemOffsetTable vertexItemOffset;
};
static_assert(sizeof(PackedVertexPW2ICT) == 36);
static_assert(offsetof(PackedVertexPW2ICT, position) == 0);
static_assert(offsetof(PackedVertexPW2ICT, weights) == 12);
static_assert(offsetof(PackedVertexPW2ICT, indices) == 20);
static_assert(offsetof(PackedVertexPW2ICT, color) == 24);
static_assert(offsetof(PackedVertexPW2ICT, texture0) == 28);

// With three weights the colour is at 28 and the coordinates at 32, for 40 bytes.
struct PackedVertexPW3ICT {
  Vector3 position;
  Vector3 weights;
  uint32_t indices;
  PackedColor color;
  Vector2 texture0;
  static constexpr VertexTypeID vertexTypeID = 31;
  static const VertexItemOffsetTable vertexItemOffset;
};
static_assert(sizeof(PackedVertexPW3ICT) == 40);
static_assert(offsetof(PackedVertexPW3ICT, position) == 0);
static_assert(offsetof(PackedVertexPW3ICT, weights) == 12);
static_assert(offsetof(PackedVertexPW3ICT, indices) == 24);
static_assert(offsetof(PackedVertexPW3ICT, color) == 28);
static_assert(offsetof(PackedVertexPW3ICT, texture0) == 32);

// With four weights the colour is at 32 and the coordinates at 36, for 44 bytes.
struct PackedVertexPW4ICT {
  Vector3 position;
  Float4 weights;
  uint32_t indices;
  PackedColor color;
  Vector2 texture0;
  static constexpr VertexTypeID vertexTypeID = 32;
  static const VertexItemOffsetTable vertexItemOffset;
};
static_assert(sizeof(PackedVertexPW4ICT) == 44);
static_assert(offsetof(PackedVertexPW4ICT, position) == 0);
static_assert(offsetof(PackedVertexPW4ICT, weights) == 12);
static_assert(offsetof(PackedVertexPW4ICT, indices) == 28);
static_assert(offsetof(PackedVertexPW4ICT, color) == 32);
static_assert(offsetof(PackedVertexPW4ICT, texture0) == 36);

// PNT with a second coordinate set, which leaves the first 32 bytes as they were. The stride of 40
// still rules out treating an array of these as an array of PNT.
struct PackedVertexPNTT {
  Vector3 position;
  Vector3 normal;
  Vector2 texture0;
  // An independent coordinate pair with its own offset. Code that fills only texture0 leaves this
  // one as it was.
  Vector2 texture1;
  static constexpr VertexTypeID vertexTypeID = 34;
  static const VertexItemOffsetTable vertexItemOffset;
};
static_assert(sizeof(PackedVertexPNTT) == 40);
static_assert(offsetof(PackedVertexPNTT, position) == 0);
static_assert(offsetof(PackedVertexPNTT, normal) == 12);
static_assert(offsetof(PackedVertexPNTT, texture0) == 24);
static_assert(offsetof(PackedVertexPNTT, texture1) == 32);

// PCT with a second set at 24. The same 32 bytes as PNT, where offset 24 holds the first set
// instead.
struct PackedVertexPCTT {
  Vector3 position;
  PackedColor color;
  Vector2 texture0;
  Vector2 texture1;
  static constexpr VertexTypeID vertexTypeID = 35;
  static const VertexItemOffsetTable vertexItemOffset;
};
static_assert(sizeof(PackedVertexPCTT) == 32);
static_assert(offsetof(PackedVertexPCTT, position) == 0);
static_assert(offsetof(PackedVertexPCTT, color) == 12);
static_assert(offsetof(PackedVertexPCTT, texture0) == 16);
static_assert(offsetof(PackedVertexPCTT, texture1) == 24);

// The only record with the extra attribute. It replaces the second coordinate set of PNTT at
// offset 32 and is one float longer, which makes 44 bytes rather than 40.
struct PackedVertexPNTA {
  Vector3 position;
  Vector3 normal;
  Vector2 texture0;
  // A Vector3 by storage only; nothing in the record says that it is a direction or a position, so
  // do not transform it along with those without knowing its use.
  Vector3 attrib3;
  static constexpr VertexTypeID vertexTypeID = 39;
  static const VertexItemOffsetTable vertexItemOffset;
};
static_assert(sizeof(PackedVertexPNTA) == 44);
static_assert(offsetof(PackedVertexPNTA, position) == 0);
static_assert(offsetof(PackedVertexPNTA, normal) == 12);
static_assert(offsetof(PackedVertexPNTA, texture0) == 24);
static_assert(offsetof(PackedVertexPNTA, attrib3) == 32);

// PWb4INT plus a second set at 40. The skinned layouts with two sets repeat the order of
// identifiers 8 to 17, moved up by 37: PWb4IN is 8 and this one is 45.
struct PackedVertexPWb4INTT {
  Vector3 position;
  uint32_t weights;
  uint32_t indices;
  Vector3 normal;
  Vector2 texture0;
  Vector2 texture1;
  static constexpr VertexTypeID vertexTypeID = 45;
  static const VertexItemOffsetTable vertexItemOffset;
};
static_assert(sizeof(PackedVertexPWb4INTT) == 48);
static_assert(offsetof(PackedVertexPWb4INTT, position) == 0);
static_assert(offsetof(PackedVertexPWb4INTT, weights) == 12);
static_assert(offsetof(PackedVertexPWb4INTT, indices) == 16);
static_assert(offsetof(PackedVertexPWb4INTT, normal) == 20);
static_assert(offsetof(PackedVertexPWb4INTT, texture0) == 32);
static_assert(offsetof(PackedVertexPWb4INTT, texture1) == 40);

// Byte weights, colour and two sets in 40 bytes, with the sets at 24 and 32.
struct PackedVertexPWb4ICTT {
  Vector3 position;
  uint32_t weights;
  uint32_t indices;
  PackedColor color;
  Vector2 texture0;
  Vector2 texture1;
  static constexpr VertexTypeID vertexTypeID = 46;
  static const VertexItemOffsetTable vertexItemOffset;
};
static_assert(sizeof(PackedVertexPWb4ICTT) == 40);
static_assert(offsetof(PackedVertexPWb4ICTT, position) == 0);
static_assert(offsetof(PackedVertexPWb4ICTT, weights) == 12);
static_assert(offsetof(PackedVertexPWb4ICTT, indices) == 16);
static_assert(offsetof(PackedVertexPWb4ICTT, color) == 20);
static_assert(offsetof(PackedVertexPWb4ICTT, texture0) == 24);
static_assert(offsetof(PackedVertexPWb4ICTT, texture1) == 32);

// Matches PWb4INTT in size and offsets, so only the identifier separates float from byte weights.
// With n weights the two sets are at 28 + 4n and 36 + 4n, here 32 and 40.
struct PackedVertexPW1INTT {
  Vector3 position;
  float weights;
  uint32_t indices;
  Vector3 normal;
  Vector2 texture0;
  Vector2 texture1;
  static constexpr VertexTypeID vertexTypeID = 47;
  static const VertexItemOffsetTable vertexItemOffset;
};
static_assert(sizeof(PackedVertexPW1INTT) == 48);
static_assert(offsetof(PackedVertexPW1INTT, position) == 0);
static_assert(offsetof(PackedVertexPW1INTT, weights) == 12);
static_assert(offsetof(PackedVertexPW1INTT, indices) == 16);
static_assert(offsetof(PackedVertexPW1INTT, normal) == 20);
static_assert(offsetof(PackedVertexPW1INTT, texture0) == 32);
static_assert(offsetof(PackedVertexPW1INTT, texture1) == 40);

// For two weights the sets are at 36 and 44, and the record ends at 52, the same size as PW4INT.
struct PackedVertexPW2INTT {
  Vector3 position;
  Vector2 weights;
  uint32_t indices;
  Vector3 normal;
  Vector2 texture0;
  Vector2 texture1;
  static constexpr VertexTypeID vertexTypeID = 48;
  static const VertexItemOffsetTable vertexItemOffset;
};
static_assert(sizeof(PackedVertexPW2INTT) == 52);
static_assert(offsetof(PackedVertexPW2INTT, position) == 0);
static_assert(offsetof(PackedVertexPW2INTT, weights) == 12);
static_assert(offsetof(PackedVertexPW2INTT, indices) == 20);
static_assert(offsetof(PackedVertexPW2INTT, normal) == 24);
static_assert(offsetof(PackedVertexPW2INTT, texture0) == 36);
static_assert(offsetof(PackedVertexPW2INTT, texture1) == 44);

// For three weights the sets are at 40 and 48, and the record ends at 56.
struct PackedVertexPW3INTT {
  Vector3 position;
  Vector3 weights;
  uint32_t indices;
  Vector3 normal;
  Vector2 texture0;
  Vector2 texture1;
  static constexpr VertexTypeID vertexTypeID = 49;
  static const VertexItemOffsetTable vertexItemOffset;
};
static_assert(sizeof(PackedVertexPW3INTT) == 56);
static_assert(offsetof(PackedVertexPW3INTT, position) == 0);
static_assert(offsetof(PackedVertexPW3INTT, weights) == 12);
static_assert(offsetof(PackedVertexPW3INTT, indices) == 24);
static_assert(offsetof(PackedVertexPW3INTT, normal) == 28);
static_assert(offsetof(PackedVertexPW3INTT, texture0) == 40);
static_assert(offsetof(PackedVertexPW3INTT, texture1) == 48);

// The largest record, 12 + 16 + 4 + 12 + 8 + 8 = 60 bytes. A thousand such vertices take 60000
// bytes, against 48000 as PWb4INTT.
struct PackedVertexPW4INTT {
  Vector3 position;
  Float4 weights;
  uint32_t indices;
  Vector3 normal;
  Vector2 texture0;
  Vector2 texture1;
  static constexpr VertexTypeID vertexTypeID = 50;
  static const VertexItemOffsetTable vertexItemOffset;
};
static_assert(sizeof(PackedVertexPW4INTT) == 60);
static_assert(offsetof(PackedVertexPW4INTT, position) == 0);
static_assert(offsetof(PackedVertexPW4INTT, weights) == 12);
static_assert(offsetof(PackedVertexPW4INTT, indices) == 28);
static_assert(offsetof(PackedVertexPW4INTT, normal) == 32);
static_assert(offsetof(PackedVertexPW4INTT, texture0) == 44);
static_assert(offsetof(PackedVertexPW4INTT, texture1) == 52);

// Matches PWb4ICTT in size and offsets. With colour in place of the normal the sets are at 20 + 4n
// and 28 + 4n, here 24 and 32.
struct PackedVertexPW1ICTT {
  Vector3 position;
  float weights;
  uint32_t indices;
  PackedColor color;
  Vector2 texture0;
  Vector2 texture1;
  static constexpr VertexTypeID vertexTypeID = 51;
  static const VertexItemOffsetTable vertexItemOffset;
};
static_assert(sizeof(PackedVertexPW1ICTT) == 40);
static_assert(offsetof(PackedVertexPW1ICTT, position) == 0);
static_assert(offsetof(PackedVertexPW1ICTT, weights) == 12);
static_assert(offsetof(PackedVertexPW1ICTT, indices) == 16);
static_assert(offsetof(PackedVertexPW1ICTT, color) == 20);
static_assert(offsetof(PackedVertexPW1ICTT, texture0) == 24);
static_assert(offsetof(PackedVertexPW1ICTT, texture1) == 32);

// For two weights the sets are at 28 and 36, and the record ends at 44.
struct PackedVertexPW2ICTT {
  Vector3 position;
  Vector2 weights;
  uint32_t indices;
  PackedColor color;
  Vector2 texture0;
  Vector2 texture1;
  static constexpr VertexTypeID vertexTypeID = 52;
  static const VertexItemOffsetTable vertexItemOffset;
};
static_assert(sizeof(PackedVertexPW2ICTT) == 44);
static_assert(offsetof(PackedVertexPW2ICTT, position) == 0);
static_assert(offsetof(PackedVertexPW2ICTT, weights) == 12);
static_assert(offsetof(PackedVertexPW2ICTT, indices) == 20);
static_assert(offsetof(PackedVertexPW2ICTT, color) == 24);
static_assert(offsetof(PackedVertexPW2ICTT, texture0) == 28);
static_assert(offsetof(PackedVertexPW2ICTT, texture1) == 36);

// For three weights the sets are at 32 and 40, and the record ends at 48.
struct PackedVertexPW3ICTT {
  Vector3 position;
  Vector3 weights;
  uint32_t indices;
  PackedColor color;
  Vector2 texture0;
  Vector2 texture1;
  static constexpr VertexTypeID vertexTypeID = 53;
  static const VertexItemOffsetTable vertexItemOffset;
};
static_assert(sizeof(PackedVertexPW3ICTT) == 48);
static_assert(offsetof(PackedVertexPW3ICTT, position) == 0);
static_assert(offsetof(PackedVertexPW3ICTT, weights) == 12);
static_assert(offsetof(PackedVertexPW3ICTT, indices) == 24);
static_assert(offsetof(PackedVertexPW3ICTT, color) == 28);
static_assert(offsetof(PackedVertexPW3ICTT, texture0) == 32);
static_assert(offsetof(PackedVertexPW3ICTT, texture1) == 40);

// For four weights the sets are at 36 and 44. Its 52 bytes equal PW4INT, whose normal fills the 12
// bytes that colour and the first set take here.
struct PackedVertexPW4ICTT {
  Vector3 position;
  Float4 weights;
  uint32_t indices;
  PackedColor color;
  Vector2 texture0;
  Vector2 texture1;
  static constexpr VertexTypeID vertexTypeID = 54;
  static const VertexItemOffsetTable vertexItemOffset;
};
static_assert(sizeof(PackedVertexPW4ICTT) == 52);
static_assert(offsetof(PackedVertexPW4ICTT, position) == 0);
static_assert(offsetof(PackedVertexPW4ICTT, weights) == 12);
static_assert(offsetof(PackedVertexPW4ICTT, indices) == 28);
static_assert(offsetof(PackedVertexPW4ICTT, color) == 32);
static_assert(offsetof(PackedVertexPW4ICTT, texture0) == 36);
static_assert(offsetof(PackedVertexPW4ICTT, texture1) == 44);

}  // namespace Brov

namespace Brov {

// A declaration is enough because the function below only returns a pointer. Code that uses the
// returned type or gives back its reference needs the full class definition.
class VertexType;

// A new vertex type (the caller holds its reference) describing a packed layout: one stream
// of the record's items at their offsets, stride the record size, named by the layout's
// letters in the vertex type registry.
VertexType* MakePackedVertexType(const PackedVertexLayout& layout);

}  // namespace Brov
