// The built-in keyword lists and the first-byte indexed keyword table.
#include "viewer/model/keywords.h"

#include <algorithm>
#include <cstring>

namespace mirt {
namespace {

// The lists in byte order as they ship; BuildKeywordTable sorts anyway, so
// the order here is only for the reader.
constexpr std::array<std::string_view, 806> kBasicWords = {
    "!", "#BLOAT", "#COMPILE", "#COMPILER", "#CONSOLE", "#DEBUG", "#DIM", "#ELSE", "#ELSEIF",
    "#ENDIF", "#IF", "#INCLUDE", "#OPTION", "#PBFORMS", "#REGISTER", "#RESOURCE", "#STACK",
    "#TOOLS", "$BEL", "$BLOAT", "$BS", "$COMPILE", "$CONSOLE", "$CR", "$CRLF", "$DEBUG", "$DIM",
    "$DQ", "$ELSE", "$ELSEIF", "$ENDIF", "$EOF", "$ESC", "$FF", "$IF", "$INCLUDE", "$LF", "$NUL",
    "$OPTION", "$REGISTER", "$RESOURCE", "$SPC", "$STACK", "$TAB", "$TOOLS", "$VT", "%BLACK",
    "%BLUE", "%CYAN", "%DEF", "%ERR_BADFILEMODE", "%ERR_BADFILENAME", "%ERR_BADFILENAMEORNUMBER",
    "%ERR_BADRECORDNUMBER", "%ERR_COMMERROR", "%ERR_DEVICEIOERROR", "%ERR_DEVICETIMEOUT",
    "%ERR_DEVICEUNAVAILABLE", "%ERR_DISKFULL", "%ERR_DISKMEDIAERROR", "%ERR_DISKNOTREADY",
    "%ERR_DIVISIONBYZERO", "%ERR_FARHEAPCORRUPT", "%ERR_FILEALREADYEXISTS", "%ERR_FILEISOPEN",
    "%ERR_FILENOTFOUND", "%ERR_GLOBALMEMORYCORRUPT", "%ERR_ILLEGALFUNCTIONCALL",
    "%ERR_INPUTPASTEND", "%ERR_INTERNALERROR", "%ERR_NOERROR", "%ERR_OBJECTERROR",
    "%ERR_OUTOFMEMORY", "%ERR_OVERFLOW", "%ERR_PATHFILEACCESSERROR", "%ERR_PATHNOTFOUND",
    "%ERR_PERMISSIONDENIED", "%ERR_RENAMEACROSSDISKS", "%ERR_STRINGSPACECORRUPT",
    "%ERR_SUBSCRIPTPOINTEROUTOFRANGE", "%ERR_TOOMANYFILES", "%GRAY", "%GREEN", "%LTGRAY",
    "%MAGENTA", "%MIX_BLACKNESS", "%MIX_COPYSRC", "%MIX_MASKNOTSRC", "%MIX_MASKSRC",
    "%MIX_MASKSRCNOT", "%MIX_MERGENOTSRC", "%MIX_MERGESRC", "%MIX_MERGESRCNOT", "%MIX_NOP",
    "%MIX_NOT", "%MIX_NOTCOPYSRC", "%MIX_NOTMASKSRC", "%MIX_NOTMERGESRC", "%MIX_NOTXORSRC",
    "%MIX_WHITENESS", "%MIX_XORSRC", "%PB_CC32", "%PB_DLL16", "%PB_DLL32", "%PB_EXE",
    "%PB_REVISION", "%PB_REVLETTER", "%PB_WIN32", "%RED", "%VARCLASS_ASC", "%VARCLASS_BIT",
    "%VARCLASS_BYT", "%VARCLASS_CUR", "%VARCLASS_CUX", "%VARCLASS_DBL", "%VARCLASS_DWD",
    "%VARCLASS_EXT", "%VARCLASS_FIX", "%VARCLASS_FLD", "%VARCLASS_GUID", "%VARCLASS_IFAC",
    "%VARCLASS_INT", "%VARCLASS_LNG", "%VARCLASS_QUD", "%VARCLASS_SBT", "%VARCLASS_SNG",
    "%VARCLASS_STR", "%VARCLASS_TYPE", "%VARCLASS_VRNT", "%VARCLASS_WRD", "%VT_ARRAY", "%VT_BLOB",
    "%VT_BLOB_OBJECT", "%VT_BOOL", "%VT_BSTR", "%VT_BYREF", "%VT_CARRAY", "%VT_CF", "%VT_CLSID",
    "%VT_CY", "%VT_DATE", "%VT_DISPATCH", "%VT_EMPTY", "%VT_ERROR", "%VT_FILETIME", "%VT_HRESULT",
    "%VT_I1", "%VT_I2", "%VT_I4", "%VT_I8", "%VT_INT", "%VT_LPSTR", "%VT_LPWSTR", "%VT_NULL",
    "%VT_PTR", "%VT_R4", "%VT_R8", "%VT_RECORD", "%VT_SAFEARRAY", "%VT_STORAGE",
    "%VT_STORED_OBJECT", "%VT_STREAM", "%VT_STREAMED_OBJECT", "%VT_UI1", "%VT_UI2", "%VT_UI4",
    "%VT_UI8", "%VT_UINT", "%VT_UNKNOWN", "%VT_USERDEFINED", "%VT_VARIANT", "%VT_VECTOR",
    "%VT_VOID", "%WHITE", "%YELLOW", "'", "?", "ABS", "ACCEL", "ACCEPT", "ACCESS", "ACODE$", "ADD",
    "ADDR", "ALIAS", "ALL", "AND", "ANY", "APPEND", "ARC", "ARRAY", "ARRAYATTR", "AS", "ASC",
    "ASCEND", "ASCIIZ", "ASCIZ", "ASM", "ASSIGN", "ASSIGNACCEL", "AT", "ATN", "ATTACH", "ATTRIB",
    "BAR", "BASE", "BAUD", "BDECL", "BEEP", "BEGIN", "BGR", "BIN$", "BINARY", "BIT", "BITMAP",
    "BITS", "BITS%", "BITS&", "BITS?", "BITS??", "BITS???", "BORDER", "BOX", "BREAK", "BUTTON",
    "BYCMD", "BYCOPY", "BYREF", "BYTE", "BYVAL", "CALC", "CALL", "CALLBACK", "CALLSTK", "CALLSTK$",
    "CALLSTKCOUNT", "CANCEL", "CASE", "CATCH", "CBCTL", "CBCTLMSG", "CBHNDL", "CBLPARAM", "CBMSG",
    "CBWPARAM", "CBYT", "CCUR", "CCUX", "CD", "CDBL", "CDECL", "CDWD", "CEIL", "CEXT", "CHDIR",
    "CHDRIVE", "CHECK", "CHECK3STATE", "CHECKBOX", "CHOOSE", "CHOOSE$", "CHOOSE%", "CHOOSE&", "CHR",
    "CHR$", "CINT", "CLASS", "CLEANUP", "CLEAR", "CLIENT", "CLNG", "CLOSE", "CLOSE#", "CLS",
    "CLSID$", "CODEPTR", "COLLATE", "COLOR", "COMBOBOX", "COMM", "COMMAND$", "CON", "CONNECT",
    "CONSHNDL", "CONSIN", "CONSNAME$", "CONSOLE", "CONSOUT", "CONST", "CONST$", "CONSTANTS",
    "CONTROL", "COPY", "COS", "CQUD", "CREATE", "CREATED", "CSET", "CSET$", "CSNG", "CTSFLOW",
    "CUR", "CURDIR$", "CURRENCY", "CURRENCYX", "CURSOR", "CURSORX", "CURSORY", "CUX", "CVBYT",
    "CVCUR", "CVCUX", "CVD", "CVDWD", "CVE", "CVI", "CVL", "CVQ", "CVS", "CVWRD", "CWRD", "DATA",
    "DATACOUNT", "DATE$", "DC", "DECLARATIONS", "DECLARE", "DECR", "DEFAULT", "DEFBYT", "DEFCUR",
    "DEFCUX", "DEFDBL", "DEFDWD", "DEFEXT", "DEFINT", "DEFLNG", "DEFQUD", "DEFSNG", "DEFSTR",
    "DEFWRD", "DELETE", "DESCEND", "DESKTOP", "DIALOG", "DIM", "DIR$", "DISABLE", "DISKFREE",
    "DISKSIZE", "DISPATCH", "DISPPARAMS", "DLL", "DLLMAIN", "DLLMAIN&", "DO", "DOEVENTS", "DOUBLE",
    "DOWN", "DRAW", "DSRFLOW", "DSRSENS", "DTRFLOW", "DTRLINE", "DWORD", "ELLIPSE", "ELSE",
    "ELSEIF", "EMPTY", "ENABLE", "END", "ENVIRON", "ENVIRON$", "EOF", "EQV", "ERASE", "ERL", "ERR",
    "ERRAPI", "ERRCLEAR", "ERROR", "ERROR$", "EXE", "EXIT", "EXP", "EXP10", "EXP2", "EXPLICIT",
    "EXPORT", "EXT", "EXTENDED", "EXTRACT$", "FAR", "FIELD", "FIELD#", "FILEATTR", "FILECOPY",
    "FILENAME$", "FILESCAN", "FILL", "FINALLY", "FIX", "FLOW", "FLUSH", "FLUSH#", "FOCUS", "FONT",
    "FOR", "FORMAT$", "FORMFEED", "FRAC", "FRAME", "FREEFILE", "FROM", "FUNCNAME$", "FUNCTION",
    "GET", "GET#", "GET$", "GETATTR", "GETSTDERR", "GETSTDIN", "GETSTDKBD", "GETSTDOUT",
    "GETSTDVID", "GLOBAL", "GOSUB", "GOTO", "GRAPHIC", "GUID", "GUID$", "GUIDTXT$", "HANDLE",
    "HANDLES", "HEX$", "HI", "HIBYT", "HIINT", "HIWRD", "HOST", "ICASE", "ICON", "IDISPATCH", "IDN",
    "IF", "IFACE", "IIF", "IIF$", "IIF%", "IIF&", "IMAGE", "IMAGEX", "IMGBUTTON", "IMGBUTTONX",
    "IMP", "IN", "INCLUDES", "INCR", "INKEY$", "INOUT", "INP", "INPUT", "INPUT#", "INPUT$",
    "INPUTBOX$", "INSERT", "INSHIFT", "INSTAT", "INSTR", "INT", "INTEGER", "INTERFACE", "INV", "IS",
    "ISFALSE", "ISNOTHING", "ISOBJECT", "ISTRUE", "ITERATE", "IUNKNOWN", "JOIN$", "KEY", "KEY$",
    "KILL", "LABEL", "LBOUND", "LCASE$", "LEFT", "LEFT$", "LEN", "LET", "LIB", "LIBMAIN",
    "LIBMAIN&", "LINE", "LINES", "LISTBOX", "LO", "LOAD", "LOBYT", "LOC", "LOCAL", "LOCATE", "LOCK",
    "LOCK#", "LOF", "LOG", "LOG10", "LOG2", "LOINT", "LONG", "LOOP", "LOWRD", "LPRINT", "LPRINT$",
    "LSET", "LSET$", "LTRIM$", "MACRO", "MACROTEMP", "MAIN", "MAIN&", "MAK", "MAKDWD", "MAKINT",
    "MAKLNG", "MAKPTR", "MAKWRD", "MARGIN", "MAT", "MAX", "MAX$", "MAX%", "MAX&", "MCASE$",
    "MEMBER", "MENU", "MID$", "MIN", "MIN$", "MIN%", "MIN&", "MIX", "MKBYT$", "MKCUR$", "MKCUX$",
    "MKD$", "MKDIR", "MKDWD$", "MKE$", "MKI$", "MKL$", "MKQ$", "MKS$", "MKWRD$", "MOD", "MODAL",
    "MODELESS", "MOUSE", "MOUSEBUTTONS", "MOUSEPTR", "MOUSESTAT", "MOUSEX", "MOUSEY", "MOVE",
    "MSGBOX", "NAME", "NEW", "NEXT", "NONE", "NOT", "NOTHING", "NOTIFY", "NUL$", "NULL",
    "OBJACTIVE", "OBJECT", "OBJPTR", "OBJRESULT", "OCT$", "OF", "OFF", "ON", "OPEN", "OPT",
    "OPTION", "OPTIONAL", "OR", "ORIENTATION", "OUT", "OUTPUT", "PAGE", "PAGEACTIVE", "PAGEVISIBLE",
    "PAINT", "PARITY", "PARITYCHAR", "PARITYREPL", "PARITYTYPE", "PARSE", "PARSE$", "PARSECOUNT",
    "PBCC", "PBLIBMAIN", "PBLIBMAIN&", "PBMAIN", "PBMAIN&", "PBWIN", "PCOPY", "PEEK", "PEEK$",
    "PIE", "PIXEL", "PIXELS", "POINTER", "POKE", "POKE$", "POLYGON", "POLYLINE", "POPUP", "PORT",
    "POS", "POST", "PPI", "PRESERVE", "PRINT", "PRINT#", "PRINTER$", "PRINTERCOUNT", "PRIVATE",
    "PROFILE", "PROGID$", "PTR", "PUT", "PUT#", "PUT$", "QUAD", "QUALITY", "QWORD", "RANDOM",
    "RANDOMIZE", "READ", "READ$", "RECORDS", "RECV", "REDIM", "REDRAW", "REGEXPR", "REGISTER",
    "REGREPL", "REM", "REMAIN$", "REMOVE$", "RENDER", "REPEAT$", "REPLACE", "RESET", "RESUME",
    "RETAIN$", "RETURN", "RGB", "RIGHT", "RIGHT$", "RING", "RLSD", "RMDIR", "RND", "ROTATE",
    "ROUND", "RSET", "RSET$", "RTRIM$", "RTSFLOW", "RXBUFFER", "RXQUE", "SAVE", "SBIT", "SCALE",
    "SCAN", "SCREEN", "SCREENATTR", "SCREENX", "SCREENY", "SCROLL", "SCROLLBAR", "SDECL", "SEEK",
    "SEEK#", "SELECT", "SEND", "SERVER", "SET", "SETATTR", "SETEOF", "SETEOF#", "SGN", "SHARED",
    "SHELL", "SHIFT", "SHOW", "SIGNED", "SIN", "SINGLE", "SIZE", "SIZEOF", "SLEEP", "SORT",
    "SPACE$", "SPC", "SQR", "STATE", "STATIC", "STATUS", "STDCALL", "STDEOF", "STDERR", "STDIN",
    "STDOUT", "STEP", "STOP", "STR$", "STRDELETE$", "STRETCH", "STRING", "STRING$", "STRINSERT$",
    "STRPTR", "STRREVERSE$", "STYLE", "SUB", "SUSPEND", "SWAP", "SWITCH", "SWITCH$", "SWITCH%",
    "SWITCH&", "TAB", "TAB$", "TAGARRAY", "TALLY", "TAN", "TCP", "TEXT", "TEXTBOX", "THEN",
    "THREAD", "THREADCOUNT", "THREADED", "THREADID", "TIME$", "TIMEOUT", "TIMER", "TO", "TOGGLE",
    "TRACE", "TRIM$", "TRN", "TRY", "TXBUFFER", "TXQUE", "TYPE", "UBOUND", "UCASE", "UCASE$",
    "UCODE$", "UDP", "UNION", "UNITS", "UNLOCK", "UNLOCK#", "UNTIL", "UP", "USER", "USING",
    "USING$", "VAL", "VARIANT", "VARIANT#", "VARIANT$", "VARIANTVT", "VARPTR", "VERIFY", "VERSION3",
    "VERSION4", "VERSION5", "VIEW", "VIRTUAL", "WAITKEY$", "WAITSTAT", "WEND", "WHILE", "WIDTH",
    "WIDTH#", "WINDOW", "WINMAIN", "WINMAIN&", "WITH", "WORD", "WRITE", "WRITE#", "XINPFLOW", "XOR",
    "XOUTFLOW", "XPRINT", "XPRINT$", "ZER",
};

// The HTML list, served by HtmlKeywordList(). IsKeyword compares bytes exactly, so a word is found
// only in the same case as its entry here.
constexpr std::array<std::string_view, 232> kHtmlWords = {
    "A", "ABBR", "ACCESSKEY", "ACRONYM", "ACTION", "ADDRESS", "ALIGN", "ALINK", "ALT", "APPLET",
    "ARCHIVE", "AREA", "AU", "AXIS", "B", "BACKGROUND", "BANNER", "BASE", "BASEFONT", "BGCOLOR",
    "BGSOUND", "BIG", "BLINK", "BLOCKQUOTE", "BODY", "BORDER", "BORDERCOLORLIGHT", "BOTTOM", "BQ",
    "BR", "BUTTON", "CAPTION", "CDATA", "CELLPADDING", "CELLSPACING", "CENTER", "CHAR", "CHAROFF",
    "CHARSET", "CHECKED", "CITE", "CLASS", "CLASSID", "CLEAR", "CODE", "CODEBASE", "CODETYPE",
    "COL", "COLGROUP", "COLOR", "COLS", "COLSPAN", "COMMENT", "CONTENT", "COORDS", "DAT", "DATA",
    "DATETIME", "DD", "DECLARE", "DEFER", "DEL", "DFN", "DIR", "DISABLED", "DISABLES", "DIV", "DL",
    "DOCTYPE", "DT", "EM", "EMBED", "FACE", "FIELDSET", "FIG", "FN", "FONT", "FORM", "FRAME",
    "FRAMEBORDER", "FRAMESET", "H1", "H2", "H3", "H4", "H5", "H6", "HEAD", "HEADERS", "HEIGHT",
    "HIGH", "HR", "HREF", "HREFLANG", "HSPACE", "HTML", "HTTP-EQUIV", "I", "ID", "IFRAME", "IMG",
    "INPUT", "INS", "ISMAP", "JUSTIFY", "KBD", "LABEL", "LANG", "LANGUAGE", "LEFT", "LEFTMARGIN",
    "LEGEND", "LI", "LINK", "LISTING", "LONGDESC", "LOOP", "LOW", "MAP", "MARGINHEIGHT",
    "MARGINLEFT", "MARGINRIGHT", "MARGINWIDTH", "MARQUEE", "MAXLENGTH", "MEDIA", "MENU", "META",
    "METHOD", "MIDDLE", "MULTICOL", "NAME", "NEXTID", "NOBR", "NOFRAMES", "NORESIZE", "NOSAVE",
    "NOSCRIPT", "NOSHADE", "NOTE", "NOWRAP", "OBJECT", "OL", "ONBLUR", "ONCHANGE", "ONFOCUS",
    "ONLOAD", "ONMOUSEOUT", "ONMOUSEOVER", "ONMOUSEUP", "ONSELECT", "ONUNLOAD", "OPTGROUP",
    "OPTION", "OVERLAY", "P", "PARAM", "PERSON", "PLAINTEXT", "PLUGINSPAGE", "PRE", "PROFILE",
    "PUBLIC", "Q", "QUALITY", "RANGE", "READONLY", "RECT", "REF", "REL", "RESET", "REV", "RIGHT",
    "RIGHTMARGIN", "ROW", "ROWS", "ROWSPAN", "S", "SAMP", "SCHEME", "SCOPE", "SCRIPT", "SCRIPTA",
    "SCROLLING", "SELECT", "SELECTED", "SHAPE", "SIZE", "SMALL", "SOUND", "SPACER", "SPAN", "SRC",
    "STANDBY", "STRIKE", "STRONG", "STYLE", "SUB", "SUBMIT", "SUMMARY", "SUP", "TAB", "TABINDEX",
    "TABLE", "TARGET", "TBODY", "TD", "TEXT", "TEXTAREA", "TFOOT", "TH", "THEAD", "TITLE", "TOP",
    "TOPMARGIN", "TR", "TT", "TYPE", "U", "UL", "URL", "USEMAP", "VALIGN", "VALUE", "VALUETYPE",
    "VAR", "VLINK", "VSPACE", "WBR", "WIDTH", "WRAP", "XMP",
};

// The resource-script list, served by ResourceKeywordList(). Like the other lists it holds views
// into string literals; the table built from it copies the bytes into its own wordText.
constexpr std::array<std::string_view, 108> kResourceWords = {
    "#DEFINE", "#ELIF", "#ELSE", "#ENDIF", "#IF", "#IFDEF", "#IFNDEF", "#INCLUDE", "#INCLUDE",
    "#PRAGMA", "#UNDEF", "ACCELERATOR", "ACCELERATORS", "ALT", "ANICURSOR", "ANIICON", "ASCII",
    "AUTO3STATE", "AUTOCHECKBOX", "AUTORADIOBUTTON", "AVI", "BEDIT", "BEGIN", "BITMAP", "BLOCK",
    "BUTTON", "CAPTION", "CHARACTERISTICS", "CHECKBOX", "CHECKED", "CLASS", "COMBOBOX", "CONTROL",
    "CTEXT", "CURSOR", "DEFPUSHBUTTON", "DIALOG", "DIALOGEX", "DISCARDABLE", "DLGINCLUDE",
    "DLGINIT", "EDIT", "EDITTEXT", "END", "EXSTYLE", "FILEFLAGS", "FILEFLAGSMASK", "FILEOS",
    "FILESUBTYPE", "FILETYPE", "FILEVERSION", "FIXED", "FONT", "FONTDIR", "GRAYED", "GROUPBOX",
    "GROUP_CURSOR", "GROUP_ICON", "HELP", "ICON", "IEDIT", "IMPURE", "INACTIVE", "LANGUAGE",
    "LISTBOX", "LOADONCALL", "LTEXT", "MAINMENU", "MENU", "MENUBARBREAK", "MENUBREAK", "MENUEX",
    "MENUITEM", "MESSAGETABLE", "MOVEABLE", "NOINVERT", "NONSHARED", "NOT", "OBJECTS", "OWNERDRAW",
    "PLUGPLAY", "POPUP", "PRELOAD", "PRODUCTVERSION", "PURE", "PUSHBOX", "PUSHBUTTON",
    "RADIOBUTTON", "RCDATA", "RTEXT", "SCROLLBAR", "SEPARATOR", "SHARED", "SHIFT", "SOUND",
    "STATE3", "STATIC", "STRING", "STRINGTABLE", "STYLE", "USERBUTTON", "VALUE", "VERSION",
    "VERSIONINFO", "VIRTKEY", "VS_VERSION_INFO", "VXD", "WAVE",
};
// Wraps a list as a KeywordList from the array's data pointer and its compile-time size N, copying
// no words; the views point at string literals, which last as long as the program.
template <std::size_t N>
KeywordList ListOf(const std::array<std::string_view, N>& words) {
  return KeywordList{words.data(), N};
}

// The first byte as unsigned char, so bytes above 127 give 128..255 rather than negative values;
// an empty word gives 0, which falls into slot 0.
unsigned char FirstByte(std::string_view word) {
  return word.empty() ? 0 : static_cast<unsigned char>(word.front());
}

}  // namespace

// Each accessor only makes the small list wrapper; no table is built until BuildKeywordTable runs.
KeywordList BasicKeywordList() { return ListOf(kBasicWords); }
KeywordList HtmlKeywordList() { return ListOf(kHtmlWords); }
KeywordList ResourceKeywordList() { return ListOf(kResourceWords); }

// Packs the words into one byte string with an offset per word and records, for each first-byte
// slot, the index range of words starting with that byte, so a lookup scans only those. Every byte
// up to 64 shares slot 0 and each higher byte b gets slot b - 64.
KeywordTable BuildKeywordTable(const std::vector<std::string_view>& words) {
  // Working on a sorted copy makes the caller's order irrelevant and puts all words with the same
  // first byte into one contiguous run; equal entries stay as separate entries next to each other.
  std::vector<std::string_view> sorted(words);
  // std::string_view compares as char_traits<char>, which compares bytes as
  // unsigned char, so this is plain byte order.
  std::sort(sorted.begin(), sorted.end());

  KeywordTable table;
  // The byte total lets wordText be reserved once, so the appends below do not reallocate.
  std::size_t total = 0;
  for (std::string_view w : sorted) total += w.size();
  table.wordText.reserve(total);
  table.wordOffsets.reserve(sorted.size() + 1);
  for (std::string_view w : sorted) {
    // wordOffsets[i] is where word i starts in wordText; the extra entry pushed after the loop
    // marks the end, so word i's length is always wordOffsets[i + 1] - wordOffsets[i]. Example:
    // ABS and AND give wordText "ABSAND" and offsets 0, 3, 6. The offsets are 32-bit, so the
    // combined bytes must stay below 4 GiB.
    table.wordOffsets.push_back(static_cast<std::uint32_t>(table.wordText.size()));
    table.wordText.append(w);
  }
  table.wordOffsets.push_back(static_cast<std::uint32_t>(table.wordText.size()));

  const int n = static_cast<int>(sorted.size());
  // With no words, no slot range is written and wordOffsets holds only the single end entry 0.
  if (n == 0) return table;
  // u is the byte of the run being built, starting at 64 so that all bytes up to 64 belong to slot
  // 0; lastOfCurrent is where the final run ends unless the loop stops early.
  int u = 64;
  int lastOfCurrent = n - 1;
  for (int i = 0; i < n; ++i) {
    const int c = FirstByte(sorted[i]);
    // Because the words are sorted, a byte no higher than u continues the current run, and a
    // higher byte means a new run starts at i.
    if (c <= u) continue;
    if (c - 64 >= kKeywordSlots) {
      // No slot exists for such a word; it could never be looked up anyway.
      lastOfCurrent = std::max(i - 1, 0);
      break;
    }
    // The previous run closes at i - 1 and the new one opens at i. Worked example with ABS, AND,
    // BEEP, CALL: at i = 2 ('B') slot 1 gets last 1 and slot 2 first 2; at i = 3 ('C') slot 2 gets
    // last 2 and slot 3 first 3; after the loop slot 3 gets last 3.
    table.lastIndex[u - 64] = std::max(i - 1, 0);
    u = c;
    table.firstIndex[u - 64] = i;
  }
  // The run still open when the loop ends is closed here: at the final word, or after an early
  // stop at the word before the first one without a slot.
  table.lastIndex[u - 64] = lastOfCurrent;
  return table;
}

// A KeywordList is copied into a vector of views so that the vector overload does the sorting and
// packing.
KeywordTable BuildKeywordTable(const KeywordList& words) {
  return BuildKeywordTable(std::vector<std::string_view>(words.begin(), words.end()));
}

// Builds all three tables on each call, in the order Basic, HTML, resource.
KeywordTables BuildKeywordTables() {
  return KeywordTables{BuildKeywordTable(BasicKeywordList()), BuildKeywordTable(HtmlKeywordList()),
                       BuildKeywordTable(ResourceKeywordList())};
}

// Looks a word up by scanning only the run of entries that share its first byte, comparing length,
// then first byte, then the remaining bytes.
bool IsKeyword(std::string_view word, const KeywordTable& table) {
  // An empty word is rejected before its first byte is read; an empty table has no words to scan.
  if (word.empty()) return false;
  const std::size_t count = table.WordCount();
  if (count == 0) return false;
  const int c = FirstByte(word);
  // The slot is worked out as the builder assigned it: bytes up to 64 share slot 0 and byte b
  // above 64 gets b - 64. Example: 'F' (70) gives slot 6.
  const int slot = c >= 65 ? c - 64 : 0;
  // kSearchedSlots bounds the slots a lookup uses; a word whose slot lies at or beyond it is never
  // reported as a keyword, whatever the table holds.
  if (slot >= kSearchedSlots) return false;
  // The range is held to valid indices, first at least 0 and last at most count - 1, so the scan
  // never reads past the words.
  const int first = std::max(table.firstIndex[slot], 0);
  const int last = std::min(table.lastIndex[slot], static_cast<int>(count) - 1);
  const char* text = table.wordText.data();
  const std::uint32_t* offsets = table.wordOffsets.data();
  for (int i = first; i <= last; ++i) {
    const std::uint32_t start = offsets[i];
    // The length check uses two neighbouring offsets; offsets[i + 1] exists even for the last word
    // because the builder appended an end entry.
    if (offsets[i + 1] - start != word.size()) continue;
    if (text[start] != word.front()) continue;
    // The lengths are equal and non-zero here, so comparing word.size() - 1 bytes after the first
    // stays inside both strings; for a one-byte word it compares nothing and the first-byte match
    // decides.
    if (std::memcmp(text + start + 1, word.data() + 1, word.size() - 1) == 0) return true;
  }
  // No entry in the slot's run matched in length and bytes.
  return false;
}

}  // namespace mirt
