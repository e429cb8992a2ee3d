// Building the geometry of a scene description: triangles into vertices, influences onto
// them, merging equal vertices, one chunk per material, local bone frames and keys.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "brov/base/ConfigData.h"
#include "brov/base/Matrix3.h"
#include "brov/model/GeometryConfigData.h"

namespace Brov {

namespace {

// Room for needed items in a list that every geometry node extends: at least double the room
// it has, so that a description of many nodes moves its lists a few times, not once per node.
template <typename List>
void ReserveFor(List& list, size_t needed) {
  // A bare reserve(needed) may give exactly that much, so each node would move the list again.
  // With room for 1000 and 1010 needed this asks for 2000; with 5000 needed it asks for 5000.
  if (needed > list.capacity()) list.reserve(std::max(needed, list.capacity() * 2));
}

const ConfigData& BuildChild(const ConfigData& node, const char* name) { return node.Find(PString(name)); }

// Goes by identity, not content: an item that is present but empty is not missing. The lookup
// result must therefore stay a reference, since a copy would have another address.
bool BuildMissing(const ConfigData& node) { return &node == &ConfigData::unknownItem; }

constexpr float kEpsilon = 1.1920929e-07f;

// Orders floats by value; NaN after every number and equal to itself, so sorting stays sound
// whatever the description holds.
int CompareFloat(float a, float b) {
  if (a < b) return -1;
  if (a > b) return 1;
  // Reached when neither float is smaller, so they are equal or at least one is NaN. Two NaNs give
  // 0, and a single one sorts behind, which keeps the strict weak ordering that std::sort demands.
  const bool an = std::isnan(a), bn = std::isnan(b);
  return an == bn ? 0 : (an ? 1 : -1);
}

// Takes its argument by value because Invert works in place and the bone's own orientation must
// stay as it is.
Quaternion Inverse(Quaternion q) {
  q.Invert();
  return q;
}

// Equals the inverse only for a quaternion of unit length; use Inverse where that is not given.
Quaternion Conjugate(const Quaternion& q) { return Quaternion(-q.x, -q.y, -q.z, q.w); }

Quaternion Product(const Quaternion& a, const Quaternion& b) {
  Quaternion r;
  a.Multiply(b, r);
  return r;
}

Vector3 Rotated(const Quaternion& q, const Vector3& v) {
  Vector3 r;
  q.Rotate(r, v);
  return r;
}

// The node's placement of points and normals in the scene.
struct NodeTransform {
  bool active = false;
  Matrix3 rotation{};
  Matrix3 placement{};  // rotation with row r scaled by scale component r
  Vector3 position{0, 0, 0};

  NodeTransform(const Vector3& pos, const Vector3& scale, const Quaternion& q) : position(pos) {
    // Without a noticeable turn or scale the matrices stay unused and Point only adds the
    // position, so coordinates of such nodes pick up no rounding from a matrix product.
    active = std::fabs(q.x) > kEpsilon || std::fabs(q.y) > kEpsilon || std::fabs(q.z) > kEpsilon ||
             std::fabs(q.w - 1.0f) > kEpsilon || std::fabs(scale.x - 1.0f) > kEpsilon ||
             std::fabs(scale.y - 1.0f) > kEpsilon || std::fabs(scale.z - 1.0f) > kEpsilon;
    if (!active) return;
    q.ToMatrix3(rotation);
    placement = rotation;
    const float s[3] = {scale.x, scale.y, scale.z};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) placement.m[r * 3 + c] *= s[r];
  }
  Vector3 Point(const Vector3& p) const { return active ? p * placement + position : p + position; }
  // Normals take the rotation without scale or position, so a scaled node does not change their
  // length.
  Vector3 Normal(const Vector3& n) const { return active ? n * rotation : n; }
};

// The caller must have checked that i is below count / 3.
Vector3 Triple(const GeometryConfigData::Numbers& n, uint32_t i) {
  return Vector3(n.F(3 * i), n.F(3 * i + 1), n.F(3 * i + 2));
}

}  // namespace

