#pragma once
// The notification message of the main frame (WM_USER+0xA0): its first parameter is a text
// the sender made with the engine's allocator, which the frame frees once it has shown it;
// its second the message a click on the notification sends back (0 for none).
//
// A sender on the user-interface thread has it handled at once. Any other thread posts it and
// goes on: that thread may be one the user-interface thread is waiting for (a panel list
// stopping its dependency lookup), so it must never wait for the frame.
#include "Dispatcher.h"

#include <cstdint>
#include <string>

namespace gantrel {

inline constexpr uint32_t WM_USER_NOTIFY = WM_USER + 0xA0;
// The click message of the connection notifications: the settings dialog's internet page.
inline constexpr uint32_t WM_INTERNET_SETTINGS = WM_USER + 0x9F;
inline constexpr uint32_t WM_SECOND_INSTANCE = WM_USER + 0x94;
// The search worker's end; the frame takes it and does nothing with it.
inline constexpr uint32_t WM_SEARCH_THREAD_ENDED = WM_USER + 0x71;

// Connection notifications.
inline constexpr uint32_t IDS_NOTIFY_CONNECTION_FAILED = 271;
inline constexpr uint32_t IDS_NOTIFY_NOT_LOGGED_IN = 162;

// A copy of `text` in a block of the engine's allocator; null when there is no memory.
std::string* NewNotifyText(const std::string& text);
// Destroys and frees a text of NewNotifyText; null is ignored.
void DeleteNotifyText(std::string* text);
// Texts made and not yet freed (every one is freed exactly once).
long LiveNotifyTexts();

// Hands `text` (from NewNotifyText) over to the frame with the click message. The frame owns
// it from then on; when the frame does not exist the text is freed here and false answered.
bool SendUserNotify(Dispatcher& dispatcher, uint32_t frame, std::string* text, uint32_t clickMessage);

}  // namespace gantrel
