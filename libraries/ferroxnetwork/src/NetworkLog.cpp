#include "NetworkLog.h"

#include <cstdarg>
#include <cstring>

#include "brov/base/AnsiString.h"
#include "log/LogChannel.h"
#include "text/URI.h"

namespace {

// Diagnostic level of the engine log.
constexpr int kDiagnosticLevel = 3;

bool IsQuerySeparator(char c) { return c == '?' || c == '&' || c == ';'; }

// Replaces the value of every "password" query parameter by "***".
std::string MaskPasswordValues(const std::string& text) {
  const size_t query = text.find('?');
  if (query == std::string::npos) return text;
  std::string out = text.substr(0, query);
  size_t i = query;
  static constexpr char kKey[] = "password=";
  constexpr size_t kKeyLength = sizeof(kKey) - 1;
  while (i < text.size()) {
    out += text[i];  // the separator
    ++i;
    if (text.size() - i >= kKeyLength && strncasecmp(text.c_str() + i, kKey, kKeyLength) == 0) {
      out.append(text, i, kKeyLength);
      out += "***";
      i += kKeyLength;
      while (i < text.size() && !IsQuerySeparator(text[i])) ++i;
      continue;
    }
    while (i < text.size() && !IsQuerySeparator(text[i])) out += text[i++];
  }
  return out;
}

// Leaves out a password written into the address ("user:password@host").
std::string WithoutAddressPassword(const char* target) {
  std::string text = target;
  const size_t scheme = text.find("://");
  if (scheme == std::string::npos) return text;
  const size_t start = scheme + 3;
  size_t end = text.find_first_of("/?#", start);
  if (end == std::string::npos) end = text.size();
  const size_t at = text.rfind('@', end - 1);
  if (at == std::string::npos || at < start) return text;
  URI uri;
  if (uri.Set(target)) return uri.GetDisplayString().Text();
  // Too long for the fixed parts of a URI: cut the password out by hand.
  const size_t colon = text.find(':', start);
  if (colon != std::string::npos && colon < at) text.erase(colon, at - colon);
  return text;
}

}  // namespace

void NetworkLog(const char* format, ...) {
  Brov::AnsiString text;
  va_list args;
  va_start(args, format);
  text.Add(format, args);
  va_end(args);
  Ferrox::LogChannelWrite(kNetworkLogChannel, kDiagnosticLevel, text);
}

std::string NetworkLogSafeTarget(const char* target) {
  if (!target) return std::string();
  return MaskPasswordValues(WithoutAddressPassword(target));
}
