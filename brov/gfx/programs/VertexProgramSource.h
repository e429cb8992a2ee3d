#pragma once
// Builds the code of one program of a vertex-program package: reads the program's line in the
// header (its vertex type and section list) with the package scanner, then takes the bodies of
// the "API(common) { ... }" blocks after the header, keeps code outside "%ifdef NAME" ...
// "%endif" sections and the sections the program line lists, drops the other sections, and
// replaces every define name by its value. Everything is bounded: section nesting, define
// counts and the size of the result.
#include <cstdint>
#include <string>
#include <vector>

namespace Brov {

class VertexProgramSource {
 public:
  struct Define {
    const char* name;
    const char* value;
  };

  static constexpr uint32_t kMaxNesting = 32;
  static constexpr size_t kMaxCode = 1u << 20;

  enum Outcome { BUILT, NO_PROGRAM_LINE, FAILED };

  // NO_PROGRAM_LINE when the header has no line for program (the package's own name); FAILED
  // when a section or a block is not closed, the package has no common block or the result
  // would be too large.
  static Outcome Build(const char* text, const char* program, const Define* defines, uint32_t defineCount,
                    std::string& code, std::string& vertexType, std::vector<std::string>* sections = nullptr);
};

}  // namespace Brov
