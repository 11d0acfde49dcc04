// HtmlToText of mail_text.h. libxml2's HTML parser reads the document (it
// closes what the author left open and puts stray tags where a browser would)
// and reports elements and text through SAX callbacks, so memory follows the
// nesting depth, never the document's size; a writer here turns the callbacks
// into lines with their quote markers, list markers and indentation.
#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "import/html_entities.h"
#include "import/mail_text.h"

namespace mirt::import {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// IsValidUtf8 with a quick pass over the ASCII that most HTML is.
bool IsAsciiOrUtf8(std::string_view s) {
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    if (word & 0x8080808080808080ull) break;
  }
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i == s.size() || IsValidUtf8(s.substr(i));
}

bool OnlyNoBreakSpaces(std::string_view s) {
  for (size_t i = 0; i + 1 < s.size(); i += 2)
    if (s[i] != '\xC2' || s[i + 1] != '\xA0') return false;
  return s.size() % 2 == 0;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Lower(s[i]) != prefix[i]) return false;
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// The attributes the conversion reads; nullptr for those not given.
struct Attributes {
  const char* style = nullptr;
  const char* hidden = nullptr;
  const char* href = nullptr;
  const char* alt = nullptr;
  const char* start = nullptr;
};

Attributes ReadAttributes(const xmlChar** attrs) {
  Attributes a;
  if (!attrs) return a;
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
  }
  return a;
}

// What a style attribute says about visibility. Mail hides its preheader (the
// line a mail list shows after the subject) in all of these ways; font-size
// and visibility are inherited and a descendant can set them back, the others
// hide the whole element.
struct StyleVisibility {
  bool hidesElement = false;
  int textShown = -1;  // -1 not said, 0 hidden, 1 shown again
};

// True when a CSS length or number is zero ("0", "0px", "0.0em", "0 !important").
bool IsZero(std::string_view value) {
  size_t i = 0;
  bool digit = false;
  while (i < value.size() && (value[i] == '0' || value[i] == '.')) {
    digit = digit || value[i] == '0';
    ++i;
  }
  if (!digit) return false;
  return i == value.size() || !(value[i] >= '1' && value[i] <= '9');
}

