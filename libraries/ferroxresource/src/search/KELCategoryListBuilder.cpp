#include "search/KELCategoryListBuilder.h"

namespace {

bool IsCodeEnd(char c) { return c == 0 || c == ';' || c == '|'; }

}  // namespace

KELCategoryListBuilder::KELCategoryListBuilder(const char* list) : m_text(list ? list : "") {
  const char* p = m_text.c_str();
  for (;;) {
    const char* code = p;
    while (!IsCodeEnd(*p)) ++p;
    m_held.emplace(code, static_cast<size_t>(p - code));
    if (*p != ';') break;
    ++p;
  }
  m_open = *p == 0;
}

bool KELCategoryListBuilder::Holds(const char* code, const char* end) const {
  bool negate = false;
  while (*code == '-') {
    negate = !negate;
    ++code;
  }
  // Nothing after the dashes: at the end of the offered list or its '|' the answer is the
  // negation alone; before a ';' the empty code is asked for.
  if (code == end && *end != ';') return negate;
  const bool found = m_held.find(std::string_view(code, static_cast<size_t>(end - code))) != m_held.end();
  return found != negate;
}

void KELCategoryListBuilder::Append(const char* list) {
  const char* p = list ? list : "";
  while (*p && *p != '|') {
    while (*p == ';') ++p;
    if (*p == 0 || *p == '|') break;
    const char* code = p;
    while (!IsCodeEnd(*p)) ++p;
    if (Holds(code, p)) continue;
    const bool wasEmpty = m_text.empty();
    if (!wasEmpty) m_text += ';';
    m_text.append(code, static_cast<size_t>(p - code));
    if (!m_open) continue;
    // An empty text held the empty code; the code now takes its place.
    if (wasEmpty) m_held.clear();
    m_held.emplace(code, static_cast<size_t>(p - code));
  }
}