// Reads one node into the shared node_, checks its array sizes, then builds triangles and
// influences from it. A bad mesh only turns the result false; the reading still goes on below this
// node. A node with a negative id or without a mesh builds nothing and is no failure.
bool GeometryConfigData::ReadGeometry(const ConfigData& node) {
  GeometryNode& g = node_;
  g = GeometryNode();
  BuildChild(node, "Name") >> g.name;
  BuildChild(node, "Id") >> g.id;
  const ConfigData& mesh = BuildChild(node, "Mesh");
  bool ok = true;
  if (g.id >= 0 && !BuildMissing(mesh)) {
    const Numbers pos = Numbers::Of(BuildChild(node, "Position"));
    if (pos.count >= 3) g.position = Triple(pos, 0);
    const Numbers scale = Numbers::Of(BuildChild(node, "Scale"));
    if (scale.count >= 3) g.scale = Triple(scale, 0);
    const Numbers orientation = Numbers::Of(BuildChild(node, "Orientation"));
    if (orientation.count >= 4)
      g.orientation = Quaternion(orientation.F(0), orientation.F(1), orientation.F(2), orientation.F(3));
    // The unit conversion travels in the node's placement instead of touching every point. With
    // factor 0.01, scale 1 and position 200, a point at 50 becomes 50 * 0.01 + 2 = 2.5 on an
    // unrotated axis.
    g.position *= unitFactor_;
    g.scale *= unitFactor_;
    PString winding;
    BuildChild(mesh, "Winding") >> winding;
    g.clockwise = winding.Text() && winding.CompareIgnoreCase("CW") == 0;

    const ConfigData& soup = BuildChild(mesh, "Soup");
    const ConfigData& vertices = BuildChild(soup, "Vertices");
    const ConfigData& faces = BuildChild(soup, "Faces");
    if (BuildMissing(soup) || BuildMissing(vertices) || BuildMissing(faces)) {
      ok = false;
    } else {
      BuildChild(faces, "NumFaces") >> g.triangles;
      // Multiplied in 64 bits: in 32 bits a claimed 1431655766 triangles would wrap to 2 corners
      // and could match a tiny index array.
      const uint64_t t = g.triangles, corners = 3 * t;
      if (t == 0) ok = false;
      g.positions = Numbers::Of(BuildChild(vertices, "Position"));
      if (g.positions.count < 3) ok = false;
      g.normals = Numbers::Of(BuildChild(vertices, "Normal"));
      g.diffuse = Numbers::Of(BuildChild(vertices, "Diffuse"));
      g.diffuseAlpha = Numbers::Of(BuildChild(vertices, "DiffuseAlpha"));
      g.secondary = Numbers::Of(BuildChild(vertices, "Secondary"));
      g.secondaryAlpha = Numbers::Of(BuildChild(vertices, "SecondaryAlpha"));
      const PString textureKey("Texture");
      // Filled texture sets must come first and without gaps, since set numbers are positions in
      // vertexTexture. Empty sets at the end are accepted, a filled one after an empty one is an
      // error, and so are filled sets of different sizes.
      bool sawEmpty = false;
      for (int i = 0; i < int(kMaxTextureSets); ++i) {
        const ConfigData& set = vertices.Find(textureKey, i);
        if (BuildMissing(set)) break;
        const Numbers numbers = Numbers::Of(set);
        if (numbers.count == 0) {
          sawEmpty = true;
        } else if (sawEmpty || (g.vertexSets > 0 && numbers.count != g.vertexTexture[0].count)) {
          ok = false;
        } else {
          g.vertexTexture[g.vertexSets++] = numbers;
        }
      }
      // One index per corner, so the array must hold exactly three per triangle. This check also
      // backs the triangle count before memory is sized by it.
      g.faceIndices = Numbers::Of(BuildChild(faces, "Position"));
      if (g.faceIndices.count != corners) ok = false;
      g.faceMaterials = Numbers::Of(BuildChild(faces, "Material"));
      if (g.faceMaterials.count != 0 && g.faceMaterials.count != t) ok = false;
      g.faceNormalIndices = Numbers::Of(BuildChild(faces, "Normal"));
      g.faceDiffuse = Numbers::Of(BuildChild(faces, "Diffuse"));
      g.faceSecondary = Numbers::Of(BuildChild(faces, "Secondary"));
      for (const Numbers* n : {&g.faceNormalIndices, &g.faceDiffuse, &g.faceSecondary})
        if (n->count != 0 && n->count != corners) ok = false;
      g.faceNormals = Numbers::Of(BuildChild(faces, "FaceNormal"));
      if (g.faceNormals.count != 0 && g.faceNormals.count != corners) ok = false;
      // Stops at vertexSets, so every face set kept here has the vertex set of the same number to
      // index into.
      for (int i = 0; i < int(g.vertexSets); ++i) {
        const Numbers numbers = Numbers::Of(faces.Find(textureKey, i));
        if (numbers.count == 0) break;
        if (numbers.count != corners)
          ok = false;
        else
          g.faceTexture[g.faceSets++] = numbers;
      }
    }
    if (ok) {
      // Both counts are backed by arrays of the tree checked above.
      g.firstOfPosition.assign(g.positions.count / 3, -1);
      // Indexed by a vertex's distance from the node's first vertex; a triangle makes at most
      // three vertices, so this size is enough.
      g.nextOfPosition.assign(size_t(g.triangles) * 3, -1);
      ok = BuildGeometry();
      // Must follow BuildGeometry, whose position chains it walks. Its result is not used: an
      // influence that cannot be read leaves the mesh valid.
      if (ok) ReadInfluences(mesh);
      // Assigning a new vector gives the memory back, where clear() would keep it. The chains hold
      // numbers relative to this node and mean nothing for the next one.
      g.firstOfPosition = std::vector<int32_t>();
      g.nextOfPosition = std::vector<int32_t>();
    }
  }
  // Called before the results are joined, so that a failed mesh here does not short-circuit the
  // reading of what lies below.
  const bool children = ReadGeometryNodes(node);
  return ok && children;
}

