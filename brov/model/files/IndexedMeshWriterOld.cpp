/*
 * Serialises a GeometryDefinitionBaseOld as nested tagged chunks: a JIRF container marked IDXM,
 * then INFO, a CHNK with MATL and GEOM for each mesh chunk, and INFL and ATCH when there are bones
 * or attachments. WriteFile puts the container around WriteBody, which stores the file and source
 * in members that the later steps use. Sizes are unknown when a chunk starts, so Open leaves a
 * zero that Close replaces once the content is down. A refused mesh comes back as false through
 * every level, with the chunks already opened closed on the way.
 */
#include "brov/model/IndexedMeshWriterOld.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "brov/base/files/File.h"
#include "brov/base/Log.h"
#include "brov/base/Matrix3.h"
#include "brov/base/Rand.h"
#include "brov/model/GeometryDefinitionBaseOld.h"
#include "platform/PathScan.h"

namespace Brov {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The file name of path without folders and extension.
std::string Stem(const char* path) {
  std::string name(path ? path : "");
  const size_t slash = platform::FindLastSeparator(name);
  if (slash != std::string::npos) name.erase(0, slash + 1);
  // The folder is gone by now, so a dot in a folder name cannot be taken for the extension. Just
  // the last extension goes: "art/hull.v2.tga" gives "hull.v2".
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

// The folder of path with its last separator; empty when it has none.
std::string Folder(const char* path) {
  const std::string text(path ? path : "");
  const size_t slash = platform::FindLastSeparator(text);
  return slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
}

// The length test comes first because name + n - 8 would otherwise point before the start of a
// short name.
bool HasTextureExtension(const char* name) {
  const size_t n = std::strlen(name);
  return n >= 8 && strcasecmp(name + n - 8, ".texture") == 0;
}

// Why a mesh cannot be written: the caller's save fails, and the log says what was refused.
bool Refuse(const char* file, uint32_t chunk, const char* why) {
  LogClient* log = Log::GetClient("Geometry");
  if (log->IsEnabled(2)) {
    log->OutputStringAt(2, "Older mesh file %s not written: chunk %u %s", file ? file : "", chunk, why);
  }
  // The result is false in every case, so a caller can return this call directly.
  return false;
}

}  // namespace

// With root "C:\data" and path "c:\DATA\mesh\a.x" the case is ignored and out becomes "\mesh\a.x",
// separator included; with root "C:\data\" it becomes "mesh\a.x". Without a root, out is the bare
// file name. A null path succeeds and leaves out untouched, and a path outside root returns false,
// also without touching out.
bool IndexedMeshWriterOld::MakeRelativePath(String& out, const char* path, const char* root) {
  if (!root || !*root) {
    if (!path) return true;
    const size_t slash = platform::FindLastSeparator(path);
    out = String(slash == std::string_view::npos ? path : path + slash + 1);
    return true;
  }
  if (!path) return true;
  size_t i = 0;
  for (; root[i]; ++i) {
    // A path that ends before root does cannot lie inside it.
    if (!path[i]) return false;
    // tolower is undefined for negative values other than EOF, which a plain char above 127 can
    // be, hence the casts.
    if (std::tolower(static_cast<unsigned char>(path[i])) != std::tolower(static_cast<unsigned char>(root[i])))
      return false;
  }
  // The match has to stop at a folder boundary, or root "C:\data" would accept "C:\database\a.x".
  // A root that ends in a separator has already matched that boundary.
  if (!IsSeparator(path[i]) && !platform::EndsWithSeparator(std::string_view(root, i))) return false;
  out = String(path + i);
  return true;
}

// Writes four characters without a terminator, so tag must point to at least four.
void IndexedMeshWriterOld::Tag(const char* tag) { file_->Write(tag, 1, 4); }

// The mark lies between tag and version, so the stored size counts the version and the content but
// not the tag or the size word itself. The returned mark has to reach Close.
uint32_t IndexedMeshWriterOld::Open(const char* tag, uint32_t version) {
  Tag(tag);
  const uint32_t mark = MarkSizePos(*file_);
  file_->Write(version);
  return mark;
}

// The size is measured up to the current position, so this must come right after the chunk's last
// byte. The file is then back at its end, ready for the next chunk.
void IndexedMeshWriterOld::Close(uint32_t mark) { WriteSizeAtMark(*file_, mark); }

// Callers pass the address of a first component, such as &position.x, and rely on the others
// following it in memory.
void IndexedMeshWriterOld::F32s(const float* values, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) file_->Write(values[i]);
}

