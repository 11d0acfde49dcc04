// Text on a Surface: TextOut (straight and turned), and DrawText with its
// DT_* flags (the "&" prefix, ellipsis, word breaks, clipping, measuring).
#include "platform/surface.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/qt_bridge.h"
#include "platform/surface_impl.h"

namespace platform {

namespace {

// One glyph run at the measured advances: the same placement as drawing the
// characters one by one, at a fraction of the cost. False when the font
// lacks a glyph the text needs (the per-character path then falls back to
// other fonts).
bool DrawAsGlyphRun(QPainter& p, const Font::Impl* f, int x, int baseline, const std::string& text) {
  // Glyph indexes for all 256 bytes are looked up once per font, on its first glyph-run draw. The
  // flag is set before the lookup, so a font whose raw form is invalid is never tried again.
  if (!f->glyphsLooked) {
    f->glyphsLooked = true;
    f->raw = QRawFont::fromFont(f->qfont);
    if (f->raw.isValid()) {
      QString all;
      for (int c = 0; c < 256; ++c)
        all.append(QChar(static_cast<char16_t>(AnsiToCodePoint(static_cast<unsigned char>(c)))));
      const QList<quint32> idx = f->raw.glyphIndexesForString(all);
      // Only a full table of one index per byte is kept. Otherwise the raw font is cleared, and
      // every later call returns false for this font.
      if (idx.size() == 256)
        std::copy(idx.begin(), idx.end(), f->glyphs.begin());
      else
        f->raw = QRawFont();
    }
  }
  if (!f->raw.isValid()) return false;
  QList<quint32> glyphs;
  QList<QPointF> positions;
  glyphs.reserve(static_cast<qsizetype>(text.size()));
  positions.reserve(static_cast<qsizetype>(text.size()));
  int cx = x;
  for (unsigned char c : text) {
    // Index 0 means the font has no glyph. Control bytes below 32 pass with it, but a missing
    // printable character sends the whole text to the per-character path.
    if (f->glyphs[c] == 0 && c >= 32) return false;
    glyphs.append(f->glyphs[c]);
    // Positions are absolute: the running pen x on the baseline, advanced by the cached byte
    // width. The run is therefore drawn at origin (0, 0).
    positions.append(QPointF(cx, baseline));
    cx += f->Width(c);
  }
  QGlyphRun run;
  run.setRawFont(f->raw);
  run.setGlyphIndexes(glyphs);
  run.setPositions(positions);
  run.setUnderline(f->qfont.underline());
  run.setStrikeOut(f->qfont.strikeOut());
  p.drawGlyphRun(QPointF(0, 0), run);
  return true;
}

}  // namespace

// An empty text returns before the painter is even fetched, so nothing is filled.
void Surface::TextOut(int x, int y, const std::string& text) {
  if (text.empty()) return;
  const Font& font = CurrentFont();
  const Font::Impl* f = font.impl();
  QPainter& p = impl_->P();
  SIZE ext = font.TextExtent(text);
  // Source composition makes the background colour replace the pixels, alpha included, over the
  // text's extent box at (x, y).
  if (impl_->bkMode == OPAQUE) {
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(QRect(x, y, ext.cx, ext.cy), ToQColor(impl_->bkColor));
  }
  // Back to SourceOver, so antialiased glyph edges blend over whatever lies beneath.
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.setFont(f->qfont);
  p.setPen(ToQColor(impl_->textColor));
  // y is the top of the text, so the baseline is y + ascent. For example, top 10 with ascent 13
  // draws at 23.
  if (f->tm.fixedPitch) {
    p.drawText(QPoint(x, y + f->tm.tmAscent), ToQString(text));
  } else {
    // Place each run at the advance the program measured, so drawn text
    // lines up with extents computed from the same widths.
    if (DrawAsGlyphRun(p, f, x, y + f->tm.tmAscent, text)) return;
    // Drawing one character at a time lets Qt take a missing glyph from another font, while the
    // pen still advances by the measured width.
    int cx = x;
    for (unsigned char c : text) {
      p.drawText(QPoint(cx, y + f->tm.tmAscent), QString(QChar(static_cast<char16_t>(AnsiToCodePoint(c)))));
      cx += f->Width(c);
    }
  }
}

void Surface::TextOutRotated(int x, int y, const std::string& text, int escapement) {
  if (text.empty()) return;
  const Font& font = CurrentFont();
  QPainter& p = impl_->P();
  // The translate and rotate stay between save and restore, so later drawing is not turned.
  p.save();
  p.translate(x, y);
  // Qt's y axis points down, so the angle is negated. Escapement 900 gives -90 degrees, and the
  // text runs upward.
  p.rotate(-escapement / 10.0);
  p.setFont(font.impl()->qfont);
  p.setPen(ToQColor(impl_->textColor));
  if (impl_->bkMode == OPAQUE) {
    SIZE ext = font.TextExtent(text);
    // The background box is filled in the rotated frame, so it turns with the text.
    p.fillRect(QRect(0, 0, ext.cx, ext.cy), ToQColor(impl_->bkColor));
  }
  p.drawText(QPoint(0, font.impl()->tm.tmAscent), ToQString(text));
  p.restore();
}

SIZE Surface::GetTextExtent(const std::string& text) const { return CurrentFont().TextExtent(text); }
TEXTMETRIC Surface::GetTextMetrics() const { return CurrentFont().Metrics(); }

namespace {

struct TextLine {
  std::string text;
  int underline = -1;  // index of the character under the prefix mark
};

// "&x" drops the "&" and marks x's index. "&&" keeps one "&" and marks nothing. A trailing lone
// "&" is dropped. "Save &As" gives "Save As" with underline 5. If there are several marks, the
// last one wins.
TextLine StripPrefix(const std::string& s, bool noPrefix) {
  TextLine line;
  if (noPrefix) {
    line.text = s;
    return line;
  }
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&' && i + 1 < s.size()) {
      ++i;
      if (s[i] != '&') line.underline = static_cast<int>(line.text.size());
    } else if (s[i] == '&') {
      continue;
    }
    line.text += s[i];
  }
  return line;
}

}  // namespace

