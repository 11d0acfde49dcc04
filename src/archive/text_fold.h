// Byte-level helpers for archive text: the upper-case fold used by the search
// and the a-to-z fold used by the sorts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace mirt {

// Search fold: a-z and the accented lower-case letters of Windows-1252 (224-246,
// 248-254) lose 32; 247 (division sign) and 255 (y with diaeresis) have no
// single-byte capital and stay.
struct FoldTable {
  std::array<uint8_t, 256> map;
  constexpr FoldTable() : map() {
    for (int b = 0; b < 256; ++b) {
      bool lower = (b >= 97 && b <= 122) || (b >= 224 && b <= 246) || (b >= 248 && b <= 254);
      map[b] = static_cast<uint8_t>(lower ? b - 32 : b);
    }
  }
};
inline constexpr FoldTable kUpperFold{};

inline uint8_t FoldByte(uint8_t b) { return kUpperFold.map[b]; }

// Folds text in place with the search fold.
inline void FoldUpper(std::string& text) {
  for (char& c : text) c = static_cast<char>(FoldByte(static_cast<uint8_t>(c)));
}
inline std::string FoldedUpper(std::string_view text) {
  std::string out(text);
  FoldUpper(out);
  return out;
}

// The sorts ignore case for a to z only.
inline uint8_t FoldAZ(uint8_t b) { return (b >= 'a' && b <= 'z') ? static_cast<uint8_t>(b - 32) : b; }

// Byte-wise comparison with a-z counted as A-Z: <0, 0 or >0.
inline int CompareFoldAZ(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    uint8_t x = FoldAZ(static_cast<uint8_t>(a[i]));
    uint8_t y = FoldAZ(static_cast<uint8_t>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace mirt
