/*
 * Records the user's ticks and notifies the caller's window, and builds the clipboard text.
 */
#include "YesNoList.h"

#include "frame/Dispatcher.h"

namespace gantrel {

void YesNoList::Accept(const std::vector<bool>& ticks, Dispatcher& dispatcher) {
  for (size_t i = 0; i < items_.size(); ++i) items_[i].choice = i < ticks.size() && ticks[i];
  // Sent after the choices are stored, so its handler can read them; message 0 sends nothing.
  if (message_ != 0) dispatcher.Send(window_, {message_, 0, 0});
}

std::string YesNoList::CopyText(const std::vector<size_t>& selected) const {
  std::string out;
  for (size_t row : selected)
    if (row < items_.size()) out += items_[row].text + "\r\n";
  return out;
}

}  // namespace gantrel