// Appends three new vertices for every triangle, even where corners are identical; MergeVertices
// later joins them. On a bad index, fail cuts the vertex, coordinate and face lists back to their
// lengths at entry, so no half-built node remains in them.
bool GeometryConfigData::BuildGeometry() {
  GeometryNode& g = node_;
  const uint32_t v0 = static_cast<uint32_t>(vertices_.size());
  const size_t t0 = faces_.size();
  g.firstVertex = v0;
  const uint32_t positions = g.positions.count / 3, triangles = g.triangles;
  const uint32_t normals = g.normals.count / 3, diffuse = g.diffuse.count / 3, secondary = g.secondary.count / 3;
  const uint32_t alphas = g.diffuseAlpha.count, secondaryAlphas = g.secondaryAlpha.count;
  ReserveFor(vertices_, v0 + size_t(triangles) * 3);
  ReserveFor(faces_, t0 + triangles);

  const uint32_t fn = g.faceSets;
  if (fn > textureSets_) {
    // Every coordinate list holds two floats per vertex of the whole model. If this node brings a
    // second set after 100 vertices, that set first gets 200 fillers, so that 2 * v finds the
    // right pair for later vertices.
    for (uint32_t s = textureSets_; s < fn; ++s) coordinates_[s].assign(size_t(v0) * 2, kNoCoordinate);
    textureSets_ = fn;
  }
  // Can exceed fn when an earlier node had more sets; the surplus sets are filled with
  // kNoCoordinate below.
  const uint32_t sets = textureSets_;
  for (uint32_t s = 0; s < sets; ++s) ReserveFor(coordinates_[s], (v0 + size_t(triangles) * 3) * 2);

  // The last material slot collects triangles without a usable material. This needs materials_ to
  // hold at least one entry.
  const uint32_t n = static_cast<uint32_t>(materials_.size() - 1);
  // Chunk and setCount carry over from triangle to triangle and change only when the material id
  // does, which saves a lookup for runs of one material.
  uint32_t chunk = n, setCount = 0;
  int32_t lastId = -1;
  const NodeTransform transform(g.position, g.scale, g.orientation);
  const bool hasFaceNormals = g.faceNormals.count != 0;
  auto fail = [&] {
    vertices_.resize(v0);
    for (uint32_t s = 0; s < sets; ++s) coordinates_[s].resize(size_t(v0) * 2);
    faces_.resize(t0);
    return false;
  };

  for (uint32_t t = 0; t < triangles; ++t) {
    if (g.faceMaterials.count != 0) {
      const int32_t id = g.faceMaterials.I(t);
      if (id < 0) {
        chunk = n;
        setCount = 0;
      } else if (id != lastId) {
        const uint32_t m = FindMaterial(id);
        if (m >= n) {
          chunk = n;
          setCount = 0;
        } else {
          chunk = m;
          setCount = fn;
          Chunk& record = chunkRecords_[m];
          // A material used by several nodes can promise only the sets that all of them supply.
          // Negative means not set yet: a node with 2 sets makes it 2, a later one with 1 lowers
          // it to 1.
          record.textureSets = record.textureSets < 0 ? int32_t(fn) : std::min(record.textureSets, int32_t(fn));
        }
      }
      lastId = id;
    }
    int32_t p[3];
    for (int c = 0; c < 3; ++c) {
      p[c] = g.faceIndices.I(3 * t + c);
      if (p[c] < 0 || uint32_t(p[c]) >= positions) return fail();
    }
    // Compares position indices, not coordinates. Dropped triangles add no vertices, so from here
    // on vertex numbers must come from the list's size and not from 3 * t. The index range was
    // checked first, so a bad index fails even in a triangle that would be dropped.
    if (dropDegenerate_ && (p[0] == p[1] || p[1] == p[2] || p[0] == p[2])) continue;
    Chunk& record = chunkRecords_[chunk];
    // The flags of a chunk record are only ever cleared here, never set: one triangle lacking an
    // attribute withdraws it for the whole material.
    if (!hasFaceNormals) record.hasFaceNormals = false;

    const uint32_t base = static_cast<uint32_t>(vertices_.size());
    Face face;
    face.chunk = chunk;
    face.normal = hasFaceNormals ? transform.Normal(Triple(g.faceNormals, t)) : Vector3(0, 0, 0);
    Vertex corner[3];
    for (int c = 0; c < 3; ++c) {
      corner[c].chunk = chunk;
      corner[c].position = transform.Point(Triple(g.positions, uint32_t(p[c])));
    }

    int32_t ni[3] = {-1, -1, -1};
    if (g.faceNormalIndices.count != 0)
      for (int c = 0; c < 3; ++c) {
        ni[c] = g.faceNormalIndices.I(3 * t + c);
        // An index of -1 means no normal for this corner. The count is widened to a signed type
        // because against an unsigned one -1 would turn into a huge number and be refused.
        if (ni[c] < -1 || ni[c] >= int64_t(normals)) return fail();
      }
    // A corner without its own normal borrows the face normal, so vertex normals are lost only if
    // neither is there.
    if (!hasFaceNormals && (ni[0] < 0 || ni[1] < 0 || ni[2] < 0)) record.hasVertexNormals = false;
    for (int c = 0; c < 3; ++c)
      corner[c].normal = ni[c] >= 0 ? transform.Normal(Triple(g.normals, uint32_t(ni[c]))) : face.normal;

    // Diffuse and secondary colours with their alphas.
    struct Colours {
      const Numbers& indices;
      const Numbers& colours;
      uint32_t colourCount;
      const Numbers& alphas;
      uint32_t alphaCount;
      float fallback;
      // References into the chunk record, so clearing them in the loop below changes the
      // material's flags directly.
      bool& hasColour;
      bool& hasAlpha;
      // Pointers to members let one loop fill both colour kinds of a vertex.
      float Vertex::*alpha;
      float (Vertex::*rgb)[3];
    };
    const Colours kinds[2] = {
        {g.faceDiffuse, g.diffuse, diffuse, g.diffuseAlpha, alphas, 1.0f, record.hasDiffuse, record.hasDiffuseAlpha,
         &Vertex::diffuseAlpha, &Vertex::diffuse},
        {g.faceSecondary, g.secondary, secondary, g.secondaryAlpha, secondaryAlphas, 0.0f, record.hasSecondary,
         record.hasSecondaryAlpha, &Vertex::secondaryAlpha, &Vertex::secondary}};
    for (const Colours& k : kinds) {
      for (int c = 0; c < 3; ++c) {
        float* rgb = corner[c].*k.rgb;
        // Defaults go in first, so every path below that supplies no colour leaves defined values:
        // 1 for diffuse, 0 for secondary, and alpha 1 for both.
        rgb[0] = rgb[1] = rgb[2] = k.fallback;
        corner[c].*k.alpha = 1.0f;
      }
      if (k.indices.count == 0) {
        k.hasColour = false;
        k.hasAlpha = false;
        continue;
      }
      int32_t ci[3];
      for (int c = 0; c < 3; ++c) {
        ci[c] = k.indices.I(3 * t + c);
        if (ci[c] < -1 || ci[c] >= int64_t(k.colourCount)) return fail();
      }
      // Colour is taken for whole triangles only. With indices 4, -1, 7 all three corners keep the
      // default, not just the middle one, and the material loses its colour flag.
      const bool all = ci[0] >= 0 && ci[1] >= 0 && ci[2] >= 0;
      if (all) {
        for (int c = 0; c < 3; ++c) {
          float* rgb = corner[c].*k.rgb;
          for (int e = 0; e < 3; ++e) rgb[e] = k.colours.F(3 * uint32_t(ci[c]) + e);
        }
      } else {
        k.hasColour = false;
      }
      // Alphas are addressed by the colour indices but may be a shorter array, hence the second
      // range check. An index of -1 passes it and is caught by all.
      if (k.alphaCount != 0) {
        for (int c = 0; c < 3; ++c)
          if (ci[c] >= int64_t(k.alphaCount)) return fail();
        if (all) {
          for (int c = 0; c < 3; ++c) corner[c].*k.alpha = k.alphas.F(uint32_t(ci[c]));
        } else {
          k.hasAlpha = false;
        }
      }
    }

    float uv[kMaxTextureSets][3][2];
    for (uint32_t s = 0; s < sets; ++s)
      for (int c = 0; c < 3; ++c) {
        if (s < setCount) {
          const int32_t ti = g.faceTexture[s].I(3 * t + c);
          if (ti < 0 || uint32_t(ti) >= g.vertexTexture[s].count / 2) return fail();
          uv[s][c][0] = g.vertexTexture[s].F(2 * uint32_t(ti));
          uv[s][c][1] = g.vertexTexture[s].F(2 * uint32_t(ti) + 1);
        } else {
          // The filler is written even for unused sets, since each coordinate list must grow by
          // one pair per vertex.
          uv[s][c][0] = uv[s][c][1] = kNoCoordinate;
        }
      }

    for (int c = 0; c < 3; ++c) {
      const uint32_t v = base + c;
      vertices_.push_back(corner[c]);
      for (uint32_t s = 0; s < sets; ++s) {
        coordinates_[s].push_back(uv[s][c][0]);
        coordinates_[s].push_back(uv[s][c][1]);
      }
      // Chains of the vertices made from one position, for the influences.
      g.nextOfPosition[v - v0] = g.firstOfPosition[uint32_t(p[c])];
      g.firstOfPosition[uint32_t(p[c])] = int32_t(v - v0);
      face.vertex[c] = v;
    }
    faces_.push_back(face);
  }
  return true;
}

