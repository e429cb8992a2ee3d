// Small scene descriptions for the geometry builder's tests: the text is parsed by the
// engine's configuration parser and loaded into a GeometryConfigData.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "brov/base/ConfigParser.h"
#include "brov/model/GeometryConfigData.h"

namespace geometry_test {

struct LoadOptions {
  bool useTextureText = false;
  bool dropDegenerate = false;
  bool readXRef = false;
};

// Parses "version 1.0" + body and loads it; the tree lives as long as the object.
class TestScene {
 public:
  explicit TestScene(const std::string& body, LoadOptions options = {}) {
    const std::string text = "version 1.0\n" + body;
    Brov::MemoryConfigReader reader("scene.txt", text.data(), text.size());
    const Brov::ConfigParser::ParseResult r = parser_.Parse(reader);
    parsed = !r.Failed();
    EXPECT_TRUE(parsed) << parser_.LastError() << "\n" << text;
    data = std::make_unique<Brov::GeometryConfigData>();
    if (parsed)
      loaded = data->LoadConfigData(*parser_.GetRoot(), options.useTextureText, options.dropDegenerate,
                                    options.readXRef, "pre");
  }
  Brov::GeometryConfigData* operator->() { return data.get(); }

  bool parsed = false;
  bool loaded = false;
  std::unique_ptr<Brov::GeometryConfigData> data;

 private:
  Brov::ConfigParser parser_;
};

// A geometry node: "Node (Geometry)" with an id, its mesh's vertices and faces, more mesh
// children (influences) and more node children.
inline std::string Geometry(int id, const std::string& vertices, const std::string& faces,
                            const std::string& mesh = "", const std::string& node = "") {
  return "Node (Geometry) { Id = " + std::to_string(id) + "; Mesh { Soup { Vertices { " + vertices +
         " } Faces { " + faces + " } } " + mesh + " } " + node + " }\n";
}

// A bone node "b<id>" under the node parent, with more fields in extra.
inline std::string Bone(int id, int parent, const std::string& extra = "") {
  return "Node (Bone) { Id = " + std::to_string(id) + "; Name = b" + std::to_string(id) +
         "; ParentId = " + std::to_string(parent) + "; " + extra + " }\n";
}

inline std::string Scene(const std::string& nodes, const std::string& rest = "") {
  return "Scenes { Scene { " + nodes + " } }\n" + rest;
}

// The unit quad: positions (0,0,0) (1,0,0) (1,1,0) (0,1,0).
inline const char* kQuadPositions = "Position = 0.0,0.0,0.0, 1.0,0.0,0.0, 1.0,1.0,0.0, 0.0,1.0,0.0;";

}  // namespace geometry_test
