// Text of mail turned into archive text: Unicode to Windows-1252 with
// transliteration, HTML to readable text, and the shaping that keeps a body
// from breaking the store (line ends, control bytes, reply markers).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/utf8.h"

namespace mirt::import {

using mirt::AppendUtf8;
using mirt::IsValidUtf8;

// Appends utf8 as Windows-1252. Characters the code page lacks become their
// base letter or a look-alike where there is one (c with caron -> c, en quad
// -> blank, non-breaking hyphen -> -) and "?" otherwise; zero-width characters
// and the byte-order mark are left out. A byte that is not part of valid UTF-8
// is taken as a Windows-1252 byte, so that mislabelled 8-bit text stays legible.
void AppendWindows1252(std::string_view utf8, std::string& out);
std::string ToWindows1252(std::string_view utf8);

// utf8 (valid UTF-8) as Windows-1252 with no stand-ins: false, with the first
// character the code page lacks in missing, when there is one.
bool ToWindows1252Exactly(std::string_view utf8, std::string& out, uint32_t& missing);

// text for a terminal: control characters (C0, DEL, and C1 written in UTF-8)
// as \xNN for each of their bytes, so that a file name cannot move the
// cursor, change colours or break a line.
std::string EscapeControls(std::string_view text);

// text with every byte that is not part of valid UTF-8 taken as a
// Windows-1252 byte, as UTF-8.
std::string RepairUtf8(std::string_view text);

// Windows-1252 bytes as UTF-8 (the five bytes the code page leaves unassigned
// become U+FFFD).
std::string Windows1252ToUtf8(std::string_view text);

// Readable text of an HTML document (UTF-8 in, UTF-8 out; a charset the
// document names for itself is ignored): paragraphs and <br> as line breaks
// and blank lines, blockquotes as "> " quoting (nested in nested quotes), list
// items as "- " or "1. " (nested lists indented), links followed by their
// address in angle brackets when it differs from the link text, <pre> lines
// kept, table rows as lines with a blank between cells, image alt text in
// brackets; script, style, head and hidden elements (display:none,
// visibility:hidden, max-height:0, font-size:0, opacity:0, the hidden
// attribute) left out; every character reference decoded as a browser decodes
// it; blank runs of the source collapsed as a browser collapses them.
// A document nested too deep to read (more than 256 open elements) comes back
// as HtmlTagsRemoved(html).
std::string HtmlToText(std::string_view html);

// The first line of the text of HTML that could not be read as HTML.
inline constexpr const char* kHtmlNotRead = "[HTML not readable: its text is shown with the tags removed]";

// kHtmlNotRead, a blank line, and the text of html with its tags and comments
// cut out, numeric references decoded and blank runs collapsed.
std::string HtmlTagsRemoved(std::string_view html);

// The text of a format=flowed text/plain body (RFC 3676): each paragraph of
// flowed lines (lines ending in a blank, the signature separator "-- "
// excepted) joined into one line, the stuffed blank at a line's start
// removed, the blank at a flowed line's end removed too when delSp (DelSp=yes),
// quoted lines shown as "> " for each quote level; lines of different quote
// depth never join. Line ends: LF or CR LF in, LF out.
std::string FlowedToText(std::string_view text, bool delSp);

// A message body ready for the store: LF line ends (CR LF and lone CR become
// LF), control bytes other than TAB shown as "?", trailing blanks of the body
// and blank lines at its start and end removed, and the two strings that mean
// something to the reader (the reply marker and the reply separator) altered
// by one character so that a body quoting them cannot fake a reply. Ends with
// one LF unless it is empty.
std::string ShapeBodyText(std::string_view text);

// One header value as a single line for the index and the header lines: TAB,
// line breaks and control bytes become blanks, blank runs one blank, no blank
// at either end, reply marker and separator altered as in bodies, at most
// maxBytes bytes.
std::string OneLineText(std::string_view text, size_t maxBytes = 512);

// A count with its thousands grouped by commas, as the tools print counts
// ("4,150").
std::string GroupedCount(uint64_t n);

// Percent-encodes every byte outside the unreserved URL characters and a few
// safe ones ("@", "!", "$", "'", "(", ")", "*", "+", ",", ";", "=", ":", "/"),
// so that the result holds no blank and is one shell word.
std::string PercentEncode(std::string_view text);

}  // namespace mirt::import