StyleVisibility ReadStyle(std::string_view style) {
  StyleVisibility v;
  while (!style.empty()) {
    const size_t semi = style.find(';');
    std::string_view decl = style.substr(0, semi);
    style = semi == std::string_view::npos ? std::string_view() : style.substr(semi + 1);
    const size_t colon = decl.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name, value;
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

enum class Kind : uint8_t {
  kInline,
  kSkip,        // never shown: script, style, head, title, hidden elements
  kBlock,       // a line of its own
  kParagraph,   // a line of its own with a blank line around it
  kBreak,       // <br>
  kQuote,       // <blockquote>
  kList,        // <ul>, <ol>
  kItem,        // <li>
  kPre,         // <pre>
  kTable,
  kRow,
  kCell,
  kLink,
  kImage,
};

struct TagKind {
  const char* name;
  Kind kind;
};

const TagKind kTags[] = {
    {"a", Kind::kLink},          {"address", Kind::kBlock},   {"article", Kind::kBlock},
    {"aside", Kind::kBlock},     {"blockquote", Kind::kQuote}, {"br", Kind::kBreak},
    {"caption", Kind::kBlock},   {"center", Kind::kBlock},    {"dd", Kind::kBlock},
    {"div", Kind::kBlock},       {"dl", Kind::kParagraph},    {"dt", Kind::kBlock},
    {"figcaption", Kind::kBlock}, {"figure", Kind::kBlock},   {"footer", Kind::kBlock},
    {"form", Kind::kBlock},      {"h1", Kind::kParagraph},    {"h2", Kind::kParagraph},
    {"h3", Kind::kParagraph},    {"h4", Kind::kParagraph},    {"h5", Kind::kParagraph},
    {"h6", Kind::kParagraph},    {"head", Kind::kSkip},       {"header", Kind::kBlock},
    {"hr", Kind::kBlock},        {"img", Kind::kImage},       {"li", Kind::kItem},
    {"main", Kind::kBlock},      {"nav", Kind::kBlock},       {"ol", Kind::kList},
    {"p", Kind::kParagraph},     {"pre", Kind::kPre},         {"script", Kind::kSkip},
    {"section", Kind::kBlock},   {"style", Kind::kSkip},      {"table", Kind::kTable},
    {"td", Kind::kCell},         {"template", Kind::kSkip},   {"th", Kind::kCell},
    {"title", Kind::kSkip},      {"tr", Kind::kRow},          {"ul", Kind::kList},
};

// libxml2 gives element names in lower case.
Kind KindOf(const char* name) {
  const TagKind* end = std::end(kTags);
  const TagKind* it = std::lower_bound(std::begin(kTags), end, name,
                                       [](const TagKind& t, const char* n) { return std::strcmp(t.name, n) < 0; });
  return it != end && std::strcmp(it->name, name) == 0 ? it->kind : Kind::kInline;
}

// An open element, kept until the parser closes it.
struct Frame {
  Kind kind = Kind::kInline;
  bool dropped = false;    // this element's subtree is left out (see skipDepth_)
  bool textHidden = false;  // inherited: font-size 0 or visibility hidden
  bool ownList = false;    // kItem outside any list: it opened lists_'s entry
  size_t linkStart = 0;    // kLink: where its text begins in the output
  std::string href;        // kLink
};

struct List {
  bool ordered = false;
  long next = 1;
  size_t indent = 0;  // continuation indent of the item being written
};

// More open elements than any mail has: beyond it the parser's search of
// its open elements for every end tag would make hostile input quadratic.
constexpr size_t kMaxOpenElements = 256;
// Quote markers and list indentation shown at most, so that a deep document
// cannot multiply its size by repeating a long prefix on every line.
constexpr int kMaxQuoteMarks = 20;
constexpr size_t kMaxIndent = 24;

class Converter {
 public:
  explicit Converter(htmlParserCtxtPtr ctxt) : ctxt_(ctxt) {}

  // The parser was stopped: the document is too deep to be read as HTML.
  bool GaveUp() const { return gaveUp_; }

  std::string Take() {
    while (!out_.empty() && (out_.back() == '\n' || out_.back() == ' ')) out_.pop_back();
    return std::move(out_);
  }

  void Start(const char* name, const xmlChar** attrs) {
    Frame f;
    f.kind = KindOf(name);
    if (frames_.size() >= kMaxOpenElements) {
      gaveUp_ = true;
      xmlStopParser(ctxt_);
      return;
    }
    const Attributes a = ReadAttributes(attrs);
    f.textHidden = !frames_.empty() && frames_.back().textHidden;
    if (a.style) {
      const StyleVisibility v = ReadStyle(a.style);
      if (v.hidesElement) f.dropped = true;
      if (v.textShown >= 0) f.textHidden = v.textShown == 0;
    }
    if (a.hidden || f.kind == Kind::kSkip) f.dropped = true;
    if (f.dropped || skipDepth_) {
      if (f.dropped) ++skipDepth_;
      frames_.push_back(std::move(f));
      return;
    }
    switch (f.kind) {
      case Kind::kBlock: Break(1); break;
      case Kind::kParagraph: Break(2); break;
      case Kind::kBreak: LineBreak(); break;
      case Kind::kQuote:
        Break(1);
        ++quoteDepth_;
        break;
      case Kind::kList: {
        Break(lists_.empty() ? 2 : 1);
        List l;
        l.ordered = std::strcmp(name, "ol") == 0;
        if (a.start) l.next = std::clamp(std::strtol(a.start, nullptr, 10), -1000000000L, 1000000000L);
        l.indent = lists_.empty() ? 0 : lists_.back().indent;
        lists_.push_back(l);
        break;
      }
      case Kind::kItem:
        // An <li> outside any list is a list of its own while it lasts.
        if (lists_.empty()) {
          lists_.push_back(List());
          f.ownList = true;
        }
        Item();
        break;
      case Kind::kPre:
        Break(2);
        ++preDepth_;
        preStart_ = true;
        break;
      case Kind::kTable: Break(2); break;
      case Kind::kRow: Break(1); break;
      case Kind::kCell:
        if (!atLineStart_ && lineHasText_) pendingSpace_ = true;
        break;
      case Kind::kLink:
        if (a.href) {
          // Browsers drop line ends and tabs inside an address.
          for (char c : Trim(a.href))
            if (c != '\n' && c != '\r' && c != '\t') f.href += c;
          f.linkStart = out_.size();
        }
        break;
      case Kind::kImage:
        if (!f.textHidden)
          if (a.alt) {
            const std::string_view alt = Trim(a.alt);
            if (!alt.empty()) Text("[" + std::string(alt) + "]");
          }
        break;
      default: break;
    }
    frames_.push_back(std::move(f));
  }

  void End() {
    if (frames_.empty()) return;
    Frame f = std::move(frames_.back());
    frames_.pop_back();
    if (f.dropped) {
      --skipDepth_;
      return;
    }
    if (skipDepth_) return;
    switch (f.kind) {
      case Kind::kBlock: Break(1); break;
      case Kind::kParagraph: Break(2); break;
      case Kind::kQuote:
        Break(1);
        if (quoteDepth_) --quoteDepth_;
        break;
      case Kind::kList:
        if (!lists_.empty()) lists_.pop_back();
        Break(lists_.empty() ? 2 : 1);
        break;
      case Kind::kItem:
        Break(1);
        if (f.ownList && !lists_.empty()) lists_.pop_back();
        break;
      case Kind::kPre:
        if (preDepth_) --preDepth_;
        Break(2);
        break;
      case Kind::kTable: Break(2); break;
      case Kind::kRow: Break(1); break;
      case Kind::kLink: EndLink(f); break;
      default: break;
    }
  }

  void Characters(std::string_view t) {
    if (skipDepth_ || (!frames_.empty() && frames_.back().textHidden)) return;
    if (preDepth_)
      PreText(t);
    else
      Text(t);
  }

 private:
  // Flowing text: blank runs become one blank, none at a line's start.
  void Text(std::string_view t) {
    size_t i = 0;
    while (i < t.size()) {
      if (IsSpace(t[i])) {
        pendingSpace_ = true;
        ++i;
        continue;
      }
      size_t j = i + 1;
      while (j < t.size() && !IsSpace(t[j])) ++j;
      // A line of nothing but no-break spaces (how Word writes an empty
      // paragraph) is an empty line.
      if (atLineStart_ && OnlyNoBreakSpaces(t.substr(i, j - i))) {
        i = j;
        continue;
      }
      StartLine();
      if (pendingSpace_ && lineHasText_) out_ += ' ';
      pendingSpace_ = false;
      out_.append(t.data() + i, j - i);
      lineHasText_ = true;
      i = j;
    }
  }

  // Preformatted text: kept as it is, each line with the current prefix.
  void PreText(std::string_view t) {
    if (preStart_ && !t.empty() && t.front() == '\n') t.remove_prefix(1);  // as browsers do
    preStart_ = false;
    size_t i = 0;
    while (i < t.size()) {
      size_t j = i;
      while (j < t.size() && t[j] != '\n') ++j;
      if (j > i) {
        StartLine();
        for (size_t k = i; k < j; ++k)
          if (t[k] != '\r') out_ += t[k];
        lineHasText_ = true;
      }
      if (j < t.size()) {
        // Each newline of the source ends a line, empty ones included.
        StartLine();
        atLineStart_ = true;
        pendingBreaks_ = 1;
        lineHasText_ = false;
      }
      i = j + 1;
    }
  }

  // Asks for the current line to end, with a blank line after it when blank.
  // Requests do not add up: the larger wins.
  void Break(int lines) {
    pendingSpace_ = false;
    if (out_.empty()) return;
    if (!atLineStart_) {
      atLineStart_ = true;
      pendingBreaks_ = lines;
    } else {
      pendingBreaks_ = std::max(pendingBreaks_, lines);
    }
  }

  // <br> ends the line; one after another each add a line, at most two blank.
  void LineBreak() {
    pendingSpace_ = false;
    if (out_.empty()) return;
    if (!atLineStart_) {
      atLineStart_ = true;
      pendingBreaks_ = 1;
    } else if (pendingBreaks_ < 3) {
      ++pendingBreaks_;
    }
  }

  // Writes the line ends asked for and the new line's prefix: "> " for each
  // quote level, then the list indentation.
  void StartLine() {
    if (!atLineStart_) return;
    atLineStart_ = false;
    lineHasText_ = false;
    if (!out_.empty()) {
      for (int k = 0; k < pendingBreaks_; ++k) {
        if (k > 0) AppendQuotePrefix(std::min(quoteDepth_, lastLineDepth_), true);
        out_ += '\n';
      }
    }
    pendingBreaks_ = 0;
    AppendQuotePrefix(quoteDepth_, false);
    lastLineDepth_ = quoteDepth_;
    if (!lists_.empty()) out_.append(std::min(lists_.back().indent, kMaxIndent), ' ');
  }

  void AppendQuotePrefix(int depth, bool blankLine) {
    depth = std::min(depth, kMaxQuoteMarks);
    for (int k = 0; k < depth; ++k) out_ += (blankLine && k + 1 == depth) ? ">" : "> ";
  }

  void Item() {
    List& l = lists_.back();
    const size_t base = lists_.size() > 1 ? lists_[lists_.size() - 2].indent : 0;
    std::string marker = l.ordered ? std::to_string(l.next++) + ". " : std::string("- ");
    Break(1);
    l.indent = base;
    if (out_.empty()) atLineStart_ = true;
    StartLine();
    out_ += marker;
    l.indent = base + marker.size();
    lineHasText_ = false;
  }

  void EndLink(const Frame& f) {
    const std::string& href = f.href;
    if (href.empty() || href[0] == '#' || StartsWithNoCase(href, "javascript:")) return;
    std::string text;
    if (f.linkStart <= out_.size()) text.assign(Trim(std::string_view(out_).substr(f.linkStart)));
    // A link with no text has nothing to show the address beside (image
    // links without alt text are mostly tracking addresses).
    if (text.empty() || SameAddress(text, href)) return;
    Text(" ");
    Text("<" + href + ">");
  }

  // True when a link's text already shows its address.
  static bool SameAddress(std::string_view text, std::string_view href) {
    if (text == href) return true;
    for (std::string_view scheme : {"mailto:", "http://", "https://"}) {
      if (!StartsWithNoCase(href, scheme)) continue;
      std::string_view rest = href.substr(scheme.size());
      if (text == rest) return true;
      if (!rest.empty() && rest.back() == '/' && text == rest.substr(0, rest.size() - 1)) return true;
    }
    return false;
  }

  htmlParserCtxtPtr ctxt_;
  bool gaveUp_ = false;
  std::string out_;
  std::vector<Frame> frames_;
  std::vector<List> lists_;
  int skipDepth_ = 0;       // open elements whose subtree is left out
  int quoteDepth_ = 0;
  int lastLineDepth_ = 0;   // quote depth of the last line started
  int preDepth_ = 0;
  bool preStart_ = false;   // right after <pre>: its first newline is not text
  bool atLineStart_ = true;  // the next text starts a line (breaks pending)
  int pendingBreaks_ = 0;
  bool pendingSpace_ = false;
  bool lineHasText_ = false;
};

void OnStart(void* ctx, const xmlChar* name, const xmlChar** attrs) {
  static_cast<Converter*>(static_cast<xmlParserCtxtPtr>(ctx)->_private)
      ->Start(reinterpret_cast<const char*>(name), attrs);
}

void OnEnd(void* ctx, const xmlChar*) { static_cast<Converter*>(static_cast<xmlParserCtxtPtr>(ctx)->_private)->End(); }

void OnCharacters(void* ctx, const xmlChar* text, int length) {
  static_cast<Converter*>(static_cast<xmlParserCtxtPtr>(ctx)->_private)
      ->Characters(std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(length)));
}

// Appends text with blank runs collapsed, line ends kept (at most one blank
// line in a row) and numeric references decoded: all references are numeric
// by now, but for the few names no browser knows either.
void AppendPlainText(std::string_view text, std::string& out) {
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '&' && i + 2 < text.size() && text[i + 1] == '#') {
      const bool hex = text[i + 2] == 'x' || text[i + 2] == 'X';
      size_t j = i + (hex ? 3 : 2);
      uint32_t cp = 0;
      const size_t digits = j;
      for (; j < text.size() && j - digits < 8; ++j) {
        const char d = text[j];
        const int v = (d >= '0' && d <= '9')   ? d - '0'
                      : !hex                    ? -1
                      : (d >= 'a' && d <= 'f') ? d - 'a' + 10
                      : (d >= 'A' && d <= 'F') ? d - 'A' + 10
                                               : -1;
        if (v < 0) break;
        cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(v);
      }
      if (j > digits && j < text.size() && text[j] == ';') {
        if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        AppendUtf8(cp, out);
        i = j;
        continue;
      }
    }
    if (c == '\r') c = '\n';
    if (c == '\n') {
      while (!out.empty() && out.back() == ' ') out.pop_back();
      if (out.size() >= 2 && out[out.size() - 1] == '\n' && out[out.size() - 2] == '\n') continue;
      if (!out.empty()) out += '\n';
    } else if (IsSpace(c)) {
      if (!out.empty() && out.back() != ' ' && out.back() != '\n') out += ' ';
    } else {
      out += c;
    }
  }
}

}  // namespace

