// The plain reading of what the folded finder must find, shared by its
// tests and its fuzz target: fold and normalise each well-formed stretch of
// the text whole (utf8proc's own mapping), find the query's key in it left
// to right without overlap, and give back the smallest stretch of whole
// characters that holds each match. Slow (quadratic) on purpose.
#pragma once

#include <utf8proc.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/folded_finder.h"

namespace mirt {

inline std::string MapKey(std::string_view s) {
  utf8proc_uint8_t* out = nullptr;
  const utf8proc_ssize_t n =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(s.data()), static_cast<utf8proc_ssize_t>(s.size()), &out,
                   static_cast<utf8proc_option_t>(UTF8PROC_CASEFOLD | UTF8PROC_COMPOSE | UTF8PROC_STABLE));
  std::string key = n >= 0 ? std::string(reinterpret_cast<char*>(out), static_cast<size_t>(n)) : std::string();
  std::free(out);
  return key;
}

// Ill-formed bytes split the stretches and never match; a character
// boundary b corresponds to a key position when the key of the stretch up
// to b is a prefix of the stretch's key.
inline std::vector<TextRange> ReferenceFind(std::string_view query, std::string_view text) {
  std::vector<TextRange> hits;
  const std::string q = MapKey(query);
  if (q.empty()) return hits;
  size_t i = 0;
  while (i < text.size()) {
    std::vector<size_t> bounds{i};
    size_t j = i;
    while (j < text.size()) {
      utf8proc_int32_t cp;
      const utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + j),
                                                  static_cast<utf8proc_ssize_t>(text.size() - j), &cp);
      if (n <= 0) break;
      j += static_cast<size_t>(n);
      bounds.push_back(j);
    }
    if (j > i) {
      const std::string_view stretch = text.substr(i, j - i);
      const std::string key = MapKey(stretch);
      std::vector<std::pair<size_t, size_t>> points;  // key, text
      for (size_t b : bounds) {
        const std::string prefix = MapKey(text.substr(i, b - i));
        if (key.compare(0, prefix.size(), prefix) == 0) points.push_back({prefix.size(), b});
      }
      for (size_t at = key.find(q); at != std::string::npos; at = key.find(q, at + q.size())) {
        TextRange r{points.front().second, points.back().second};
        for (const auto& p : points)
          if (p.first <= at) r.begin = p.second;
        for (auto p = points.rbegin(); p != points.rend(); ++p)
          if (p->first >= at + q.size()) r.end = p->second;
        hits.push_back(r);
      }
    }
    i = j < text.size() ? j + 1 : j;  // one ill-formed byte at a time
  }
  return hits;
}

}  // namespace mirt
