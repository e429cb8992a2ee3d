/*
 * Turns setting values passed in by the caller into view choices; nothing here reads a setting or
 * keeps state.
 */
#include "HomeViewRules.h"

namespace gantrel {

int IconSizeFromSetting(int iconSize) { return iconSize == 1 ? 16 : 32; }

bool StartsInThumbnailView(int defaultView) { return defaultView == 1; }

uint32_t ViewCaptionStringId(bool textView) { return textView ? 179 : 180; }

bool SkipStartupUpdate(bool noUpdateSwitch, bool dontAutoUpdate) { return noUpdateSwitch || dontAutoUpdate; }

}  // namespace gantrel
