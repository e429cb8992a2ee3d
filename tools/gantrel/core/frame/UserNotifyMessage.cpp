/*
 * Makes, counts and frees the heap strings that carry a notification to the frame. SendUserNotify
 * takes over the text in each case: a delivered message leaves it to the frame, a failed one frees
 * it here, so the caller must not touch it afterwards.
 */
#include "UserNotifyMessage.h"

#include "brov/base/Alloc.h"

#include <atomic>
#include <new>

namespace gantrel {

namespace {
std::atomic<long> gLiveTexts{0};
}  // namespace

long LiveNotifyTexts() { return gLiveTexts.load(); }

std::string* NewNotifyText(const std::string& text) {
  void* block = Brov::Alloc::New(sizeof(std::string));
  if (!block) return nullptr;
  try {
    std::string* made = new (block) std::string(text);
    ++gLiveTexts;
    return made;
  } catch (...) {
    // Copying the string can throw; the raw block then goes back without a destructor call and the
    // count stays as it was.
    Brov::Alloc::Delete(block);
    return nullptr;
  }
}

void DeleteNotifyText(std::string* text) {
  if (!text) return;
  --gLiveTexts;
  text->~basic_string();
  Brov::Alloc::Delete(text);
}

bool SendUserNotify(Dispatcher& dispatcher, uint32_t frame, std::string* text, uint32_t clickMessage) {
  if (!text) return false;
  const Message m{WM_USER_NOTIFY, reinterpret_cast<uintptr_t>(text), static_cast<intptr_t>(clickMessage)};
  if (dispatcher.OnUserInterfaceThread()) {
    // Handled at once; a frame that is not there answers 0 and never took the text.
    if (dispatcher.Send(frame, m) != 0) return true;
  } else if (dispatcher.Post(frame, m)) {
    return true;
  }
  DeleteNotifyText(text);
  return false;
}

}  // namespace gantrel
