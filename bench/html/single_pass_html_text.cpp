// The HTML-to-text converter the importer used before it read HTML with
// libxml2: one pass over the bytes, no tree, 55 entity names. Kept here only
// as the benchmark's baseline.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "text/utf8.h"

namespace mirt::bench {
using mirt::AppendUtf8;

namespace {

// ASCII-only case folding: bytes outside A–Z, including UTF-8 lead and continuation bytes, pass
// through unchanged.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// NUL, values past U+10FFFF and UTF-16 surrogate halves become U+FFFD before encoding, so
// AppendUtf8 only ever receives encodable scalar values.
void AppendCodePoint(uint32_t cp, std::string& out) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  AppendUtf8(cp, out);
}

struct Entity {
  const char* name;
  uint32_t cp;
};
// The named references mail actually uses; others stay as written.
const Entity kEntities[] = {
    {"amp", '&'},      {"lt", '<'},       {"gt", '>'},       {"quot", '"'},      {"apos", '\''},    {"nbsp", 0xA0},
    {"copy", 0xA9},    {"reg", 0xAE},     {"trade", 0x2122}, {"hellip", 0x2026}, {"mdash", 0x2014}, {"ndash", 0x2013},
    {"lsquo", 0x2018}, {"rsquo", 0x2019}, {"ldquo", 0x201C}, {"rdquo", 0x201D},  {"bull", 0x2022},  {"euro", 0x20AC},
    {"laquo", 0xAB},   {"raquo", 0xBB},   {"middot", 0xB7},  {"times", 0xD7},    {"divide", 0xF7},  {"deg", 0xB0},
    {"plusmn", 0xB1},  {"para", 0xB6},    {"sect", 0xA7},    {"cent", 0xA2},     {"pound", 0xA3},   {"yen", 0xA5},
    {"shy", 0xAD},     {"iexcl", 0xA1},   {"iquest", 0xBF},  {"szlig", 0xDF},    {"eacute", 0xE9},  {"egrave", 0xE8},
    {"ecirc", 0xEA},   {"agrave", 0xE0},  {"aacute", 0xE1},  {"acirc", 0xE2},    {"auml", 0xE4},    {"ouml", 0xF6},
    {"uuml", 0xFC},    {"Auml", 0xC4},    {"Ouml", 0xD6},    {"Uuml", 0xDC},     {"ccedil", 0xE7},  {"ntilde", 0xF1},
    {"oacute", 0xF3},  {"uacute", 0xFA},  {"iacute", 0xED},  {"Eacute", 0xC9},   {"aring", 0xE5},   {"oslash", 0xF8},
    {"aelig", 0xE6},
};

// Decodes the reference at html[i] ('&'); returns the bytes it used, 0 when it
// is no reference (the '&' is then text).
size_t DecodeReference(std::string_view html, size_t i, std::string& out) {
  // The body between '&' and ';' must be 1 to 11 bytes. "&amp;" at i=0 gives semi=4 and returns 5.
  // "&;", or a semicolon 13 or more bytes away, leaves the '&' as text.
  const size_t semi = html.find(';', i + 1);
  if (semi == std::string_view::npos || semi - i > 12 || semi == i + 1) return 0;
  std::string_view body = html.substr(i + 1, semi - i - 1);
  // body is never empty here, because semi == i + 1 was already rejected.
  if (body[0] == '#') {
    uint32_t cp = 0;
    const bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
    size_t k = hex ? 2 : 1;
    // "&#;" and "&#x;" carry no digits, so they are not references.
    if (k >= body.size()) return 0;
    for (; k < body.size(); ++k) {
      const char c = body[k];
      int d;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (hex && Lower(c) >= 'a' && Lower(c) <= 'f')
        d = Lower(c) - 'a' + 10;
      else
        return 0;
      cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(d);
      // Clamping to 0x110000 keeps the accumulator from wrapping on long digit runs and still
      // lands in AppendCodePoint's U+FFFD case. For example, "&#x41;" yields 0x41, which is 'A',
      // and returns 6.
      if (cp > 0x10FFFF) cp = 0x110000;
    }
    AppendCodePoint(cp, out);
    return semi - i + 1;
  }
  // The lookup is linear and case-sensitive: "&Auml;" and "&auml;" are distinct entries, and
  // "&AMP;" matches nothing.
  for (const Entity& e : kEntities) {
    if (body == e.name) {
      AppendCodePoint(e.cp, out);
      return semi - i + 1;
    }
  }
  return 0;
}

bool IsOneOf(std::string_view name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (name == n) return true;
  return false;
}

// Each Converter handles one document. Run walks html_ once, sending each '<' to Tag, each '&' to
// DecodeReference and every other run of bytes to Text. Text writes into out_ under the
// whitespace, skip, pre and link state that the tag handlers set.
class Converter {
 public:
  explicit Converter(std::string_view html) : html_(html) {}

