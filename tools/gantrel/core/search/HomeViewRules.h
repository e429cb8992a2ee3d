#pragma once
// Small rules of the main asset view read from the settings: the status icon size, the view
// it starts in, its caption and whether start-up asks the download service for updates.
#include <cstdint>

namespace gantrel {

// "Settings\Misc" `IconSize`: 1 gives 16-pixel icons, anything else 32.
int IconSizeFromSetting(int iconSize);
// "Settings\Misc" `DefaultView`: 1 starts in the thumbnail view, anything else the text view.
bool StartsInThumbnailView(int defaultView);
// The caption's string: 179 "Assets (Text View)" or 180 "Assets (Thumbnail View)".
uint32_t ViewCaptionStringId(bool textView);
// Start-up skips the asset update when either the "noupdate" switch or the user's
// `DontAutoUpdate` setting says so.
bool SkipStartupUpdate(bool noUpdateSwitch, bool dontAutoUpdate);

}  // namespace gantrel
