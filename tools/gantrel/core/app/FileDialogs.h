#pragma once
// The file and folder choosers, behind an interface so that the program's commands can be
// driven by a script in tests. Each answers false when the user cancelled.
#include <deque>
#include <string>
#include <vector>

namespace gantrel {

struct FileDialogRequest {
  std::string title;
  std::string folder;  // where to start; empty for the last one used
  std::string fileName;
  // Filters as "Description|*.ext;*.ext2", one an entry.
  std::vector<std::string> filters;
  bool multiple = false;  // open: several files may be chosen
  std::string defaultSuffix;  // save: added to a name given without one
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  virtual bool OpenFiles(const FileDialogRequest& request, std::vector<std::string>& chosen) = 0;
  virtual bool SaveFile(const FileDialogRequest& request, std::string& chosen) = 0;
  virtual bool PickFolder(const FileDialogRequest& request, std::string& chosen) = 0;
};

// Answers each request with the next scripted answer (an empty answer is a cancel) and keeps
// the requests.
class ScriptedFileDialogs : public FileDialogs {
 public:
  std::deque<std::vector<std::string>> answers;
  std::vector<FileDialogRequest> requests;

  bool OpenFiles(const FileDialogRequest& request, std::vector<std::string>& chosen) override;
  bool SaveFile(const FileDialogRequest& request, std::string& chosen) override;
  bool PickFolder(const FileDialogRequest& request, std::string& chosen) override;

 private:
  std::vector<std::string> Next(const FileDialogRequest& request);
};

}  // namespace gantrel
