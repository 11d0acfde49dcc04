/*
 * Prints plain text on the default printer. PrintText finds and opens the printer, names the job
 * after the local time and calls PrintTextOn, which makes a 10-point Courier font, takes the page
 * layout from PrinterLayout and wraps the text with WrapForPrinter while that font is selected,
 * then draws one line per row and starts a new page after linesPerPage rows. Both return -1 when a
 * job was printed and 0 otherwise, with the reason in why.
 */
#include "dialogs/printing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/win_types.h"

namespace mirt {

using namespace platform;

namespace {

// At most this many bytes are measured per call, so a longer line is cut at 8190 bytes even when
// more would fit.
constexpr size_t kMaxMeasured = 8190;
constexpr size_t kBlankSearch = 21;  // the last fitting bytes searched for a blank

// How many leading bytes of line fit into width.
size_t FittingBytes(const std::string& line, size_t from, const Font& font, int width) {
  // Adds character widths until the sum exceeds width: with widths of 6 and a width of 20, the
  // sums are 6, 12, 18 and 24, so 3 bytes fit.
  const size_t end = std::min(line.size(), from + kMaxMeasured);
  long long used = 0;
  size_t i = from;
  for (; i < end; ++i) {
    used += font.CharWidth(static_cast<unsigned char>(line[i]));
    if (used > width) break;
  }
  return i - from;
}

}  // namespace

// tm_mon counts from 0 and tm_year from 1900.
std::string PrintDocumentName(const std::tm& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d - %02d:%02d:%02d", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900,
                t.tm_hour, t.tm_min, t.tm_sec);
  return std::string("KELMA Printout - ") + buf;
}

Font CreatePrinterFont(const Surface* dc, const std::string& face, int points) {
  if (face.empty() || points < 1) return Font();
  // Without a device, 96 pixels per inch are assumed.
  const int dpi = dc ? dc->LogPixelsY() : 96;
  // A positive height: the cell height, as the printer's points make it.
  const int height = static_cast<int>(static_cast<long long>(points) * dpi / 72);
  return Font::Create(face.substr(0, 32), height);
}

std::string WrapForPrinter(const std::string& text, const Surface& dc, int width) {
  std::string s;
  s.reserve(text.size());
  // CR LF and a lone CR become LF; a lone LF is kept.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      s += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      s += text[i];
    }
  }
  while (!s.empty() && s.back() == '\n') s.pop_back();
  if (s.empty()) return s;

  const Font& font = dc.CurrentFont();
  std::string out;
  out.reserve(s.size() + s.size() / 16);
  size_t start = 0;
  while (true) {
    const size_t lf = std::min(s.find('\n', start), s.size());
    // The line s[start, lf) is cut until what is left of it fits.
    size_t pos = start;
    while (true) {
      const size_t len = lf - pos;
      size_t fit = FittingBytes(s, pos, font, width);
      if (fit >= len) {
        out.append(s, pos, len);
        break;
      }
      // Nothing fits on a page narrower than one character: one byte per
      // line still moves on, where cutting at 0 bytes would repeat forever.
      if (fit == 0) fit = 1;
      size_t headLen = fit, next = pos + fit;
      // With fit = 30, a blank is searched at offsets 29 down to 9, which are 21 positions.
      const size_t stop = fit > kBlankSearch ? fit - kBlankSearch : 0;
      // The search runs from the end, so the last blank is used; a blank at offset 0 gives an
      // empty head.
      for (size_t j = fit; j-- > stop;) {
        if (s[pos + j] == ' ') {
          headLen = j;
          next = pos + j + 1;
          break;
        }
      }
      out.append(s, pos, headLen);
      // Reached when the forced byte or the blank ends the line, so no empty line follows it.
      if (next >= lf) break;  // a forced single byte was the line's last
      out += "\r\n";
      pos = next;
    }
    // The lines are joined with CR LF; the last one gets no break.
    if (lf >= s.size()) break;
    out += "\r\n";
    start = lf + 1;
  }
  return out;
}