bool IndexedMeshWriterOld::WriteFile(const GeometryDefinitionBaseOld& source, File& file) {
  // Set here as well as in WriteBody, because the tags below are written before WriteBody runs.
  file_ = &file;
  Tag("JIRF");
  // Taken before IDXM, so those four bytes count towards the container's size, as ReadHeader
  // expects.
  const uint32_t mark = MarkSizePos(file);
  Tag("IDXM");
  const bool written = WriteBody(source, file);
  // The size is filled in after a refusal too, so the return value is what tells the caller that
  // the mesh is incomplete.
  Close(mark);
  return written;
}

bool IndexedMeshWriterOld::WriteBody(const GeometryDefinitionBaseOld& source, File& file) {
  file_ = &file;
  source_ = &source;
  // Must come first: it sets chunkCount_, which bounds the loop below.
  if (!WriteInfo()) return false;
  for (uint32_t i = 0; i < chunkCount_; ++i)
    if (!WriteChunk(i)) return false;
  if (!WriteInfluences()) return false;
  return WriteAttachments();
}

bool IndexedMeshWriterOld::WriteInfo() {
  const uint32_t mark = Open("INFO", 103);
  const Vector3 position = source_->GetPosition();
  const Quaternion orientation = source_->GetOrientation();
  F32s(&position.x, 3);
  F32s(&orientation.x, 4);
  chunkCount_ = source_->GetNumChunks();
  file_->Write(chunkCount_);
  // These two maxima belong to the layout from version 102 on; a reader of version 103 takes them
  // right after the chunk count.
  file_->Write(source_->GetMaxVertexWeights());
  file_->Write(source_->GetMaxChunkMatrices());
  Close(mark);
  return true;
}

bool IndexedMeshWriterOld::WriteChunk(uint32_t chunk) {
  const uint32_t mark = Open("CHNK", 100);
  file_->Write(chunk);
  // The && chain fixes the order in which the reader expects the parts and skips the remaining
  // ones after a refusal. Close still runs, so the CHNK size covers what was written.
  const bool written = WriteMaterial(chunk) && WriteGeometry(chunk) && WriteNeighbours(chunk);
  Close(mark);
  return written;
}

// Brings the chunk's indices to a plain triangle list, the one form WriteGeometry stores. On a
// refusal list is left as it was.
bool IndexedMeshWriterOld::TriangleList(uint32_t chunk, std::vector<uint16_t>& list) const {
  const uint32_t count = source_->GetNumIndices(chunk);
  std::vector<uint16_t> given(count);
  if (count != 0) source_->GetIndices(chunk, given.data());
  const int type = source_->GetGeometryType(chunk);
  if (type == Material::GT_TRIANGLE_LIST) {
    list = std::move(given);
    return true;
  }
  if (type != Material::GT_TRIANGLE_STRIP && type != Material::GT_TRIANGLE_FAN)
    return Refuse(file_->Name(), chunk, "draws points or lines, which the layout cannot describe");
  // A strip or fan of n triangles uses n + 2 indices; each becomes three of the list, a strip's
  // odd triangles with their first two swapped so every triangle keeps its facing.
  const uint64_t triangles = source_->GetNumPrimitives(chunk);
  // Five indices hold at most three triangles: 3 + 2 passes, 4 + 2 is refused. The sum is made in
  // 64 bits and cannot wrap. Zero triangles pass and give an empty list.
  if (triangles != 0 && triangles + 2 > count)
    return Refuse(file_->Name(), chunk, "draws more triangles than its indices hold");
  list.clear();
  list.reserve(size_t(triangles) * 3);
  for (uint32_t t = 0; t < triangles; ++t) {
    // From indices 7 8 9 10 a fan gives 7 8 9 and 7 9 10, a strip 7 8 9 and 9 8 10.
    if (type == Material::GT_TRIANGLE_FAN)
      list.insert(list.end(), {given[0], given[t + 1], given[t + 2]});
    else if (t % 2 == 0)
      list.insert(list.end(), {given[t], given[t + 1], given[t + 2]});
    else
      list.insert(list.end(), {given[t + 1], given[t], given[t + 2]});
  }
  return true;
}

