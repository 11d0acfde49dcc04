/*
 * Builds and runs the modal information dialog: a header and a credits block drawn as fixed
 * rounded buttons, two link labels and a donation button that open their addresses through
 * LaunchUrl, a Close button and, when a document is given, a read-only Markdown view.
 * ShowInfoDialog creates the dialog, then its controls, storing their handles in locals that the
 * dialog procedure captures by reference and reads when it handles WM_INITDIALOG. infoDialog holds
 * the window from creation until RunModal returns, so InfoDialogWindow can report it while the
 * dialog is up.
 */
#include "dialogs/info_dialog.h"

#include <algorithm>

#include "controls/control_util.h"
#include "controls/rr_button.h"
#include "dialogs/launching.h"
#include "dialogs/program_links.h"
#include "platform/accessible.h"
#include "platform/dialog.h"
#include "platform/document_view.h"
#include "platform/sys_colors.h"

namespace mirt {

using namespace platform;

namespace {

HWND infoDialog = nullptr;

constexpr COLORREF kBlue = RGB(0, 0, 255);

// A rounded button reads as a push button, or as status text when it only
// shows a text (the main window's status field); some of this dialog's are
// something else to a reader: its links, its heading and credits.
void ReadAs(HWND b, AccRole from, AccRole to) {
  if (!IsWindow(b)) return;
  // Wraps the button's existing procedure: the button answers first, and only an answered
  // WM_GETACCINFO with wp 0 whose role equals from is changed, so any other role passes through
  // unchanged.
  b->SetProc([button = b->Proc(), from, to](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    const LRESULT answered = button(w, msg, wp, lp);
    if (msg == WM_GETACCINFO && wp == 0 && answered) {
      auto* info = reinterpret_cast<AccInfo*>(lp);
      if (info->role == from) info->role = to;
    }
    return answered;
  });
}

HWND MakeLinkLabel(HWND dlg, int id, const char* text, int y, const Cursor& hand) {
  HWND b = CreateRRButton(dlg, id, text, 6, y, 148, 10, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, true);
  if (!b) return nullptr;
  SendMessage(b, RBM_SETFIXEDSTATE, 1, 0);
  SendMessage(b, RBM_SETFACECOLOR, GetSysColor(COLOR_BTNFACE), 0);
  SendMessage(b, RBM_SETTEXTFORMAT, DT_VCENTER | DT_SINGLELINE, 0);
  SendMessage(b, RBM_SETTEXTCOLOR, kBlue, 0);
  SendMessage(b, RBM_SETHOTTEXTCOLOR, kBlue, 0);
  // Pressed, the link text turns red; idle and hot it stays blue.
  SendMessage(b, RBM_SETDOWNTEXTCOLOR, RGB(255, 0, 0), 0);
  SendMessage(b, RBM_SETFOCUSABLE, 1, 0);
  // The address of hand is passed; ShowInfoDialog keeps that cursor alive until RunModal returns.
  SendMessage(b, RBM_SETCURSOR, 0, reinterpret_cast<LPARAM>(&hand));
  // It reads as what it looks like: a link, named by its text, pressed to
  // open its page.
  ReadAs(b, AccRole::PushButton, AccRole::Link);
  return b;
}

// The link labels get the room their text needs in the link font: wider, up
// to a gap before the donation button, and when that is not enough a
// smaller link font, so that no label loses the end of its text.
void FitLinkLabels(HWND dlg, HWND forumLink, HWND webLink, HWND donate, Font& linkFont) {
  // Four horizontal dialog units in pixels: the free space kept before the donation button or the
  // client edge.
  const int gap = MapDialogRect(RECT{0, 0, 4, 0}, GetWindowDialogUnits(dlg)).right;
  auto fit = [&](HWND label) {
    if (!IsWindow(label)) return true;
    const RECT r = label->RectInParent();
    // Without a donation button, the client area's right edge, less the gap, is the limit.
    const int maxRight = IsWindow(donate) ? donate->RectInParent().left - gap : dlg->ClientRect().right - gap;
    // Pixels by which the text overflows its room: an extent of 160 against a room of 140 gives
    // 20, and the label grows by 20 but never past maxRight.
    const int more = RRButtonTextExtent(label, label->Text()).cx - RRButtonTextRoom(label);
    if (more > 0) label->Move(r.left, r.top, std::min(r.Width() + more, maxRight - r.left), r.Height());
    // The result is measured again after the move, because the widening may have been capped.
    return RRButtonTextExtent(label, label->Text()).cx <= RRButtonTextRoom(label);
  };
  auto fitBoth = [&]() {
    // The forum label is fitted in its own statement, so both labels are always widened;
    // fit(webLink) comes first in the && so it is never skipped.
    const bool forumFits = fit(forumLink);
    return fit(webLink) && forumFits;
  };
  // Starting from the 9-point font, this tries 8 and then 7 points; the 7-point fit is still tried
  // (and the labels widened), but nothing smaller is ever made.
  for (int points = 8; !fitBoth() && points >= 7; --points) {
    // The labels hold the address of linkFont, so each replacement is sent to both of them again.
    linkFont = Font::FromPoints(linkFont.Face(), points, FW_BOLD, false, true);
    SendMessage(forumLink, WM_SETFONT, reinterpret_cast<WPARAM>(&linkFont), 0);
    SendMessage(webLink, WM_SETFONT, reinterpret_cast<WPARAM>(&linkFont), 0);
  }
}

}  // namespace

HWND InfoDialogWindow() { return IsWindow(infoDialog) ? infoDialog : nullptr; }

void ShowInfoDialog(HWND owner, const std::string& version, const std::string& document) {
  HWND header = nullptr, forumLink = nullptr, webLink = nullptr, donate = nullptr, documentView = nullptr;
  Font linkFont;
  // Captures the control handles and linkFont by reference, so it sees the values ShowInfoDialog
  // assigns after this point.
  DialogProc proc = [&](HWND w, UINT msg, WPARAM wp, LPARAM) -> LRESULT {
    switch (msg) {
      case WM_INITDIALOG: {
        const std::string face = Font::Stock(ANSI_VAR_FONT).Face();
        // The dialog's own face in bold and underlined (the viewer's font
        // maker would turn a face this system lacks into a fixed-pitch one).
        linkFont = Font::FromPoints(face.empty() ? "Arial" : face, 9, FW_BOLD, false, true);
        // The header uses the stock system font; the link labels use linkFont.
        const Font system = Font::Stock(SYSTEM_FONT);
        SendMessage(header, WM_SETFONT, reinterpret_cast<WPARAM>(&system), 0);
        SendMessage(forumLink, WM_SETFONT, reinterpret_cast<WPARAM>(&linkFont), 0);
        SendMessage(webLink, WM_SETFONT, reinterpret_cast<WPARAM>(&linkFont), 0);
        FitLinkLabels(w, forumLink, webLink, donate, linkFont);
        if (IsWindow(documentView)) documentView->SetFocus();
        return 1;
      }
      case WM_COMMAND: {
        const int id = LOWORD(wp), code = HIWORD(wp);
        // Entering the document view collapses its selection to the start, so nothing in it shows
        // as selected.
        if (id == IDC_INFO_DOCUMENT && code == EN_SETFOCUS) {
          SendMessage(documentView, EM_SETSEL, 0, 0);
          return 1;
        }
        if (id == IDC_INFO_DOCUMENT && code == DVN_LINKCLICKED) {
          // Links inside the document go the way the dialog's own links go.
          LaunchUrl(owner, DocumentClickedLink(documentView));
          return 1;
        }
        // Other notifications go unhandled; only code 0 reaches the command switch.
        if (code != 0) return 0;
        switch (id) {
          // The Close button has the id IDCANCEL, so it ends the dialog here with result 0.
          case IDCANCEL: EndDialog(w, 0); return 1;
          case IDC_INFO_FORUMLINK: LaunchUrl(owner, kForumsAddress); return 1;
          case IDC_INFO_WEBLINK: LaunchUrl(owner, kProgramPageAddress); return 1;
          case IDC_INFO_DONATE: LaunchUrl(owner, kDonationAddress); return 1;
          default: return 0;
        }
      }
      default: return 0;
    }
  };
  HWND dlg = CreateDialogWindow("Information", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 380, 230,
                                owner, proc);
  if (!dlg) return;
  // Set before the controls are built, so InfoDialogWindow reports the dialog from this point on.
  infoDialog = dlg;
  const Image icon = Image::Load("HELP1S");
  if (!icon.IsNull()) dlg->SetIcon(icon);
  CenterWindowOver(owner, dlg, 0);

  InitRRButtonClass();
  const DWORD fixedStyle = WS_CHILD | WS_VISIBLE;
  // The leading blanks push the centred title away from the icon drawn at the header's start.
  header = CreateRRButton(dlg, IDC_INFO_HEADER, "        MIRT v" + version, 4, 4, 371, 36, fixedStyle, 0, true);
  SendMessage(header, RBM_SETFIXEDSTATE, 3, 0);
  SendMessage(header, RBM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>("DUDOZO"));
  SendMessage(header, RBM_SETIMAGESIZE, 32, 32);
  SendMessage(header, RBM_SETIMAGEPOS, 5, 2);
  SendMessage(header, RBM_SETTEXTFORMAT, DT_CENTER | DT_SINGLELINE, 0);
  SendMessage(header, RBM_SETTEXTMARGINTOP, 3, 0);
  SendMessage(header, RBM_SETTEXTCOLOR, kBlue, 0);
  SendMessage(header, RBM_SETHOTTEXTCOLOR, kBlue, 0);
  SendMessage(header, RBM_SETDOWNTEXTCOLOR, kBlue, 0);
  SendMessage(header, RBM_SETTEXT3D, 1, 0);
  ReadAs(header, AccRole::StatusText, AccRole::StaticText);

  // This rectangle lies inside the header's area, so the credits are drawn over the header.
  HWND credits = CreateRRButton(dlg, IDC_INFO_CREDITS, kCredits, 120, 18, 175, 18, fixedStyle, 0, true);
  SendMessage(credits, RBM_SETFIXEDSTATE, 1, 0);
  SendMessage(credits, RBM_SETTEXTFORMAT, DT_WORDBREAK | DT_EXTERNALLEADING, 0);
  SendMessage(credits, RBM_SETTEXTCOLOR, RGB(0, 0, 128), 0);
  SendMessage(credits, RBM_SETTEXT3D, 1, 0);
  SendMessage(credits, RBM_SETCORNER, 4, 0);
  ReadAs(credits, AccRole::StatusText, AccRole::StaticText);

  const Cursor hand = Cursor::Load("HAND");
  forumLink = MakeLinkLabel(dlg, IDC_INFO_FORUMLINK, "Click to visit Dusmere's online Forums...", 200, hand);
  webLink = MakeLinkLabel(dlg, IDC_INFO_WEBLINK, "Click to visit my Dusmere webpage...", 214, hand);

  // Placed to the right of the link labels; FitLinkLabels never widens them past this button.
  donate = CreateRRButton(dlg, IDC_INFO_DONATE, "For donations...", 180, 200, 120, 25,
                          WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, true);
  SendMessage(donate, RBM_SETCORNER, 5, 0);
  SendMessage(donate, RBM_SETFOCUSABLE, 1, 0);
  SendMessage(donate, RBM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>("DONATE"));
  SendMessage(donate, RBM_SETHOTIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>("DONATE"));
  SendMessage(donate, RBM_SETIMAGEPOS, static_cast<WPARAM>(-1), 0);
  SendMessage(donate, RBM_SETIMAGEMARGINLEFT, 4, 0);
  SendMessage(donate, RBM_SETIMAGEMARGINTOP, 4, 0);
  SendMessage(donate, RBM_SETTEXTMARGINLEFT, 90, 0);

  MakeRRButton(dlg, IDCANCEL, "&Close", 325, 211, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, "OKD2S", "OKD1S",
               true);

  // Without a document, documentView stays null and the document's notifications never arrive.
  if (!document.empty()) {
    RegisterDocumentView();
    // A rectangle in dialog units, just below the header, converted to pixels.
    const RECT r = MapDialogRect(RECT{4, 46, 4 + 371, 46 + 147}, GetWindowDialogUnits(dlg));
    documentView = CreateWindowEx(WS_EX_CLIENTEDGE, kDocumentViewClass, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, r.left,
                                  r.top, r.Width(), r.Height(), dlg, IDC_INFO_DOCUMENT);
    SetDocumentMarkdown(documentView, document);
  }
  SendMessage(documentView, EM_SETREADONLY, 1, 0);

  // Returns after EndDialog; infoDialog is then cleared, so InfoDialogWindow returns nullptr.
  RunModal(dlg);
  infoDialog = nullptr;
}

}  // namespace mirt
