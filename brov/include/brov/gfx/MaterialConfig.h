#pragma once
// Reads one material node of a text mesh definition into a MaterialSpec: keys "Ambient",
// "Diffuse", "Specilar", "Emissive" (colours), "Shininess", "Opacity", "TwoSided" (present
// means two-sided), "Rename", "SrcBlend" and "DstBlend" (factor names, any case), "Properties"
// (name-value children) and any number of "Texture" children (type keyword as value, "Bitmap"
// or "Name", "Amount").
namespace Brov {

class ConfigData;
struct MaterialSpec;

class MaterialConfig {
 public:
  MaterialConfig() = default;
  virtual ~MaterialConfig() = default;

  // New material settings for the node (the caller deletes it), or null for the shared null node.
  MaterialSpec* ExtractMaterialSpec(const ConfigData& node) const;

  // The keyword tables: texture type (-1 unknown), source factor (1 unknown), destination
  // factor (0 unknown); compared without regard to case.
  static int TextureType(const char* keyword);
  static int SourceFactor(const char* keyword);
  static int DestinationFactor(const char* keyword);
};

}  // namespace Brov