bool IndexedMeshWriterOld::WriteGeometry(uint32_t chunk) {
  std::vector<uint16_t> list;
  // Done before the chunk is opened, so a refusal leaves no partial GEOM, and because the counts
  // in the header are those of the converted list.
  if (!TriangleList(chunk, list)) return false;
  const uint32_t mark = Open("GEOM", 104);
  const uint32_t vertices = source_->GetNumVertices(chunk);
  const uint32_t indices = static_cast<uint32_t>(list.size());
  const uint32_t faceNormals = source_->GetNumFaceNormals(chunk);
  const uint32_t sets = source_->GetNumTextureSets(chunk);
  file_->Write(uint32_t{4});  // always a triangle list
  file_->Write(uint32_t{0});
  file_->Write(vertices);
  file_->Write(indices / 3);
  file_->Write(indices);
  file_->Write(faceNormals);
  file_->Write(sets);
  file_->Write(source_->GetMaxInfluences(chunk));
  if (vertices != 0) {
    // Position then each texture set, per vertex.
    const uint32_t floats = 3 + 2 * sets;
    // The records are interleaved by giving the source a stride and a start offset. With two
    // texture sets a record is 7 floats, a stride of 28 bytes, and the second set starts at float
    // 5.
    std::vector<float> records(size_t(vertices) * floats);
    source_->GetPositions(chunk, StridedDestination{floats * 4, records.data()});
    for (uint32_t s = 0; s < sets; ++s)
      source_->GetTextureCoordinates(chunk, s, StridedDestination{floats * 4, records.data() + 3 + 2 * s});
    F32s(records.data(), static_cast<uint32_t>(records.size()));
  }
  if (indices != 0) {
    for (uint16_t index : list) {
      // Split by hand so the low byte comes first whatever the machine's byte order.
      const unsigned char bytes[2] = {static_cast<unsigned char>(index & 0xFF), static_cast<unsigned char>(index >> 8)};
      file_->Write(bytes, 1, 2);
    }
  }
  // Normals, colours and face normals follow the indices in this order, which ReadGeometry relies
  // on because nothing in the chunk marks where one array ends.
  if (vertices != 0) {
    std::vector<float> normals(size_t(vertices) * 3);
    source_->GetNormals(chunk, StridedDestination{12, normals.data()});
    F32s(normals.data(), static_cast<uint32_t>(normals.size()));
    std::vector<uint32_t> colours(vertices);
    source_->GetColours(chunk, StridedDestination{4, colours.data()}, 0xFFFFFFFFu, true);
    for (uint32_t c : colours) file_->Write(c);
  }
  if (faceNormals != 0) {
    std::vector<float> normals(size_t(faceNormals) * 3);
    source_->GetFaceNormals(chunk, normals.data());
    F32s(normals.data(), static_cast<uint32_t>(normals.size()));
  }
  Close(mark);
  return true;
}

bool IndexedMeshWriterOld::WriteMaterial(uint32_t chunk) {
  const PString given = source_->GetMaterialName(chunk);
  Material::TextureList textures;
  const Material::TextureList& all = source_->GetMaterialTextures(chunk);
  // Entries without a name are dropped here, so they are neither written nor counted for the
  // decorated name.
  for (uint32_t i = 0; i < all.Count(); ++i)
    if (all[i].name.Text() && *all[i].name.Text()) textures.Add(all[i]);
  Material::TextureList converted;
  if (textures.Count() != 0 && !ConvertTextures(textures, converted))
    return Refuse(file_->Name(), chunk, "has an alpha map that cannot be folded into a primary texture");

  const uint32_t mark = Open("MATL", 103);

  String name(given.Text() ? given.Text() : "");
  // A name with "m." anywhere in it is taken as decorated already and kept as it is.
  if (!given.Text() || !std::strstr(given.Text(), "m.")) {
    // A name unique to the output file, completed with the decoration for its textures.
    char text[1024];
    // For the output "out/tank.mesh", the number 255 and the name "steel" this gives
    // "*tank*ff*steel*". Because of the random number, writing the same source twice can give
    // different bytes. Text beyond 1023 characters is cut.
    std::snprintf(text, sizeof text, "*%s*%x*%s*", Stem(file_->Name()).c_str(),
                  static_cast<unsigned>(Rand::Global().NextInt(0, 32767)), given.Text() ? given.Text() : "");
    name = String(text);
    // Gets the list from before the conversion, in which the alpha maps are still present.
    Material::VerifyDecoratedName(name, textures.Count(), textures);
  }
  WritePaddedString(*file_, name.Text());
  const uint32_t properties = source_->GetNumMaterialProperties(chunk);
  file_->Write(properties);
  for (uint32_t p = 0; p < properties; ++p) {
    WritePaddedString(*file_, source_->GetMaterialProperty(chunk, p, 0).Text());
    WritePaddedString(*file_, source_->GetMaterialProperty(chunk, p, 1).Text());
  }
  file_->Write(uint32_t{source_->IsTwoSided(chunk) ? 1u : 0u});
  file_->Write(source_->GetOpacity(chunk));
  DisplayMaterial colours;
  source_->GetDisplayMaterial(chunk, colours);
  // The components r, g and b are stored without alpha, in the order in which ReadMaterial fills
  // its four colours.
  for (const Color* c : {&colours.ambient, &colours.diffuse, &colours.specular, &colours.emissive}) {
    file_->Write(c->r);
    file_->Write(c->g);
    file_->Write(c->b);
  }
  file_->Write(colours.power);
  // The count is that of the records that follow: the alpha maps are folded into names.
  file_->Write(converted.Count());
  for (uint32_t t = 0; t < converted.Count(); ++t) {
    file_->Write(static_cast<uint32_t>(converted[t].type));
    WritePaddedString(*file_, converted[t].name.Text());
    file_->Write(converted[t].value);
  }
  Close(mark);
  return true;
}