// Finds the bone's list for a material or inserts an empty one at its sorted place, which keeps
// the binary search valid. With lists for 1 and 4, asking for 3 inserts between them.
GeometryConfigData::BoneChunk& GeometryConfigData::ListOf(Bone& bone, uint32_t material) {
  auto at = std::lower_bound(bone.lists.begin(), bone.lists.end(), material,
                             [](const BoneChunk& l, uint32_t m) { return l.material < m; });
  if (at == bone.lists.end() || at->material != material) {
    BoneChunk list;
    list.material = material;
    at = bone.lists.insert(at, std::move(list));
  }
  return *at;
}

// Spreads each bone's weights from positions to all vertices made from them. Every influence is
// taken whole or not at all: committed marks the length of each list after the last good one, and
// a failure cuts back to it. Unusable influences are passed over, so the result is true in every
// case.
bool GeometryConfigData::ReadInfluences(const ConfigData& mesh) {
  const GeometryNode& g = node_;
  const uint32_t positions = g.positions.count / 3;
  const ConfigData& list = BuildChild(mesh, "Influences");
  const PString key("Influence");
  std::vector<const ConfigData*> influences;
  list.FindAll(key, influences);
  for (const ConfigData* influenceNode : influences) {
    const ConfigData& influence = *influenceNode;
    int32_t boneRef = -1;
    BuildChild(influence, "BoneRef") >> boneRef;
    const int32_t b = FindBone(boneRef);
    if (b < 0) continue;
    const ConfigData& vertices = BuildChild(influence, "Vertices");
    const Numbers index = Numbers::Of(BuildChild(vertices, "Index"));
    if (BuildMissing(vertices) || index.count == 0) continue;
    const uint32_t k = index.count;
    bool ok = true;
    const ConfigData& offsetNode = BuildChild(vertices, "Position");
    const Numbers offsets = Numbers::Of(offsetNode);
    if (BuildMissing(offsetNode) || offsets.count / 3 != k) ok = false;
    const ConfigData& weightNode = BuildChild(vertices, "Weight");
    const Numbers weights = Numbers::Of(weightNode);
    if (BuildMissing(weightNode))
      ok = false;
    else if (weights.count != k)
      continue;
    Bone& bone = bones_[size_t(b)];
    uint64_t added = 0;
    for (uint32_t e = 0; ok && e < k; ++e) {
      const int32_t p = index.I(e);
      if (p < 0 || uint32_t(p) >= positions) {
        ok = false;
        break;
      }
      const float weight = weights.F(e);
      // Written as a negation so that NaN is dropped together with zero and negative weights.
      if (!(weight > 0)) continue;
      const Vector3 offset = Triple(offsets, e) * unitFactor_;
      for (int32_t c = g.firstOfPosition[uint32_t(p)]; c >= 0; c = g.nextOfPosition[uint32_t(c)]) {
        // Counted before the entry is added, across all bones and nodes, so the total cannot pass
        // the limit. The break leaves only the chain; ok then ends the outer loop.
        if (influenceEntries_ + ++added > kMaxInfluenceEntries) {
          ok = false;
          break;
        }
        const uint32_t v = g.firstVertex + uint32_t(c);
        // One position can have vertices in several materials, so the list is looked up for every
        // vertex.
        ListOf(bone, vertices_[v].chunk).influences.push_back(Influence{v, weight, offset});
      }
    }
    for (BoneChunk& l : bone.lists) {
      // Goes over all lists of the bone, because one influence may have added to several.
      if (ok)
        l.committed = static_cast<uint32_t>(l.influences.size());
      else
        l.influences.resize(l.committed);
    }
    if (ok) influenceEntries_ += added;
  }
  return true;
}