  std::string Run() {
    size_t i = 0;
    while (i < html_.size()) {
      const char c = html_[i];
      if (c == '<') {
        i = Tag(i);
      } else if (c == '&') {
        std::string decoded;
        const size_t used = DecodeReference(html_, i, decoded);
        if (used) {
          Text(decoded);
          i += used;
        } else {
          Text("&");
          ++i;
        }
      } else {
        // A plain-text run extends to the next '<' or '&', so one Text call covers the whole run.
        size_t j = i;
        while (j < html_.size() && html_[j] != '<' && html_[j] != '&') ++j;
        Text(html_.substr(i, j - i));
        i = j;
      }
    }
    while (!out_.empty() && (out_.back() == '\n' || out_.back() == ' ')) out_.pop_back();
    // Trailing spaces and newlines were trimmed just above, so the result never ends in a blank
    // line.
    return out_;
  }

 private:
  void Text(std::string_view t) {
    // Inside script, style, head or title nothing is written, not even to the link text.
    if (skipDepth_) return;
    // linkText_ keeps the raw text, before whitespace collapsing, for the comparison with href_
    // when the link closes.
    if (linkOpen_) linkText_.append(t);
    for (char c : t) {
      if (pre_) {
        if (c == '\r') continue;
        out_ += c;
        continue;
      }
      // Any run of whitespace collapses to one pending space. That space is written only before
      // the next visible character, and never at the start of the output or of a line.
      if (IsSpace(c)) {
        pendingSpace_ = true;
        continue;
      }
      if (pendingSpace_ && !out_.empty() && out_.back() != '\n' && out_.back() != ' ') out_ += ' ';
      pendingSpace_ = false;
      out_ += c;
    }
  }

  // Ensures out_ ends in at least `lines` newlines, counting at most two that are already there.
  // For example, "Hi  " with Break(2) is trimmed to "Hi" and gets "\n\n"; a following Break(1)
  // finds two newlines and adds none. Empty output gets nothing, so leading block tags produce no
  // blank lines.
  void Break(int lines) {
    pendingSpace_ = false;
    while (!out_.empty() && out_.back() == ' ') out_.pop_back();
    if (out_.empty()) return;
    int have = 0;
    for (size_t k = out_.size(); k > 0 && out_[k - 1] == '\n' && have < 2; --k) ++have;
    while (have < lines) {
      out_ += '\n';
      ++have;
    }
  }

  // Handles the tag at html_[i] ('<'); returns where the text goes on.
  size_t Tag(size_t i) {
    // An unterminated comment swallows the rest of the document.
    if (html_.compare(i, 4, "<!--") == 0) {
      const size_t end = html_.find("-->", i + 4);
      return end == std::string_view::npos ? html_.size() : end + 3;
    }
    size_t j = i + 1;
    const bool closing = j < html_.size() && html_[j] == '/';
    if (closing) ++j;
    const size_t nameStart = j;
    while (j < html_.size() && ((html_[j] >= 'a' && html_[j] <= 'z') || (html_[j] >= 'A' && html_[j] <= 'Z') ||
                                (html_[j] >= '0' && html_[j] <= '9')))
      ++j;
    const bool letter = nameStart < html_.size() && ((html_[nameStart] >= 'a' && html_[nameStart] <= 'z') ||
                                                     (html_[nameStart] >= 'A' && html_[nameStart] <= 'Z'));
    // A '<' followed by neither a letter nor '!' or '?' is text: "a < b" writes "a <" and then "
    // b". "<!DOCTYPE ...>" passes with an empty name, which Apply ignores.
    if (!letter && !(j < html_.size() && (html_[j] == '!' || html_[j] == '?'))) {
      Text("<");
      return i + 1;
    }
    std::string name;
    for (size_t k = nameStart; k < j; ++k) name += Lower(html_[k]);
    // Find the end of the tag, skipping quoted attribute values.
    size_t end = j;
    char quote = 0;
    for (; end < html_.size(); ++end) {
      const char c = html_[end];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        break;
      }
    }
    // A tag with no closing '>' ends the conversion, and everything after it is dropped.
    if (end >= html_.size()) return html_.size();
    std::string_view attrs = html_.substr(j, end - j);
    Apply(name, closing, attrs);
    return end + 1;
  }

