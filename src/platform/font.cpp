// Fonts: made from a face, a height and a style, with the faces the program
// names substituted by their metric twins; the stock fonts; the installed faces.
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

// Faces the program names that a Linux desktop rarely has, mapped to their
// metric twins or nearest relatives.
QString SubstituteFace(const std::string& face) {
  static const struct {
    const char* from;
    const char* to;
  } kSubs[] = {
      {"courier new", "Liberation Mono"},
      {"courier", "Liberation Mono"},
      {"arial", "Liberation Sans"},
      {"ms sans serif", "Liberation Sans"},
      {"ms shell dlg", "Liberation Sans"},
      {"tahoma", "DejaVu Sans"},
      {"verdana", "DejaVu Sans"},
      {"times new roman", "Liberation Serif"},
      {"lucida console", "DejaVu Sans Mono"},
      {"fixedsys", "DejaVu Sans Mono"},
      {"terminal", "DejaVu Sans Mono"},
  };
  std::string lower;
  for (char c : face) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& s : kSubs)
    if (lower == s.from) return QString::fromLatin1(s.to);
  return ToQString(face);
}

std::shared_ptr<Font::Impl> MakeFont(const std::string& face, int height, int weight, bool italic, bool underline) {
  auto impl = std::make_shared<Font::Impl>();
  impl->face = face.substr(0, 31);
  impl->height = height;
  impl->weight = weight;
  impl->italic = italic;
  impl->underline = underline;

  // A face that isn't installed is matched by fontconfig to its nearest
  // installed relative.
  QFont f(SubstituteFace(impl->face));
  int px = height < 0 ? -height : height;
  if (px == 0) px = 16;
  if (px > 2000) px = 2000;
  f.setPixelSize(px);
  f.setWeight(weight >= 600 ? QFont::Bold : QFont::Normal);
  f.setItalic(italic);
  f.setUnderline(underline);
  f.setKerning(false);
  f.setHintingPreference(QFont::PreferFullHinting);
  f.setStyleStrategy(QFont::PreferDefault);
  impl->metrics = std::make_unique<QFontMetrics>(f);

  // A positive height is the cell height: shrink the em until the cell fits.
  if (height > 0) {
    for (int guard = 0; guard < 8 && impl->metrics->height() > height && px > 1; ++guard) {
      px = std::max(1, px * height / std::max(1, impl->metrics->height()));
      f.setPixelSize(px);
      impl->metrics = std::make_unique<QFontMetrics>(f);
    }
  }
  impl->qfont = f;
  const QFontMetrics& m = *impl->metrics;
  impl->widths.fill(-1);
  TEXTMETRIC& tm = impl->tm;
  tm.tmAscent = m.ascent();
  tm.tmDescent = m.descent();
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  tm.tmInternalLeading = std::max(0, tm.tmHeight - px);
  tm.tmExternalLeading = std::max(0, m.leading());
  tm.tmAveCharWidth = m.averageCharWidth();
  tm.tmMaxCharWidth = std::max(m.maxWidth(), tm.tmAveCharWidth);
  tm.tmWeight = weight == FW_DONTCARE ? FW_NORMAL : weight;
  tm.tmItalic = italic;
  tm.tmUnderlined = underline;
  tm.fixedPitch = QFontInfo(f).fixedPitch();
  return impl;
}

}  // namespace

Font::Font() = default;

Font Font::Create(const std::string& face, int height, int weight, bool italic, bool underline) {
  Font f;
  f.impl_ = MakeFont(face, height, weight, italic, underline);
  return f;
}

Font Font::FromPoints(const std::string& face, int points, int weight, bool italic, bool underline) {
  // -MulDiv(points, 96, 72), rounded as MulDiv rounds.
  long long num = static_cast<long long>(points) * 96;
  int px = static_cast<int>((num >= 0 ? num + 36 : num - 36) / 72);
  return Create(face, -px, weight, italic, underline);
}

Font Font::Stock(int which) {
  static Font varFont = FromPoints("MS Sans Serif", 8);
  static Font fixedFont = FromPoints("Courier New", 9);
  static Font guiFont = FromPoints("MS Sans Serif", 8);
  switch (which) {
    case ANSI_FIXED_FONT: return fixedFont;
    case DEFAULT_GUI_FONT: return guiFont;
    case SYSTEM_FONT: return SystemFont();
    default: return varFont;
  }
}

const Font& SystemFont() {
  static Font f = Font::FromPoints("MS Sans Serif", 10, FW_BOLD);
  return f;
}

static const std::string kEmpty;
const std::string& Font::Face() const { return impl_ ? impl_->face : kEmpty; }
int Font::Height() const { return impl_ ? impl_->height : 0; }
int Font::Weight() const { return impl_ ? impl_->weight : 0; }
bool Font::Italic() const { return impl_ && impl_->italic; }
bool Font::Underline() const { return impl_ && impl_->underline; }
std::string Font::ResolvedFace() const { return impl_ ? FromQString(QFontInfo(impl_->qfont).family()) : ""; }
TEXTMETRIC Font::Metrics() const { return impl_ ? impl_->tm : SystemFont().Metrics(); }

SIZE Font::TextExtent(const std::string& text) const {
  const Impl* f = impl_ ? impl_.get() : SystemFont().impl();
  int w = 0;
  for (unsigned char c : text) w += f->Width(c);
  return SIZE{w, f->tm.tmHeight};
}

int Font::CharWidth(unsigned char c) const {
  const Impl* f = impl_ ? impl_.get() : SystemFont().impl();
  return f->Width(c);
}

namespace {

// The generic names that stand for whichever face the desktop prefers; the
// toolkit lists some of them among the families, but they are no faces.
bool IsGenericFamily(const QString& family) {
  static const char* const kGeneric[] = {"serif",     "sans serif", "sans-serif", "sans",  "monospace", "mono",
                                         "system-ui", "cursive",    "fantasy",    "emoji", "math"};
  for (const char* g : kGeneric)
    if (family.compare(QLatin1String(g), Qt::CaseInsensitive) == 0) return true;
  return false;
}

// A family that several foundries make is listed once per foundry, as
// "Name [foundry]"; the name alone chooses among them.
QString WithoutFoundry(const QString& family) {
  if (!family.endsWith(QLatin1Char(']'))) return family;
  const int open = family.lastIndexOf(QLatin1String(" ["));
  return open > 0 ? family.left(open) : family;
}

}  // namespace

std::vector<FontFaceInfo> EnumFontFaces() {
  std::vector<FontFaceInfo> out;
  for (const QString& family : QFontDatabase::families()) {
    if (QFontDatabase::isPrivateFamily(family) || IsGenericFamily(family)) continue;
    const std::string face = FromQString(WithoutFoundry(family));
    auto known = std::find_if(out.begin(), out.end(), [&](const FontFaceInfo& f) { return f.face == face; });
    if (known == out.end()) {
      out.push_back(FontFaceInfo{face, false, false, {}});
      known = out.end() - 1;
    }
    known->fixedPitch |= QFontDatabase::isFixedPitch(family);
    if (QFontDatabase::isSmoothlyScalable(family)) {
      known->scalable = true;
    } else {
      for (int s : QFontDatabase::pointSizes(family)) known->pointSizes.push_back(s);
    }
  }
  for (FontFaceInfo& f : out) {
    std::sort(f.pointSizes.begin(), f.pointSizes.end());
    f.pointSizes.erase(std::unique(f.pointSizes.begin(), f.pointSizes.end()), f.pointSizes.end());
  }
  return out;
}

}  // namespace platform
