// HtmlTagsRemoved of mail_text.h: the last resort for HTML the parser could
// not read, a plain cut of everything between '<' and '>'.
#include <cstdint>
#include <string>
#include <string_view>

#include "import/mail_text.h"

namespace mirt::import {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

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
                      : !hex                   ? -1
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

}  // namespace mirt::import