int Surface::DrawText(const std::string& text, RECT& r, UINT flags) {
  const Font& font = CurrentFont();
  const TEXTMETRIC tm = font.Metrics();
  const int width = r.Width();
  const bool noPrefix = (flags & DT_NOPREFIX) != 0;

  // Split into lines, wrapping at blanks when asked.
  std::vector<TextLine> lines;
  std::vector<std::string> raw;
  // Line breaks are removed, not turned into blanks: "a\r\nb" becomes "ab".
  if (flags & DT_SINGLELINE) {
    std::string one;
    for (char c : text)
      if (c != '\r' && c != '\n') one += c;
    raw.push_back(one);
  } else {
    std::string cur;
    for (size_t i = 0; i < text.size(); ++i) {
      // CR LF counts as one break: the CR is skipped and the LF ends the line. A lone CR or LF
      // also ends a line, and a trailing break leaves an empty last line.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
      if (text[i] == '\n' || text[i] == '\r') {
        raw.push_back(cur);
        cur.clear();
        continue;
      }
      cur += text[i];
    }
    raw.push_back(cur);
  }
  for (const std::string& part : raw) {
    TextLine tl = StripPrefix(part, noPrefix);
    if ((flags & DT_WORDBREAK) && !(flags & DT_SINGLELINE) && width > 0 && font.TextExtent(tl.text).cx > width) {
      // Greedy wrap at blanks; a word longer than the line stands alone.
      size_t start = 0;
      while (start < tl.text.size()) {
        size_t end = start, lastBreak = std::string::npos;
        int w = 0;
        // Character widths are summed until one would pass the width. end stops at the first
        // character that does not fit.
        while (end < tl.text.size()) {
          w += font.CharWidth(static_cast<unsigned char>(tl.text[end]));
          if (w > width) break;
          if (tl.text[end] == ' ') lastBreak = end;
          ++end;
        }
        // When the line overflowed, it is cut after the last blank past start. At 10 pixels per
        // character and width 50, "ab cdef" stops at 'e', backs up to "ab ", and leaves "cdef" for
        // the next line.
        if (end < tl.text.size() && lastBreak != std::string::npos && lastBreak > start) end = lastBreak + 1;
        // A character wider than the whole line still takes a line of its own, so the loop always
        // moves forward.
        if (end == start) end = start + 1;
        TextLine piece;
        piece.text = tl.text.substr(start, end - start);
        while (!piece.text.empty() && piece.text.back() == ' ') piece.text.pop_back();
        if (tl.underline >= static_cast<int>(start) && tl.underline < static_cast<int>(end))
          piece.underline = tl.underline - static_cast<int>(start);
        lines.push_back(piece);
        start = end;
        while (start < tl.text.size() && tl.text[start] == ' ') ++start;
      }
    } else {
      lines.push_back(tl);
    }
  }

  // Each line that is too wide keeps the leading characters that fit together with "...". At 10
  // pixels per character, with dots 30 wide and width 50, "abcdef" becomes "ab...". If even the
  // dots do not fit, the line is just "...".
  if ((flags & DT_END_ELLIPSIS) && width >= 0) {
    for (TextLine& tl : lines) {
      if (font.TextExtent(tl.text).cx <= width) continue;
      const int dots = font.TextExtent("...").cx;
      size_t keep = 0;
      int used = 0;
      while (keep < tl.text.size()) {
        const int cw = font.CharWidth(static_cast<unsigned char>(tl.text[keep]));
        if (used + cw + dots > width) break;
        used += cw;
        ++keep;
      }
      std::string cut = tl.text.substr(0, keep);
      tl.text = cut + "...";
      // The underline is dropped when its character was cut off.
      if (tl.underline >= static_cast<int>(cut.size())) tl.underline = -1;
    }
  }

  const int lineHeight = tm.tmHeight;
  const int total = lineHeight * static_cast<int>(lines.size());
  int maxW = 0;
  for (const TextLine& tl : lines) maxW = std::max(maxW, static_cast<int>(font.TextExtent(tl.text).cx));

  // Only right and bottom change: they are set from the widest line and the total height. Nothing
  // is drawn and the clip is left as it was.
  if (flags & DT_CALCRECT) {
    r.right = r.left + maxW;
    r.bottom = r.top + total;
    return total;
  }

  int y = r.top;
  // Vertical alignment applies only to a single line; several lines always start at the top.
  if (flags & DT_SINGLELINE) {
    if (flags & DT_VCENTER)
      y = r.top + (r.Height() - lineHeight) / 2;
    else if (flags & DT_BOTTOM)
      y = r.bottom - lineHeight;
  }

  // Text is clipped to r intersected with any current clip. The previous clip is kept so it can be
  // restored after drawing.
  std::optional<RECT> savedClip = impl_->clip;
  if (!(flags & DT_NOCLIP)) {
    RECT c = r;
    if (savedClip) {
      c.left = std::max(c.left, savedClip->left);
      c.top = std::max(c.top, savedClip->top);
      c.right = std::min(c.right, savedClip->right);
      c.bottom = std::min(c.bottom, savedClip->bottom);
    }
    SetClipRect(&c);
  }
  for (const TextLine& tl : lines) {
    int w = font.TextExtent(tl.text).cx;
    int x = r.left;
    // When the text is wider than r, (width - w) / 2 is negative, so the text starts left of r and
    // is clipped on both sides.
    if (flags & DT_CENTER)
      x = r.left + (width - w) / 2;
    else if (flags & DT_RIGHT)
      x = r.right - w;
    TextOut(x, y, tl.text);
    if (tl.underline >= 0 && !(flags & DT_HIDEPREFIX)) {
      // The mark is a one-pixel line just below the baseline. It starts after the width of the
      // preceding characters and is as wide as the marked character.
      int ux = x + font.TextExtent(tl.text.substr(0, static_cast<size_t>(tl.underline))).cx;
      int uw = font.CharWidth(static_cast<unsigned char>(tl.text[static_cast<size_t>(tl.underline)]));
      QPainter& p = impl_->P();
      p.fillRect(QRect(ux, y + tm.tmAscent + 1, uw, 1), ToQColor(impl_->textColor));
    }
    y += lineHeight;
  }
  if (!(flags & DT_NOCLIP)) SetClipRect(savedClip ? &*savedClip : nullptr);
  return total;
}

}  // namespace platform