int GeometryConfigData::CompareVertices(uint32_t a, uint32_t b) const {
  const Vertex& x = vertices_[a];
  const Vertex& y = vertices_[b];
  // The chunk is compared first so that sorting puts each material's vertices in one unbroken run,
  // which BuildChunks relies on.
  if (x.chunk != y.chunk) return x.chunk < y.chunk ? -1 : 1;
  const float xs[14] = {x.position.x, x.position.y, x.position.z, x.normal.x, x.normal.y, x.normal.z, x.diffuse[0],
                        x.diffuse[1], x.diffuse[2], x.diffuseAlpha, x.secondary[0], x.secondary[1], x.secondary[2],
                        x.secondaryAlpha};
  const float ys[14] = {y.position.x, y.position.y, y.position.z, y.normal.x, y.normal.y, y.normal.z, y.diffuse[0],
                        y.diffuse[1], y.diffuse[2], y.diffuseAlpha, y.secondary[0], y.secondary[1], y.secondary[2],
                        y.secondaryAlpha};
  for (int i = 0; i < 14; ++i)
    if (const int c = CompareFloat(xs[i], ys[i])) return c;
  for (uint32_t s = 0; s < textureSets_; ++s)
    for (int e = 0; e < 2; ++e)
      if (const int c = CompareFloat(coordinates_[s][2 * size_t(a) + e], coordinates_[s][2 * size_t(b) + e])) return c;
  return 0;
}

