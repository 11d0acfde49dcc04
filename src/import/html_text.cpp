// HtmlToText of mail_text.h. libxml2's HTML parser reads the document (it
// closes what the author left open and puts stray tags where a browser would)
// and reports elements and text through SAX callbacks, so memory follows the
// nesting depth, never the document's size; a writer here turns the callbacks
// into lines with their quote markers, list markers and indentation.
#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "import/html_element.h"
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

// An open element, kept until the parser closes it.
struct Frame {
  HtmlKind kind = HtmlKind::kInline;
  bool dropped = false;     // this element's subtree is left out (see skipDepth_)
  bool textHidden = false;  // inherited: font-size 0 or visibility hidden
  bool ownList = false;     // kItem outside any list: it opened lists_'s entry
  size_t linkStart = 0;     // kLink: where its text begins in the output
  std::string href;         // kLink
};

struct List {
  bool ordered = false;
  long next = 1;
  size_t indent = 0;  // continuation indent of the item being written
};

// More open elements than any mail has. The parser searches its open
// elements for every stray end tag, so this bounds that cost (about 0.5 s
// per MB of stray end tags at 250); beyond it the document is not read.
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
    f.kind = HtmlKindOf(name);
    if (frames_.size() >= kMaxOpenElements) {
      gaveUp_ = true;
      xmlStopParser(ctxt_);
      return;
    }
    const HtmlAttributes a = ReadHtmlAttributes(attrs);
    f.textHidden = !frames_.empty() && frames_.back().textHidden;
    if (a.style) {
      const HtmlStyle v = ReadHtmlStyle(a.style);
      if (v.hidesElement) f.dropped = true;
      if (v.textShown >= 0) f.textHidden = v.textShown == 0;
    }
    if (a.hidden || f.kind == HtmlKind::kSkip) f.dropped = true;
    // Word's paragraphs have no margins: its blank lines are paragraphs of
    // a no-break space.
    if (f.kind == HtmlKind::kParagraph && a.className && std::strstr(a.className, "MsoNormal"))
      f.kind = HtmlKind::kBlock;
    if (f.dropped || skipDepth_) {
      if (f.dropped) ++skipDepth_;
      frames_.push_back(std::move(f));
      return;
    }
    switch (f.kind) {
      case HtmlKind::kBlock: Break(1); break;
      case HtmlKind::kParagraph: Break(2); break;
      case HtmlKind::kBreak: LineBreak(); break;
      case HtmlKind::kQuote:
        Break(1);
        ++quoteDepth_;
        break;
      case HtmlKind::kList: {
        Break(lists_.empty() ? 2 : 1);
        List l;
        l.ordered = std::strcmp(name, "ol") == 0;
        if (a.start) l.next = std::clamp(std::strtol(a.start, nullptr, 10), -1000000000L, 1000000000L);
        l.indent = lists_.empty() ? 0 : lists_.back().indent;
        lists_.push_back(l);
        break;
      }
      case HtmlKind::kItem:
        // An <li> outside any list is a list of its own while it lasts.
        if (lists_.empty()) {
          lists_.push_back(List());
          f.ownList = true;
        }
        Item();
        break;
      case HtmlKind::kPre:
        Break(2);
        ++preDepth_;
        preStart_ = true;
        break;
      case HtmlKind::kTable: Break(2); break;
      case HtmlKind::kRow: Break(1); break;
      case HtmlKind::kCell:
        if (!atLineStart_ && lineHasText_) pendingSpace_ = true;
        break;
      case HtmlKind::kLink:
        if (a.href) {
          // Browsers drop line ends and tabs inside an address.
          for (char c : Trim(a.href))
            if (c != '\n' && c != '\r' && c != '\t') f.href += c;
          f.linkStart = out_.size();
        }
        break;
      case HtmlKind::kImage:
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
      case HtmlKind::kBlock: Break(1); break;
      case HtmlKind::kParagraph: Break(2); break;
      case HtmlKind::kQuote:
        Break(1);
        if (quoteDepth_) --quoteDepth_;
        break;
      case HtmlKind::kList:
        if (!lists_.empty()) lists_.pop_back();
        Break(lists_.empty() ? 2 : 1);
        break;
      case HtmlKind::kItem:
        Break(1);
        if (f.ownList && !lists_.empty()) lists_.pop_back();
        break;
      case HtmlKind::kPre:
        if (preDepth_) --preDepth_;
        Break(2);
        break;
      case HtmlKind::kTable: Break(2); break;
      case HtmlKind::kRow: Break(1); break;
      case HtmlKind::kLink: EndLink(f); break;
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
        if (!out_.empty()) pendingBreaks_ = std::max(pendingBreaks_, 2);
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
    // A list marker waits for its text: a paragraph in the item starts there.
    if (!atLineStart_ && !lineHasText_) return;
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
  int skipDepth_ = 0;  // open elements whose subtree is left out
  int quoteDepth_ = 0;
  int lastLineDepth_ = 0;  // quote depth of the last line started
  int preDepth_ = 0;
  bool preStart_ = false;    // right after <pre>: its first newline is not text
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

}  // namespace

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
