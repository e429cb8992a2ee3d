/*
 * Turns the text of a link request into a list of actions. The text is repaired where a browser
 * changed it, split into tokens, and each token is then read as a URI whose host picks the action:
 * the cart, a package with its dependencies, or a single asset named by the path. Only the
 * single-asset case can drop a token.
 */
#include "WebRequest.h"

#include <strings.h>

#include "text/URI.h"

namespace gantrel {

namespace {

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, so a replacement that contains `from` is not
  // replaced again.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

std::vector<std::string> SplitWebRequest(const std::string& request, bool* complete) {
  std::vector<std::string> tokens;
  if (complete) *complete = true;
  size_t i = 0;
  const size_t n = request.size();
  while (i < n) {
    if (request[i] == ' ' || request[i] == '\t') {
      ++i;
      continue;
    }
    if (request[i] == '"') {
      const size_t close = request.find('"', i + 1);
      if (close == std::string::npos) {
        if (complete) *complete = false;
        break;
      }
      // Blanks inside the quotes stay: "a b" c gives the tokens a b and c. A quote in the middle
      // of an unquoted token is an ordinary character.
      tokens.push_back(request.substr(i + 1, close - i - 1));
      i = close + 1;
    } else {
      size_t end = i;
      while (end < n && request[end] != ' ' && request[end] != '\t') ++end;
      tokens.push_back(request.substr(i, end - i));
      i = end;
    }
  }
  return tokens;
}

std::vector<WebRequestAction> ParseWebRequest(const std::string& request, const std::string& host) {
  std::vector<WebRequestAction> actions;
  if (request.empty()) return actions;
  std::string text = request;
  // Some browsers hand the link over with the slash before the asset's KUID turned into '>'.
  if (text.size() < 18 || (text[17] != '/' && text[17] != '-')) ReplaceAll(text, "><K", "/<K");
  const std::string service = "https://" + host + "/ferrox/HMKT_Search_Text.php?";
  for (std::string token : SplitWebRequest(text)) {
    // Only the escaped angle brackets are decoded here, before the URI is parsed.
    ReplaceAll(token, "%3C", "<");
    ReplaceAll(token, "%3E", ">");
    URI uri;
    uri.Set(token.c_str());
    // Skips the leading slash; an empty path is left alone so that the pointer stays on its
    // terminator.
    const char* path = uri.path[0] ? uri.path + 1 : uri.path;
    WebRequestAction action;
    if (strcasecmp(uri.host, "install-cart") == 0) {
      action.isLink = true;
      action.url = service + "textsearchID=6&Banners=1";
      action.clearCart = true;
    } else if (strcasecmp(uri.host, "install-pack") == 0) {
      action.isLink = true;
      const Brov::PString escaped = URIEscapeAll(path);
      action.url = service + "SearchCriteria=" + (escaped.Text() ? escaped.Text() : "") +
                   "&textsearchID=5&DependencyLevel=5&Banners=1";
    } else {
      action.kuid = KUID(path);
      // A path that is no KUID text names nothing to download.
      if (action.kuid.IsNull()) continue;
    }
    actions.push_back(action);
  }
  return actions;
}

}  // namespace gantrel