// Writes no chunk and reports success: ReadNeighbours takes a CHNK that ends after its GEOM as
// having no neighbours.
bool IndexedMeshWriterOld::WriteNeighbours(uint32_t) { return true; }

// The first pass finds the alpha map and checks that it can be folded, the second builds the
// output. For "out/tank.mesh", primary "hull.tga" and alpha "holes.tga" become the single entry
// "out/hull-holes.texture". Nothing is added to converted when false is returned.
bool IndexedMeshWriterOld::ConvertTextures(const Material::TextureList& textures, Material::TextureList& converted) {
  bool hasAlpha = false, hasPrimary = false;
  std::string alpha;
  for (uint32_t i = 0; i < textures.Count(); ++i) {
    if (textures[i].type == 1) hasPrimary = true;
    if (textures[i].type != 6) continue;
    // One alpha file can be folded into the name; a second, different one would be lost.
    const std::string stem = Stem(textures[i].name.Text());
    if (hasAlpha && stem != alpha) return false;
    hasAlpha = true;
    alpha = stem;
  }
  // Without a primary texture the alpha map has no name to go into.
  if (hasAlpha && !hasPrimary) return false;
  const std::string folder = Folder(file_->Name());
  for (uint32_t i = 0; i < textures.Count(); ++i) {
    const Material::TextureDef& def = textures[i];
    if (def.type == 6) continue;
    // Type and value carry over from the source; at most the name is replaced.
    Material::TextureDef out = def;
    const char* name = def.name.Text() ? def.name.Text() : "";
    // A name that already has the extension keeps its own folder; others are placed beside the
    // output file.
    if (!HasTextureExtension(name)) {
      std::string made = folder + Stem(name);
      if (def.type == 1 && hasAlpha) made += "-" + alpha;
      made += ".texture";
      out.name = PString(made.c_str());
    }
    converted.Add(out);
  }
  return true;
}

bool IndexedMeshWriterOld::WriteInfluences() {
  const uint32_t bones = source_->GetNumBones();
  // Without bones the chunk is left out altogether, which the reader accepts as a mesh without
  // influences.
  if (bones == 0) return true;
  const uint32_t mark = Open("INFL", 100);
  file_->Write(bones);
  for (uint32_t b = 0; b < bones; ++b) {
    WritePaddedString(*file_, source_->GetBoneName(b).Text());
    WritePaddedString(*file_, source_->GetBoneParentName(b).Text());
    const Vector3 position = source_->GetBonePosition(b);
    F32s(&position.x, 3);
    Matrix3 rotation;
    // Bones carry a quaternion in the source, but this chunk stores the rotation as nine matrix
    // values.
    source_->GetBoneOrientation(b).ToMatrix3(rotation);
    F32s(rotation.m, 9);
    const uint32_t entries = source_->GetNumBoneChunks(b);
    file_->Write(entries);
    for (uint32_t e = 0; e < entries; ++e) {
      const uint32_t count = source_->GetNumBoneInfluences(b, e);
      file_->Write(source_->GetBoneChunk(b, e));
      file_->Write(count);
      std::vector<GeometryDefinitionBaseOld::BoneInfluence> influences(count);
      // An entry without influences is still written with its zero count, since the entry count is
      // already in the file.
      if (count != 0) source_->GetBoneInfluences(b, e, influences.data());
      for (const auto& inf : influences) {
        file_->Write(inf.vertex);
        file_->Write(inf.weight);
        F32s(inf.offset, 3);
      }
    }
  }
  Close(mark);
  return true;
}

bool IndexedMeshWriterOld::WriteAttachments() {
  const uint32_t points = source_->GetNumAttachments();
  if (points == 0) return true;
  const uint32_t mark = Open("ATCH", 100);
  file_->Write(points);
  for (uint32_t p = 0; p < points; ++p) {
    WritePaddedString(*file_, source_->GetAttachmentName(p).Text());
    Matrix3 rotation;
    source_->GetAttachmentOrientation(p).ToMatrix3(rotation);
    // Rotation comes before position here, the reverse of the bone records in INFL.
    F32s(rotation.m, 9);
    const Vector3 position = source_->GetAttachmentPosition(p);
    F32s(&position.x, 3);
  }
  Close(mark);
  return true;
}

}  // namespace Brov
