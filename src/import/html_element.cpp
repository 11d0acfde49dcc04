/*
 * Maps element names to kinds through a sorted table, picks the few attributes the conversion
 * reads out of the parser's attribute list, and reads a style attribute's declarations for
 * anything that hides the element or its text. The three public functions share no state; each
 * looks at one element's name, attributes or style on its own.
 */
#include "import/html_element.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

namespace mirt::import {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// True when a CSS length or number is zero ("0", "0px", "0.0em", "0 !important").
bool IsZero(std::string_view value) {
  // Scans the leading run of '0' and '.': it must hold a '0', and what follows must not be 1 to 9.
  // So "0px" and "0.0em" are zero, while "0.5em" stops at '5' and ".5" has no '0'.
  size_t i = 0;
  bool digit = false;
  while (i < value.size() && (value[i] == '0' || value[i] == '.')) {
    digit = digit || value[i] == '0';
    ++i;
  }
  if (!digit) return false;
  return i == value.size() || !(value[i] >= '1' && value[i] <= '9');
}

struct TagKind {
  const char* name;
  HtmlKind kind;
};

// Must stay sorted by strcmp order, since HtmlKindOf searches it by halves; an entry out of place
// could be missed and read as kInline.
const TagKind kTags[] = {
    {"a", HtmlKind::kLink},           {"address", HtmlKind::kBlock},    {"article", HtmlKind::kBlock},
    {"aside", HtmlKind::kBlock},      {"blockquote", HtmlKind::kQuote}, {"br", HtmlKind::kBreak},
    {"caption", HtmlKind::kBlock},    {"center", HtmlKind::kBlock},     {"dd", HtmlKind::kBlock},
    {"div", HtmlKind::kBlock},        {"dl", HtmlKind::kParagraph},     {"dt", HtmlKind::kBlock},
    {"figcaption", HtmlKind::kBlock}, {"figure", HtmlKind::kBlock},     {"footer", HtmlKind::kBlock},
    {"form", HtmlKind::kBlock},       {"h1", HtmlKind::kParagraph},     {"h2", HtmlKind::kParagraph},
    {"h3", HtmlKind::kParagraph},     {"h4", HtmlKind::kParagraph},     {"h5", HtmlKind::kParagraph},
    {"h6", HtmlKind::kParagraph},     {"head", HtmlKind::kSkip},        {"header", HtmlKind::kBlock},
    {"hr", HtmlKind::kBlock},         {"img", HtmlKind::kImage},        {"li", HtmlKind::kItem},
    {"main", HtmlKind::kBlock},       {"nav", HtmlKind::kBlock},        {"ol", HtmlKind::kList},
    {"p", HtmlKind::kParagraph},      {"pre", HtmlKind::kPre},          {"script", HtmlKind::kSkip},
    {"section", HtmlKind::kBlock},    {"style", HtmlKind::kSkip},       {"table", HtmlKind::kTable},
    {"td", HtmlKind::kCell},          {"template", HtmlKind::kSkip},    {"th", HtmlKind::kCell},
    {"title", HtmlKind::kSkip},       {"tr", HtmlKind::kRow},           {"ul", HtmlKind::kList},
};

}  // namespace

HtmlAttributes ReadHtmlAttributes(const unsigned char** attrs) {
  HtmlAttributes a;
  if (!attrs) return a;
  // Walks name and value pairs until a null name. A null value reads as "", so a bare attribute
  // such as hidden still counts as given. A repeated name keeps its last value.
  for (size_t i = 0; attrs[i]; i += 2) {
    const char* name = reinterpret_cast<const char*>(attrs[i]);
    const char* value = attrs[i + 1] ? reinterpret_cast<const char*>(attrs[i + 1]) : "";
    if (std::strcmp(name, "style") == 0)
      a.style = value;
    else if (std::strcmp(name, "hidden") == 0)
      a.hidden = value;
    else if (std::strcmp(name, "href") == 0)
      a.href = value;
    else if (std::strcmp(name, "alt") == 0)
      a.alt = value;
    else if (std::strcmp(name, "start") == 0)
      a.start = value;
    else if (std::strcmp(name, "class") == 0)
      a.className = value;
  }
  return a;
}

HtmlStyle ReadHtmlStyle(std::string_view style) {
  HtmlStyle v;
  while (!style.empty()) {
    const size_t semi = style.find(';');
    std::string_view decl = style.substr(0, semi);
    // A declaration with no ';' after it takes the rest of the text. Empty pieces, and pieces
    // without ':', are skipped below.
    style = semi == std::string_view::npos ? std::string_view() : style.substr(semi + 1);
    const size_t colon = decl.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name, value;
    // Blanks are dropped everywhere and letters lowered, so "Display : NONE !important" gives
    // "none!important"; the prefix tests below still match it.
    for (char c : decl.substr(0, colon))
      if (!IsSpace(c)) name += Lower(c);
    for (char c : decl.substr(colon + 1))
      if (!IsSpace(c)) value += Lower(c);
    if (name == "display") {
      if (value.compare(0, 4, "none") == 0) v.hidesElement = true;
    } else if (name == "max-height" || name == "opacity") {
      if (IsZero(value)) v.hidesElement = true;
    } else if (name == "visibility" || name == "font-size") {
      const bool hidden = name == "visibility" ? value.compare(0, 6, "hidden") == 0 : IsZero(value);
      // Both font-size and visibility can hide; the later declaration of
      // either shows the text only when neither hides it.
      if (hidden)
        v.textShown = 0;
      else if (v.textShown != 0)
        v.textShown = 1;
    }
  }
  return v;
}

HtmlKind HtmlKindOf(const char* name) {
  const TagKind* end = std::end(kTags);
  // Compares by exact bytes, so only lower-case names match; anything not in the table is kInline.
  const TagKind* it = std::lower_bound(std::begin(kTags), end, name,
                                       [](const TagKind& t, const char* n) { return std::strcmp(t.name, n) < 0; });
  return it != end && std::strcmp(it->name, name) == 0 ? it->kind : HtmlKind::kInline;
}

}  // namespace mirt::import
