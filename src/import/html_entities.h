// Character references of HTML as a browser reads them. The HTML parser the
// importer uses knows only HTML 4's names and takes numbers literally, so
// before parsing, the references it would get wrong are rewritten as numbers
// it gets right.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mirt::import {

// The one or two code points a named reference stands for; second is 0 when
// there is one.
struct NamedReference {
  const char* name;  // without '&'; with its ';' unless it is a legacy form
  uint32_t first;
  uint32_t second;
};

// The reference called name (e.g. "hellip;" or "copy"), nullptr when there is
// none.
const NamedReference* FindNamedReference(std::string_view name);

// html with every named reference, every numeric reference to NUL, a
// surrogate, a value past U+10FFFF or a C1 control (which browsers read as the
// Windows-1252 character of that byte), and every NUL byte, rewritten as a
// hexadecimal reference to the character a browser shows. A name without its
// ';' counts only where a browser takes it (one of the legacy names, not
// followed by a letter, digit or '='). Returns false and leaves out alone when
// nothing needs rewriting, which is the common case.
bool RewriteCharacterReferences(std::string_view html, std::string& out);

}  // namespace mirt::import