// Must agree with CompareVertices: whatever is equal here has to compare as 0 there, or equal
// vertices would not end up side by side. The reverse does not hold for NaN, which is unequal to
// itself, so a vertex containing one is never merged.
bool GeometryConfigData::VerticesEqual(uint32_t a, uint32_t b) const {
  const Vertex& x = vertices_[a];
  const Vertex& y = vertices_[b];
  if (x.chunk != y.chunk) return false;
  const bool same = x.position.x == y.position.x && x.position.y == y.position.y && x.position.z == y.position.z &&
                    x.normal.x == y.normal.x && x.normal.y == y.normal.y && x.normal.z == y.normal.z &&
                    x.diffuse[0] == y.diffuse[0] && x.diffuse[1] == y.diffuse[1] && x.diffuse[2] == y.diffuse[2] &&
                    x.diffuseAlpha == y.diffuseAlpha && x.secondary[0] == y.secondary[0] &&
                    x.secondary[1] == y.secondary[1] && x.secondary[2] == y.secondary[2] &&
                    x.secondaryAlpha == y.secondaryAlpha;
  if (!same) return false;
  for (uint32_t s = 0; s < textureSets_; ++s)
    for (int e = 0; e < 2; ++e)
      if (coordinates_[s][2 * size_t(a) + e] != coordinates_[s][2 * size_t(b) + e]) return false;
  return true;
}

bool GeometryConfigData::SortVertices() {
  // Only the index list is sorted. The vertices stay in place, so the numbers held by faces and
  // influences remain valid.
  std::sort(order_.begin(), order_.end(), [this](uint32_t a, uint32_t b) { return CompareVertices(a, b) < 0; });
  return true;
}

// Needs order_ sorted, as only neighbours are compared. If order_ is 7, 2, 5, 9 with 7 equal to 2
// and 5 equal to 9, it becomes 7, 5, while remap_ sends 7 and 2 to 0, and 5 and 9 to 1.
bool GeometryConfigData::MergeVertices() {
  const size_t count = order_.size();
  size_t kept = 0;
  for (size_t i = 0; i < count;) {
    const uint32_t first = order_[i];
    const uint32_t final = static_cast<uint32_t>(kept);
    // Writing in place is fine because kept never runs ahead of i.
    order_[kept++] = first;
    remap_[first] = final;
    size_t j = i + 1;
    for (; j < count && VerticesEqual(first, order_[j]); ++j) remap_[order_[j]] = final;
    i = j;
  }
  order_.resize(kept);
  return true;
}

