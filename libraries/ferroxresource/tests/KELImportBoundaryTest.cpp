// Where an import's walk may go: the folder and the way the walk reached it, against an
// installation whose kept folders lie inside its root and, through a link, outside it.
#include "lifecycle/KELImportBoundary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;
using Verdict = KELImportBoundary::Verdict;

// Builds one folder tree with links into, out of and above an installation root, then runs a table
// of folders through Check on two boundaries, one for that root and one to compare it with.
TEST(KELImportBoundary, PassesOverTheInstallationTheSystemAndLinksThatHoldThem) {
  testsupport::TempFolder temp("importboundary");
  const fs::path top = temp.Path();
  fs::create_directories(top / "inst/local/a");
  fs::create_directories(top / "inst/world");
  fs::create_directories(top / "inst/gathered");
  fs::create_directories(top / "outsideEditing/asset");
  // The same real folder can now be named as inst/editing and as outsideEditing, and the table
  // expects kInstallation by either name. The link's parent inst must exist by this point.
  fs::create_directory_symlink(top / "outsideEditing", top / "inst/editing");
  fs::create_directories(top / "tree");
  // Leads back to the folder that holds both inst and tree, so following it would reach the
  // installation and loop.
  fs::create_directory_symlink(top, top / "tree/up");
  // A relative target is resolved from the link's own folder, tree, so this leads to top/inst.
  fs::create_directory_symlink("../inst", top / "tree/toInst");
  const std::string t = top.string();
  const KELImportBoundary installed(t + "/inst");
  // Shows which verdicts hang on the installation: against this boundary tree/up changes from
  // kHoldsInstallation to kEnter and "/" to kSystemFolder, while /proc stays kSystemFolder.
  const KELImportBoundary none("");

  const struct {
    // A reference, so both boundaries must outlive the table.
    const KELImportBoundary& boundary;
    std::string folder;
    // Decides between entering and refusing a folder above the installation: top itself with false
    // gives kEnter, but tree/up, the same folder with true, gives kHoldsInstallation.
    bool throughLink;
    Verdict expected;
  } cases[] = {
      {installed, t + "/inst", false, KELImportBoundary::kInstallation},
      {installed, t + "/INST/Local", false, KELImportBoundary::kInstallation},  // the real folder, whatever the case
      {installed, t + "/inst/local/a", false, KELImportBoundary::kInstallation},
      {installed, t + "/inst/world", false, KELImportBoundary::kInstallation},
      {installed, t + "/inst/editing/asset", false, KELImportBoundary::kInstallation},
      {installed, t + "/outsideEditing", false, KELImportBoundary::kInstallation},  // kept, though outside
      {installed, t + "/tree/toInst", true, KELImportBoundary::kInstallation},
      {installed, t + "/inst/gathered", false, KELImportBoundary::kEnter},  // below the root, not kept
      {installed, t, false, KELImportBoundary::kEnter},                     // chosen above the installation
      {installed, t + "/tree", false, KELImportBoundary::kEnter},
      {installed, t + "/tree/up", true, KELImportBoundary::kHoldsInstallation},
      {installed, "/", true, KELImportBoundary::kHoldsInstallation},
      {installed, "/proc", false, KELImportBoundary::kSystemFolder},
      {installed, "/proc/self", true, KELImportBoundary::kSystemFolder},
      {installed, "/sys", false, KELImportBoundary::kSystemFolder},
      {installed, "/dev", true, KELImportBoundary::kSystemFolder},
      {installed, t + "/missing", false, KELImportBoundary::kEnter},  // the walk reports it
      {none, t + "/inst", false, KELImportBoundary::kEnter},
      {none, t + "/tree/up", true, KELImportBoundary::kEnter},
      {none, "/", true, KELImportBoundary::kSystemFolder},
      {none, "/proc", false, KELImportBoundary::kSystemFolder},
  };
  // A failed row doesn't stop the later ones, so the message names the folder and whether a link
  // led there.
  for (const auto& c : cases)
    EXPECT_EQ(c.boundary.Check(c.folder, c.throughLink), c.expected) << c.folder << (c.throughLink ? " (link)" : "");
}

}  // namespace