std::string HtmlTagsRemoved(std::string_view html) {
  std::string out = kHtmlNotRead;
  out += "\n\n";
  const size_t start = out.size();
  size_t i = 0;
  while (i < html.size()) {
    const size_t lt = html.find('<', i);
    const size_t textEnd = lt == std::string_view::npos ? html.size() : lt;
    AppendPlainText(html.substr(i, textEnd - i), out);
    if (lt == std::string_view::npos) break;
    size_t end;
    if (html.compare(lt, 4, "<!--") == 0) {
      end = html.find("-->", lt + 4);
      end = end == std::string_view::npos ? html.size() : end + 3;
    } else {
      end = html.find('>', lt + 1);
      end = end == std::string_view::npos ? html.size() : end + 1;
    }
    // A tag ends a word: "a<br>b" must not read "ab".
    if (out.size() > start && out.back() != ' ' && out.back() != '\n') out += ' ';
    i = end;
  }
  while (out.size() > start && (out.back() == ' ' || out.back() == '\n')) out.pop_back();
  return out;
}

std::string HtmlToText(std::string_view html) {
  std::string repaired, rewritten;
  if (!IsAsciiOrUtf8(html)) {
    repaired = RepairUtf8(html);
    html = repaired;
  }
  if (RewriteCharacterReferences(html, rewritten)) html = rewritten;
  if (html.size() > static_cast<size_t>(INT32_MAX)) return std::string();

  htmlSAXHandler sax{};
  sax.startElement = OnStart;
  sax.endElement = OnEnd;
  sax.characters = OnCharacters;
  sax.ignorableWhitespace = OnCharacters;
  sax.cdataBlock = OnCharacters;
  // The push parser reads the text in pieces: the parser given the whole
  // document at once moves what is left of it again and again.
  htmlParserCtxtPtr ctxt = htmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr, XML_CHAR_ENCODING_UTF8);
  if (!ctxt) return std::string();
  Converter converter(ctxt);
  ctxt->_private = &converter;
  htmlCtxtUseOptions(ctxt, HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                               HTML_PARSE_IGNORE_ENC | HTML_PARSE_NODEFDTD);
  constexpr size_t kPiece = 64 * 1024;
  for (size_t at = 0; at < html.size() && !converter.GaveUp(); at += kPiece) {
    const size_t n = std::min(kPiece, html.size() - at);
    htmlParseChunk(ctxt, html.data() + at, static_cast<int>(n), 0);
  }
  if (!converter.GaveUp()) htmlParseChunk(ctxt, nullptr, 0, 1);
  htmlFreeParserCtxt(ctxt);
  if (converter.GaveUp()) return HtmlTagsRemoved(html);
  return converter.Take();
}

}  // namespace mirt::import
