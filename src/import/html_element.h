// What an HTML element means for the text of a mail: its kind, the few
// attributes the conversion reads, and whether its style hides it.
#pragma once

#include <cstdint>
#include <string_view>

namespace mirt::import {

enum class HtmlKind : uint8_t {
  kInline,
  kSkip,       // never shown: script, style, head, title, hidden elements
  kBlock,      // a line of its own
  kParagraph,  // a line of its own with a blank line around it
  kBreak,      // <br>
  kQuote,      // <blockquote>
  kList,       // <ul>, <ol>
  kItem,       // <li>
  kPre,        // <pre>
  kTable,
  kRow,
  kCell,
  kLink,
  kImage,
};

// The kind of the element called name (lower case, as the parser gives it).
HtmlKind HtmlKindOf(const char* name);

// The attributes the conversion reads; nullptr for those not given.
struct HtmlAttributes {
  const char* style = nullptr;
  const char* hidden = nullptr;
  const char* href = nullptr;
  const char* alt = nullptr;
  const char* start = nullptr;
  const char* className = nullptr;
};

// attrs: the parser's name, value, name, value ... list ending in a null
// name; a null list has no attributes.
HtmlAttributes ReadHtmlAttributes(const unsigned char** attrs);

// What a style attribute says about visibility. Mail hides its preheader (the
// line a mail list shows after the subject) in all of these ways; font-size
// and visibility are inherited and a descendant can set them back, the others
// hide the whole element.
struct HtmlStyle {
  bool hidesElement = false;
  int textShown = -1;  // -1 not said, 0 hidden, 1 shown again
};

// What the declarations of a style attribute say (names and values in any
// case, blanks anywhere, "!important" allowed).
HtmlStyle ReadHtmlStyle(std::string_view style);

}  // namespace mirt::import
