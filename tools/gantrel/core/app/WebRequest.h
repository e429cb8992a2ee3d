#pragma once
// Links of the program's URL protocol that the desktop hands over ("FerroxClassic://..."): a
// request holds one or more of them, separated by blanks or tabs (a token that begins with a
// double quote runs to the next one). Each link either lists download-service assets for the
// downloads panel (the cart, or a package with its dependencies) or names one asset.
#include <string>
#include <vector>

#include "values/KUID.h"

namespace gantrel {

struct WebRequestAction {
  // A download-service link for the downloads panel (url, clearCart), or one asset (kuid).
  bool isLink = false;
  std::string url;
  bool clearCart = false;
  KUID kuid;
};

// The tokens of a request; a quoted token without its closing quote ends the list (the tokens
// before it stay). `complete` (optional) tells whether the whole request was read.
std::vector<std::string> SplitWebRequest(const std::string& request, bool* complete = nullptr);

// The actions of a request, in order. `host` is the download service's host ("host[:port]");
// the links are https. A link whose path is no KUID text gives no action.
std::vector<WebRequestAction> ParseWebRequest(const std::string& request, const std::string& host);

}  // namespace gantrel
