// Archive text (Windows-1252) for a terminal and back: what the command-line
// tools write is in the character set of the user's locale, and the words a
// user types there are turned into the archive's code page.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace mirt {

// Windows-1252 byte b as a Unicode code point; 0 for the five bytes the code
// page leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D).
uint32_t Windows1252CodePoint(unsigned char b);

// Converts between the archive's code page and one character set, named as
// nl_langinfo(CODESET) names it.
//  - UTF-8, and ASCII (the C and POSIX locales): UTF-8. An ASCII locale cannot
//    show the archive's other letters at all, and the terminals and pipes a C
//    locale runs in today take UTF-8; ASCII text stays byte for byte the same.
//  - Windows-1252 (CP1252): the archive's bytes unchanged.
//  - any other set: converted by iconv; a character the set lacks is written
//    as its transliteration or "?".
// The unassigned bytes are written as U+FFFD, never as C1 controls that a
// terminal might obey.
class LocaleText {
 public:
  explicit LocaleText(const std::string& codeset);
  ~LocaleText();
  LocaleText(const LocaleText&) = delete;
  LocaleText& operator=(const LocaleText&) = delete;

  // The character set the output is written in ("UTF-8" for ASCII too).
  const std::string& Charset() const { return charset_; }

  // Appends archive text converted to the character set.
  void AppendFromArchive(std::string_view archive, std::string& out);

  // Text in the character set (a command-line argument) as Windows-1252.
  // False, with the first character the code page lacks in missing, when
  // there is one: no stand-in could find only what it stands for. Under UTF-8
  // or ASCII, an argument that is not valid UTF-8 is taken as Windows-1252
  // bytes, as earlier versions took it.
  bool ToArchive(std::string_view text, std::string& out, uint32_t& missing) const;

 private:
  enum class Kind { Utf8, Windows1252, Iconv };
  Kind kind_ = Kind::Utf8;
  std::string charset_;
  struct Converters;
  std::unique_ptr<Converters> iconv_;
};

// Appends text (Windows-1252) to out as the body of a JSON string: UTF-8,
// with quote, backslash and every control character escaped (\n, \t, \r, \b,
// \f or \u00XX); an unassigned byte becomes \u00XX of its own value, so that
// no byte is lost.
void AppendJsonString(std::string_view text, std::string& out);

// "March 05, 2002 03:45 PM" (the archive's date) as "2002-03-05T15:45"; ""
// when the text is not such a date or names no real day or time.
std::string IsoDateOf(std::string_view archiveDate);

}  // namespace mirt