  void Apply(const std::string& name, bool closing, std::string_view attrs) {
    // A head that is never closed must not hide the body.
    if (name == "body") skipDepth_ = 0;
    // Skipped elements nest by count, and a stray close at depth zero is ignored. A <body> tag
    // resets the count first, so an unclosed head cannot hide the body.
    if (IsOneOf(name, {"script", "style", "head", "title"})) {
      if (!closing)
        ++skipDepth_;
      else if (skipDepth_)
        --skipDepth_;
      return;
    }
    if (skipDepth_) return;
    if (name == "br") {
      if (pre_)
        out_ += '\n';
      else
        Break(1), forcedBreak();
    } else if (IsOneOf(name, {"p", "h1", "h2", "h3", "h4", "h5", "h6", "blockquote", "ul", "ol", "table", "dl"})) {
      Break(2);
    } else if (name == "pre") {
      Break(2);
      pre_ = !closing;
    } else if (IsOneOf(name, {"div", "tr", "dd", "dt", "hr", "section", "article", "header", "footer"})) {
      Break(1);
    } else if (name == "li") {
      Break(1);
      if (!closing) out_ += "- ";
    } else if (IsOneOf(name, {"td", "th"})) {
      // Table cells are separated by a space rather than a line break, unless the cell starts a
      // line.
      if (!closing && !out_.empty() && out_.back() != '\n') pendingSpace_ = true;
    } else if (name == "a") {
      if (!closing) {
        href_ = AttributeValue(attrs, "href");
        linkText_.clear();
        linkOpen_ = true;
      } else if (linkOpen_) {
        linkOpen_ = false;
        const bool useful = !href_.empty() && href_[0] != '#' && href_.compare(0, 11, "javascript:") != 0 &&
                            href_ != linkText_ && "mailto:" + linkText_ != href_;
        if (useful) {
          std::string decoded;
          // References in the href, such as "&amp;" in query strings, are decoded, and any '&'
          // that is not a reference is copied as it stands.
          for (size_t k = 0; k < href_.size();) {
            size_t used = href_[k] == '&' ? DecodeReference(href_, k, decoded) : 0;
            if (used)
              k += used;
            else
              decoded += href_[k++];
          }
          Text(" <" + decoded + ">");
        }
      }
    } else if (name == "img" && !closing) {
      const std::string alt = AttributeValue(attrs, "alt");
      if (!alt.empty()) Text("[" + alt + "]");
    }
  }

  // After <br> a following blank must not start the next line.
  void forcedBreak() { pendingSpace_ = false; }

  // Scans name[=value] pairs, lower-casing the names. A quoted value ends at the matching quote
  // and an unquoted one at whitespace. Returns the first match, or an empty string when the
  // attribute is absent, which cannot be told apart from an empty value.
  static std::string AttributeValue(std::string_view attrs, std::string_view want) {
    size_t i = 0;
    while (i < attrs.size()) {
      while (i < attrs.size() && (IsSpace(attrs[i]) || attrs[i] == '/')) ++i;
      const size_t nameStart = i;
      while (i < attrs.size() && !IsSpace(attrs[i]) && attrs[i] != '=' && attrs[i] != '/') ++i;
      std::string name;
      for (size_t k = nameStart; k < i; ++k) name += Lower(attrs[k]);
      while (i < attrs.size() && IsSpace(attrs[i])) ++i;
      std::string value;
      if (i < attrs.size() && attrs[i] == '=') {
        ++i;
        while (i < attrs.size() && IsSpace(attrs[i])) ++i;
        if (i < attrs.size() && (attrs[i] == '"' || attrs[i] == '\'')) {
          const char q = attrs[i++];
          const size_t close = attrs.find(q, i);
          const size_t stop = close == std::string_view::npos ? attrs.size() : close;
          value.assign(attrs.substr(i, stop - i));
          i = stop + 1;
        } else {
          const size_t start = i;
          while (i < attrs.size() && !IsSpace(attrs[i])) ++i;
          value.assign(attrs.substr(start, i - start));
        }
      }
      if (name == want) return value;
      // A byte that starts no name, such as a leading '=', is stepped over so the loop always
      // advances.
      if (i == nameStart) ++i;
    }
    return std::string();
  }

  std::string_view html_;
  std::string out_;
  bool pendingSpace_ = false;
  bool pre_ = false;
  // skipDepth_ counts the script, style, head and title elements that are currently open.
  int skipDepth_ = 0;
  bool linkOpen_ = false;
  std::string href_, linkText_;
};

}  // namespace

// Each call builds a fresh Converter, so no state carries over from one document to the next.
std::string SinglePassHtmlToText(std::string_view html) { return Converter(html).Run(); }

}  // namespace mirt::bench
