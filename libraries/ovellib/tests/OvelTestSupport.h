#pragma once
// A template folder of the tests' own, the registry in a temporary folder, and the library's
// singletons started on that folder and stopped again; and the text of an engine string.
#include <cstdlib>
#include <fstream>
#include <string>

#include "DataManager.h"
#include "ErrorHandler.h"
#include "OvelLib.h"
#include "TempFolder.h"
#include "brov/base/String.h"
#include "files/RootPath.h"

namespace oveltest {

inline std::string Text(const Brov::PString& text) { return text.Text() ? text.Text() : ""; }

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Message texts for the tests: each number's text names the number, with the conversions
// the library fills for it.
inline std::string SmallStringTable() {
  std::string table;
  for (int n = 0; n < 130; ++n) {
    std::string text;
    switch (n) {
      case 88: text = "m88 %s"; break;
      case 107: text = "m107 %s in %s"; break;
      case 108: text = "m108"; break;
      case 110: text = "m110 %s"; break;
      case 116: text = "m116 %s for %s"; break;
      case 117: text = "m117 %s in %s"; break;
      case 122: text = "m122"; break;
      case 123: text = "m123"; break;
      case 124: text = "m124"; break;
      case 125: text = "E: "; break;
      case 126: text = "W: "; break;
      case 127: text = "N: "; break;
      default: break;
    }
    table += std::to_string(n) + " \"" + text + "\"\n";
  }
  return table;
}

// A temporary template folder (with the small string table), a temporary registry and a
// temporary asset-database root; Start runs OvelLib::Init on the folder.
class OvelFixture {
 public:
  OvelFixture() : folder_("ovel-templates"), registry_("ovel-registry"), root_("ovel-root") {
    ::setenv("ZAL_REGISTRY_DIR", registry_.Path().c_str(), 1);
    KELSetRootPath(root_.Path().c_str());
    WriteFile(Templates("stringtable.txt"), SmallStringTable());
  }
  ~OvelFixture() {
    OvelLib::Shutdown();
    KELSetRootPath("");
    ::unsetenv("ZAL_REGISTRY_DIR");
  }

  bool Start(const OvelLib::StartupRecord& record = {}) { return OvelLib::Init(folder_.Path().c_str(), record); }
  std::string Templates(const std::string& name) const { return folder_ / name; }
  const std::string& TemplateFolder() const { return folder_.Path(); }
  const std::string& Root() const { return root_.Path(); }
  const std::string& Registry() const { return registry_.Path(); }
  OvelLib::DataManager& Store() const { return *OvelLib::DataManager::Instance(); }
  OvelLib::ErrorHandler& Messages() const { return *OvelLib::ErrorHandler::Instance(); }

 private:
  testsupport::TempFolder folder_;
  testsupport::TempFolder registry_;
  testsupport::TempFolder root_;
};

}  // namespace oveltest