// Turns the sorted vertex order into chunks, then sets the bones' local frames and reduces their
// influences to final vertices. Chunks must be settled first, as influences are counted per chunk.
bool GeometryConfigData::BuildChunks() {
  bool result = true;
  chunks_.clear();
  for (uint32_t k = 0; k < order_.size(); ++k) {
    const uint32_t v = order_[k];
    remap_[v] = k;
    const uint32_t material = vertices_[v].chunk;
    // A change of material starts a new chunk, which copies the attribute flags gathered in that
    // material's record.
    if (chunks_.empty() || chunks_.back().material != material) {
      Chunk c = chunkRecords_[material];
      c.material = material;
      c.firstVertex = k;
      c.vertexCount = 0;
      chunks_.push_back(c);
    }
    ++chunks_.back().vertexCount;
  }
  std::vector<uint32_t> triangles(materials_.size(), 0);
  for (const Face& f : faces_) ++triangles[f.chunk];
  for (Chunk& c : chunks_) c.indexCount = 3 * triangles[c.material];
  // The faces of each material in their order, for the chunks' queries.
  faceStart_.assign(materials_.size() + 1, 0);
  // Running sums: with 2, 0 and 3 triangles per material faceStart_ is 0, 2, 2, 5, so material m
  // owns the entries from faceStart_[m] up to faceStart_[m + 1].
  for (size_t m = 0; m < materials_.size(); ++m) faceStart_[m + 1] = faceStart_[m] + triangles[m];
  faceOrder_.resize(faces_.size());
  {
    std::vector<uint32_t> next(faceStart_.begin(), faceStart_.end() - 1);
    for (size_t f = 0; f < faces_.size(); ++f) faceOrder_[next[faces_[f].chunk]++] = static_cast<uint32_t>(f);
  }
  // 16-bit indices cannot address a larger chunk: it is left out with its triangles.
  const size_t before = chunks_.size();
  // Only the chunk entry goes; its vertices stay in order_, so firstVertex of the later chunks and
  // all of remap_ remain right. This comes before the bones ask for chunk numbers, which shift
  // here.
  chunks_.erase(std::remove_if(chunks_.begin(), chunks_.end(),
                               [](const Chunk& c) { return c.vertexCount > kMaxChunkVertices; }),
                chunks_.end());
  if (chunks_.size() != before) result = false;

  bool rootsOk = true;
  // Holds the stamp of the last list that touched a vertex. A new stamp per list replaces clearing
  // the array, and counting from 1 leaves 0 for untouched.
  std::vector<uint32_t> seen(order_.size(), 0);
  uint32_t stamp = 0;
  for (size_t b = 0; b < bones_.size(); ++b) {
    Bone& bone = bones_[b];
    const int32_t parent = FindBone(bone.parentId);
    if (parent < 0) {
      // A second bone without a known parent makes the result false. Local frames are still worked
      // out for the remaining bones, but their influences are no longer reduced.
      if (rootBone_ >= 0)
        rootsOk = false;
      else
        rootBone_ = static_cast<int32_t>(b);
      bone.localPosition = bone.position;
      bone.localOrientation = bone.orientation;
    } else {
      const Bone& p = bones_[size_t(parent)];
      // Reads the parent's scene frame, which this loop never overwrites, so the order of the
      // bones does not matter. Unrotated, a parent at x = 1 and a bone at x = 3 give a local x of
      // 2.
      const Quaternion inverse = Inverse(p.orientation);
      bone.localOrientation = Product(inverse, bone.orientation);
      bone.localPosition = Rotated(inverse, bone.position - p.position);
      ++bones_[size_t(parent)].childCount;
    }
    if (!rootsOk) continue;
    for (BoneChunk& list : bone.lists) {
      if (list.influences.empty()) continue;
      const int32_t c = FindChunk(list.material);
      if (c < 0) continue;
      ++chunks_[size_t(c)].boneCount;
      ++stamp;
      size_t out = 0;
      for (const Influence& inf : list.influences) {
        const uint32_t final = remap_[inf.vertex];
        // Merged vertices each brought their own entry for this bone; only the first is kept, or
        // the bone would count twice for one final vertex.
        if (seen[final] == stamp) continue;
        seen[final] = stamp;
        list.influences[out++] = inf;
        ++vertices_[order_[final]].influenceCount;
      }
      list.influences.resize(out);
      list.committed = static_cast<uint32_t>(out);
    }
  }
  if (!rootsOk) result = false;

  // A separate pass, because a vertex's influence count is complete only after all bones have been
  // through the loop above.
  for (Bone& bone : bones_)
    for (BoneChunk& list : bone.lists) {
      if (list.influences.empty()) continue;
      list.chunk = FindChunk(list.material);
      for (const Influence& inf : list.influences) {
        const uint32_t count = vertices_[order_[remap_[inf.vertex]]].influenceCount;
        maxVertexInfluences_ = std::max(maxVertexInfluences_, count);
        if (list.chunk >= 0) {
          Chunk& c = chunks_[size_t(list.chunk)];
          c.maxInfluences = std::max(c.maxInfluences, count);
        }
      }
    }
  for (const Chunk& c : chunks_) maxChunkBones_ = std::max(maxChunkBones_, c.boneCount);
  return result;
}

