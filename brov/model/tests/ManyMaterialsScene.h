#pragma once
// A text scene description of many materials, each with its own scene texture and its own
// geometry node of one triangle (so one chunk each), named by the caller; and the options
// file entries that name them. For the tests of readers that look materials up by name and id.
#include <cstdio>
#include <functional>
#include <string>

namespace meshtest {

// Material k (k below count) is named name(k), has id k, texture k ("t<k>.bmp", a diffuse
// map) and opacity (k + 1) / 4096: no two are alike, so none merge.
inline std::string ManyMaterialsScene(int count, const std::function<std::string(int)>& name) {
  std::string s = "version 1.0\nScenes { Scene {\n";
  for (int k = 0; k < count; ++k)
    s += "Node (Geometry) { Id = " + std::to_string(k) + "; Name = g" + std::to_string(k) +
         "; Mesh { Soup {\nVertices { Position = 0.0,0.0,0.0,1.0,0.0,0.0,0.0,1.0,0.0;\n"
         "Normal = 0.0,0.0,1.0,0.0,0.0,1.0,0.0,0.0,1.0;\nTexture = 0.0,0.0,1.0,0.0,0.0,1.0; }\n"
         "Faces { NumFaces = 1; Position = 0,1,2; Material = " +
         std::to_string(k) + "; Normal = 0,1,2; Texture = 0,1,2; } } } }\n";
  s += "} }\nTextures {\n";
  for (int k = 0; k < count; ++k)
    s += "Texture { Id = " + std::to_string(k) + "; Name = t" + std::to_string(k) + "; Bitmap = \"t" +
         std::to_string(k) + ".bmp\"; }\n";
  s += "}\nMaterials {\n";
  for (int k = 0; k < count; ++k) {
    char opacity[32];
    std::snprintf(opacity, sizeof opacity, "%.12f", (k + 1) / 4096.0);
    s += "Material { Id = " + std::to_string(k) + "; Name = " + name(k) + "; Opacity = " + opacity +
         "; Texture { Id = " + std::to_string(k) + "; Type = DiffuseMap; } }\n";
  }
  return s + "}\n";
}

// One "Material" entry of an options file: the quoted name, then the body's settings.
inline std::string MaterialEntry(const std::string& name, const std::string& body) {
  return "Material ( \"" + name + "\" ) { " + body + " }\n";
}

}  // namespace meshtest
