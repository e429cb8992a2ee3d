#pragma once
// A fixture that writes demonstration installations below the test's own folder, with the
// program's data of this build.
#include "DemoInstallation.h"
#include "GantrelTestEnv.h"

#include <filesystem>
#include <string>

namespace gantrel_test {

class DemoInstallation : public GantrelEnv {
 protected:
  // Writes the demo below root; the generator's error, empty when it succeeded.
  static std::string Make(const std::filesystem::path& root) {
    std::string error;
    return fixtures::MakeDemoInstallation(root.string(), GANTREL_DATA_DIR, &error) ? std::string() : error;
  }
};

}  // namespace gantrel_test