PrintLayout PrinterLayout(PrinterDC& dc) {
  PrintLayout l;
  // The text starts at the corner of the printable area.
  l.left = dc.GetDeviceCaps(PHYSICALOFFSETX);
  l.top = dc.GetDeviceCaps(PHYSICALOFFSETY);
  // The right margin is 3/4 inch in device units: 450 at 600 dpi.
  l.textWidth = (dc.GetDeviceCaps(PHYSICALWIDTH) - l.left) -
                static_cast<int>(std::nearbyint(dc.GetDeviceCaps(LOGPIXELSX) * 0.75));
  l.textHeight = (dc.GetDeviceCaps(PHYSICALHEIGHT) - l.top) - dc.GetDeviceCaps(LOGPIXELSY);
  const TEXTMETRIC tm = dc.Dc().GetTextMetrics();
  l.lineHeight = tm.tmHeight + tm.tmExternalLeading;
  // Zero when the font has no height; PrintTextOn refuses that case.
  l.linesPerPage = l.lineHeight > 0 ? l.textHeight / l.lineHeight : 0;
  return l;
}

int PrintTextOn(PrinterDC& dc, const std::string& text, const std::string& docName, std::string* why) {
  std::string reason;
  auto fail = [&](const std::string& r) {
    if (why) *why = r;
    return 0;
  };
  if (why) why->clear();
  // Empty text prints nothing and leaves why empty.
  if (text.empty()) return 0;
  const Font font = CreatePrinterFont(&dc.Dc(), "Courier", 10);
  if (font.IsNull()) return fail("The printer font could not be made.");

  Surface& s = dc.Dc();
  // The printer font is selected only to measure the layout and wrap the text; the previous font
  // comes back before any check can return.
  Font previous = s.SelectFont(font);
  PrintLayout l = PrinterLayout(dc);
  const std::string wrapped = l.textWidth > 0 ? WrapForPrinter(text, s, l.textWidth) : std::string();
  s.SelectFont(previous);
  // A missing font height or print width is reported only after the font has been restored.
  if (l.lineHeight <= 0 || l.textWidth <= 0) return fail("The printer's page has no room for text.");
  if (wrapped.empty()) return 0;
  // A page shorter than one line still takes a line per page.
  l.linesPerPage = std::max(1, l.linesPerPage);

  if (dc.StartDoc(docName) <= 0) return fail(dc.LastError());
  dc.StartPage();
  s.SetBkMode(TRANSPARENT);
  s.SetTextColor(0);
  previous = s.SelectFont(font);

  RECT r{l.left, l.top, l.left + l.textWidth, l.top + l.lineHeight};
  int count = 0;
  size_t start = 0;
  while (true) {
    const size_t end = std::min(wrapped.find("\r\n", start), wrapped.size());
    s.DrawText(wrapped.substr(start, end - start), r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    r.top += l.lineHeight;
    r.bottom += l.lineHeight;
    const bool last = end >= wrapped.size();
    // A new page is started only when more lines follow, so no blank page is left at the end.
    if (++count == l.linesPerPage && !last) {
      // Around each new page the font is restored and then selected again, and the background mode
      // and text colour are set again.
      s.SelectFont(previous);
      dc.EndPage();
      dc.StartPage();
      r = RECT{l.left, l.top, l.left + l.textWidth, l.top + l.lineHeight};
      previous = s.SelectFont(font);
      s.SetBkMode(TRANSPARENT);
      s.SetTextColor(0);
      count = 0;
    }
    if (last) break;
    // Skips the CR LF that ends the drawn line.
    start = end + 2;
  }
  s.SelectFont(previous);
  dc.EndPage();
  if (dc.EndDoc() <= 0) return fail(dc.LastError());
  // -1 marks a printed job; 0 is never returned for a job that succeeded.
  return -1;
}

int PrintText(const std::string& text, std::string* why) {
  if (why) why->clear();
  if (text.empty()) return 0;
  if (!PrintingAvailable(why)) return 0;
  const std::string name = GetDefaultPrinterName();
  if (name.empty()) {
    if (why) *why = "There is no default printer, so nothing was printed.";
    return 0;
  }
  auto dc = PrinterDC::ForPrinter(name);
  if (!dc) {
    if (why) *why = "The printer \"" + name + "\" could not be opened, so nothing was printed.";
    return 0;
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // PrintTextOn writes into reason, so the message can be given the printer's name before it
  // reaches why.
  std::string reason;
  const int printed = PrintTextOn(*dc, text, PrintDocumentName(local), &reason);
  if (!printed && why && !reason.empty()) *why = "The printer \"" + name + "\" did not print the text:\r\n" + reason;
  return printed;
}

}  // namespace mirt
