#pragma once
// The clipboard's Unicode text (UTF-8 here), behind an interface so tests can look at it.
#include <string>

namespace gantrel {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual void SetText(const std::string& text) = 0;
  // Empty when the clipboard holds no text.
  virtual std::string GetText() = 0;
};

// A clipboard of the process's own.
class MemoryClipboard : public Clipboard {
 public:
  void SetText(const std::string& text) override { text_ = text; }
  std::string GetText() override { return text_; }

 private:
  std::string text_;
};

}  // namespace gantrel
