/*
 * Plays back scripted answers in place of real choosers: each call records its request, then takes
 * one answer off the front of the queue, and an exhausted queue counts as a cancel.
 */
#include "FileDialogs.h"

namespace gantrel {

std::vector<std::string> ScriptedFileDialogs::Next(const FileDialogRequest& request) {
  requests.push_back(request);
  if (answers.empty()) return {};
  std::vector<std::string> next = std::move(answers.front());
  answers.pop_front();
  return next;
}

bool ScriptedFileDialogs::OpenFiles(const FileDialogRequest& request, std::vector<std::string>& chosen) {
  chosen = Next(request);
  // A request for one file keeps only the first path of a longer answer.
  if (!request.multiple && chosen.size() > 1) chosen.resize(1);
  return !chosen.empty();
}

bool ScriptedFileDialogs::SaveFile(const FileDialogRequest& request, std::string& chosen) {
  std::vector<std::string> next = Next(request);
  chosen = next.empty() ? std::string() : next.front();
  return !next.empty();
}

bool ScriptedFileDialogs::PickFolder(const FileDialogRequest& request, std::string& chosen) {
  return SaveFile(request, chosen);
}

}  // namespace gantrel
