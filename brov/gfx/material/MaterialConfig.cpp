/*
 * Turns a parsed material description into a MaterialSpec, with keyword tables that map texture,
 * blend source and blend destination words to numbers. ExtractMaterialSpec walks the children of
 * one node and fills the spec, raising a flag in its given array for settings the node really
 * holds, so a default can be told from a written value. Absence is recognised throughout by
 * comparing addresses with ConfigData::unknownItem, which is why children are held by reference
 * and not copied.
 */
#include "brov/gfx/MaterialConfig.h"

#include <strings.h>

#include "brov/base/ConfigData.h"
#include "brov/gfx/MaterialSpec.h"

namespace Brov {

namespace {
struct Keyword {
  const char* text;
  int value;
};

// The numbers are stored as the texture's type in the spec, so a changed value changes what every
// description using that word means.
const Keyword kTextureTypes[] = {
    {"ambient", 0},      {"diffuse", 1},       {"specular", 2}, {"shine", 3},     {"shinstrength", 4},
    {"selfillum", 5},    {"opacity", 6},       {"filtercolor", 7}, {"bump", 8},   {"reflect", 9},
    {"refract", 10},     {"displacement", 11}, {"lookup0", 12}, {"lookup1", 13},  {"lookup2", 14},
    {"lookup3", 15},
};

// Some factors have two spellings for one number. The comparison ignores case but not underscores,
// so "src_Alpha" needs an entry of its own beside "srcAlpha".
const Keyword kSourceFactors[] = {
    {"zero", 0},           {"one", 1},
    {"dstColor", 2},       {"oneMinusDstColor", 3},
    {"srcAlpha", 4},       {"oneMinusSrcAlpha", 5},
    {"dstAlpha", 6},       {"oneMinusDstAlpha", 7},
    {"srcAlphaSaturate", 8}, {"dst_Color", 2},
    {"one_Minus_Dst_Color", 3}, {"src_Alpha", 4},
    {"one_Minus_Src_Alpha", 5}, {"dst_Alpha", 6},
    {"one_Minus_Dst_Alpha", 7}, {"src_Alpha_Saturate", 8},
};

// Numbers 2 and 3 mean the source colour here but the destination colour in the table above, so a
// number must be looked up in the table of its own side.
const Keyword kDestinationFactors[] = {
    {"zero", 0},          {"one", 1},
    {"srcColor", 2},      {"oneMinusSrcColor", 3},
    {"srcAlpha", 4},      {"oneMinusSrcAlpha", 5},
    {"dstAlpha", 6},      {"oneMinusDstAlpha", 7},
    {"src_Color", 2},     {"one_Minus_Src_Color", 3},
    {"src_Alpha", 4},     {"one_Minus_Src_Alpha", 5},
    {"dst_Alpha", 6},     {"one_Minus_Dst_Alpha", 7},
};

// Linear search that ignores case. The first match wins, and a null or unmatched text gives the
// caller's fallback value.
template <size_t N>
int Look(const Keyword (&table)[N], const char* text, int otherwise) {
  if (!text) return otherwise;
  for (const Keyword& k : table)
    if (strcasecmp(k.text, text) == 0) return k.value;
  return otherwise;
}

PString Text(const ConfigData& node) {
  PString text;
  node >> text;
  return text;
}

// A colour child: read into out with the given flag when it exists.
void ReadColour(const ConfigData& node, const char* key, Color& out, bool& given) {
  // Must stay a reference: a copy would have another address and the test for the missing child
  // would never match.
  const ConfigData& child = node.Find(PString(key));
  if (&child == &ConfigData::unknownItem) return;
  child >> out;
  given = true;
}
}  // namespace

// An unknown texture word gives -1, which no table entry uses.
int MaterialConfig::TextureType(const char* keyword) { return Look(kTextureTypes, keyword, -1); }
// The fallbacks of the two factors, one for the source and zero for the destination, together
// amount to plain replacement without blending.
int MaterialConfig::SourceFactor(const char* keyword) { return Look(kSourceFactors, keyword, 1); }
int MaterialConfig::DestinationFactor(const char* keyword) { return Look(kDestinationFactors, keyword, 0); }

// Returns a new spec that the caller owns, or null when the node itself is the unknown item. The
// node's own text becomes the material's name.
MaterialSpec* MaterialConfig::ExtractMaterialSpec(const ConfigData& node) const {
  if (&node == &ConfigData::unknownItem) return nullptr;
  auto* settings = new MaterialSpec;
  settings->name = Text(node);

  ReadColour(node, "Ambient", settings->ambient, settings->given[MaterialSpec::GIVEN_AMBIENT]);
  ReadColour(node, "Diffuse", settings->diffuse, settings->given[MaterialSpec::GIVEN_DIFFUSE]);
  // "Specilar" is how material descriptions spell the specular key; files rely on it.
  ReadColour(node, "Specilar", settings->specular, settings->given[MaterialSpec::GIVEN_SPECULAR]);
  ReadColour(node, "Emissive", settings->emissive, settings->given[MaterialSpec::GIVEN_EMISSIVE]);

  const ConfigData& shininess = node.Find(PString("Shininess"));
  if (&shininess != &ConfigData::unknownItem) {
    shininess >> settings->shininess;
    settings->given[MaterialSpec::GIVEN_SHININESS] = true;
  }
  const ConfigData& opacity = node.Find(PString("Opacity"));
  if (&opacity != &ConfigData::unknownItem) {
    opacity >> settings->opacity;
    settings->given[MaterialSpec::GIVEN_OPACITY] = true;
  }
  // Present means two-sided, whatever the value: stored definitions rely on it.
  if (&node.Find(PString("TwoSided")) != &ConfigData::unknownItem) {
    settings->twoSided = true;
    settings->given[MaterialSpec::GIVEN_TWO_SIDED] = true;
  }
  // A Rename child of another type than string is ignored and leaves the spec's rename as it was.
  const ConfigData& rename = node.Find(PString("Rename"));
  if (rename.GetType() == ConfigData::TYPE_STRING) rename >> settings->rename;

  const PString source = Text(node.Find(PString("SrcBlend")));
  const PString destination = Text(node.Find(PString("DstBlend")));
  settings->sourceBlend = SourceFactor(source.Text());
  settings->destinationBlend = DestinationFactor(destination.Text());
  // One written key is enough. With only DstBlend "one", the source falls back to 1, the
  // destination is 1 and the flag is set; a misspelled word also sets it, with the fallback
  // factor.
  settings->given[MaterialSpec::GIVEN_BLEND] = source.Length() != 0 || destination.Length() != 0;

  const ConfigData& properties = node.Find(PString("Properties"));
  // Children are taken by index until the first one that does not exist, so their order in the
  // description is kept.
  for (int i = 0;; ++i) {
    const ConfigData& child = properties.Find(i);
    if (&child == &ConfigData::unknownItem) break;
    settings->properties.Add(Material::Property{child.Name(), Text(child)});
  }

  const PString textureKey("Texture");
  std::vector<const ConfigData*> textures;
  node.FindAll(textureKey, textures);
  for (const ConfigData* textureNode : textures) {
    const ConfigData& child = *textureNode;
    Material::TextureDef def;
    // The temporary string lives until the end of this statement, long enough for the lookup to
    // use its characters.
    def.type = TextureType(Text(child).Text());
    child.Find(PString("Bitmap")) >> def.name;
    // Name is read after Bitmap into the same field, so it wins when a texture has both.
    child.Find(PString("Name")) >> def.name;
    // The default goes in before the read, so that a written Amount replaces it.
    def.value = 1.0f;
    child.Find(PString("Amount")) >> def.value;
    settings->textures.Add(def);
  }
  return settings;
}

}  // namespace Brov