// Rewrites the keys of start and the bones below it from scene space to parent space and, with
// crossReference_, to the difference from the rest pose. It works in place, so a second run would
// convert twice. If start has a parent, that parent's keys must still be in scene space.
void GeometryConfigData::MakeKeysLocal(int32_t start) {
  if (start < 0 || size_t(start) >= bones_.size()) return;
  const uint32_t frames = animation_.frameCount;
  // Children before their parent, so that each sees its parent's keys still in scene space.
  std::vector<std::vector<uint32_t>> children(bones_.size());
  for (size_t b = 0; b < bones_.size(); ++b) {
    const int32_t p = FindBone(bones_[b].parentId);
    if (p >= 0 && size_t(p) != b) children[size_t(p)].push_back(static_cast<uint32_t>(b));
  }
  std::vector<uint32_t> postOrder;
  std::vector<uint8_t> visited(bones_.size(), 0);
  // An explicit stack of bone and next child to visit, so a deep skeleton does not use up the call
  // stack. The visited marks end the walk even if parent ids form a loop.
  std::vector<std::pair<uint32_t, size_t>> stack{{uint32_t(start), 0}};
  visited[size_t(start)] = 1;
  while (!stack.empty()) {
    auto& [bone, next] = stack.back();
    if (next < children[bone].size()) {
      // The increment has to happen before push_back, which may move the stack and leave bone and
      // next dangling; neither is used again before the next round.
      const uint32_t child = children[bone][next++];
      if (!visited[child]) {
        visited[child] = 1;
        stack.push_back({child, 0});
      }
      continue;
    }
    postOrder.push_back(bone);
    stack.pop_back();
  }
  for (const uint32_t b : postOrder) {
    Bone& bone = bones_[b];
    const int32_t parent = FindBone(bone.parentId);
    // A bone naming itself as parent counts as having none, as in the child lists above; otherwise
    // it would be divided by its own keys.
    const Bone* p = parent >= 0 && uint32_t(parent) != b ? &bones_[size_t(parent)] : nullptr;
    const size_t keys = std::min<size_t>(frames, bone.keys.size());
    if (p) {
      // The two key lists can differ in length, so only frames present in both are converted.
      const size_t shared = std::min(keys, p->keys.size());
      for (size_t k = 0; k < shared; ++k) {
        const Quaternion inverse = Conjugate(p->keys[k].orientation);
        bone.keys[k].orientation = Product(inverse, bone.keys[k].orientation);
        bone.keys[k].position = Rotated(inverse, bone.keys[k].position - p->keys[k].position);
      }
    }
    bone.inverseRestLength = 0;
    if (crossReference_) {
      Vector3 d = bone.restPosition;
      Quaternion q = bone.restOrientation;
      if (p) {
        const Quaternion inverse = Inverse(p->restOrientation);
        d = Rotated(inverse, bone.restPosition - p->restPosition);
        q = Product(inverse, bone.restOrientation);
      }
      const float length = d.Length();
      // For a bone lying practically on its parent the value stays 0, which avoids dividing by a
      // length near zero.
      if (length > 9.9999997e-05f) bone.inverseRestLength = 1.0f / length;
      // Takes the rest pose out of the key, so a bone at rest gets no rotation and a zero
      // position. With d = (0, 2, 0), no rest rotation and a key at (0, 2.5, 0), the key becomes
      // (0, 0.5, 0) and inverseRestLength is 0.5.
      const Quaternion inverse = Conjugate(q);
      for (size_t k = 0; k < keys; ++k) {
        bone.keys[k].orientation = Product(inverse, bone.keys[k].orientation);
        bone.keys[k].position = Rotated(inverse, bone.keys[k].position - d);
      }
    }
  }
}

}  // namespace Brov
