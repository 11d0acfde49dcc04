// A read-only view of the program's rich-text document (Markdown), in the
// place a rich-edit control takes: window class "MIRTDOCVIEW", driven by the
// standard edit messages it needs. A click on a link is not followed; the
// parent is told (DVN_LINKCLICKED) and decides.
#pragma once

#include <string>
#include <vector>

#include "platform/window.h"

namespace platform {

constexpr const char* kDocumentViewClass = "MIRTDOCVIEW";

// Edit messages the view answers.
constexpr UINT EM_GETSEL = 0x00B0;       // MAKELPARAM(selection start, end) in characters
constexpr UINT EM_SETSEL = 0x00B1;       // (start, end): caret at end, start..end selected
constexpr UINT EM_SETREADONLY = 0x00CF;  // wParam: nonzero = read-only
// Notifications (WM_COMMAND, code in the high word).
constexpr WORD EN_SETFOCUS = 0x0100;
constexpr WORD DVN_LINKCLICKED = 0x0A01;

void RegisterDocumentView();

// Replaces the document; markdown is UTF-8 text. The view shows its top.
// The last text parsed stays parsed for the next view that shows it.
void SetDocumentMarkdown(HWND view, const std::string& markdown);
// How many texts the views have parsed since the program started (tests).
int DocumentParseCount();
// The document as plain text (UTF-8), for tests and searching.
std::string DocumentPlainText(HWND view);
// The document's headings in order (UTF-8).
std::vector<std::string> DocumentHeadings(HWND view);
bool DocumentReadOnly(HWND view);
// The address of the last link the user clicked.
std::string DocumentClickedLink(HWND view);
// How many pixels the document's widest line reaches past the view (0 when
// it fits, as it should: the view wraps every line).
int DocumentOverhang(HWND view);
// The first visible line's distance from the document's top, in pixels.
int DocumentScrollPos(HWND view);
// Scrolls as the scroll bar would (tests).
void SetDocumentScrollPos(HWND view, int pos);

}  // namespace platform
