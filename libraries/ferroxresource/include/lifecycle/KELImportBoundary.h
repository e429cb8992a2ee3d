#pragma once
// Where the walk of an import may go. It never enters the installation's own folders: the
// database root and the folders of it that the database keeps (the standard resource databases'
// folders and the built-in "world"), wherever links make them lie, so that an import can never
// take the user's installed assets back in as new edits of themselves. Nor does it enter the
// system's /proc, /sys and /dev, which hold no content and some of whose files never end, nor
// follow a link to a folder that holds the installation or to "/": such a link would walk the
// whole disk. Folders are compared by their canonical paths (links resolved), never by the name
// the walk reached them by.
#include <string>
#include <vector>

class KELImportBoundary {
 public:
  enum Verdict {
    kEnter,
    // The installation's root, one of the folders it keeps or a folder below one of those.
    kInstallation,
    // /proc, /sys, /dev or a folder below them; "/" itself when reached through a link.
    kSystemFolder,
    // Reached through a link: a folder that holds the installation.
    kHoldsInstallation,
  };

  // root: the database root; empty when no database is open (there is no installation then).
  explicit KELImportBoundary(const std::string& root);

  // What the walk does with a folder. throughLink: the walk reached the folder as the target of a
  // symbolic link. A folder that holds the installation is entered when the user chose it or the
  // walk came down into it: the walk then passes over the installation itself.
  Verdict Check(const std::string& folder, bool throughLink) const;

  // The interface-text key of a verdict's results line, and the text where the interface texts
  // have none (a format with one "%s", the folder); null for kEnter.
  static const char* MessageKey(Verdict verdict);
  static const char* MessageText(Verdict verdict);

 private:
  std::string m_root;                       // canonical; empty without an installation
  std::vector<std::string> m_installation;  // canonical: the folders the root keeps
};
