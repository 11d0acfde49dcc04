/*
 * Builds and runs the modal configuration dialog: it creates its controls in dialog units, fills
 * them from local copies of the stored settings, and on OK writes the check boxes and the chosen
 * font back into values and pushes them to the viewer, the main window's word-wrap box and the
 * tooltips before calling target.save. Cancel ends the dialog without touching values. The font
 * list is owner-drawn so that each face is painted in itself, and picking a face refills the size
 * list with that face's sizes. The apply lambda and the dialog procedure capture the control
 * handles by reference, and the handles are assigned only after CreateDialogWindow returns.
 */
#include "dialogs/config_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "controls/control_util.h"
#include "controls/rr_button.h"
#include "platform/dialog.h"
#include "platform/std_controls.h"
#include "platform/surface.h"
#include "platform/sys_colors.h"
#include "viewer/control/viewer.h"

namespace mirt {

using namespace platform;

namespace {

constexpr const char* kDefaultFace = "Courier New";
// Longer face names are cut to this many characters when stored by apply.
constexpr size_t kMaxFontName = 31;
// Offered for scalable faces and for faces missing from the enumeration.
constexpr int kScalableSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 32, 36};

HWND MakeControl(HWND dlg, DWORD exStyle, const char* cls, const std::string& text, DWORD style, int x, int y, int w,
                 int h, int id) {
  // Converts the rectangle with the dialog's own units, so every position and size passed below is
  // in dialog units, not pixels.
  const RECT r = MapDialogRect(RECT{x, y, x + w, y + h}, GetWindowDialogUnits(dlg));
  return CreateWindowEx(exStyle, cls, text, style | WS_CHILD | WS_VISIBLE, r.left, r.top, r.Width(), r.Height(), dlg,
                        id);
}

bool Checked(HWND box) { return SendMessage(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

std::string SelectedText(HWND combo) {
  const LRESULT sel = SendMessage(combo, CB_GETCURSEL, 0, 0);
  // With nothing selected CB_GETCURSEL gives a negative value; the empty result then counts as "no
  // change" in apply.
  return sel < 0 ? std::string() : ComboBoxText(combo, static_cast<int>(sel));
}

void AddSizeItem(HWND list, int points) {
  const std::string text = SizeItemText(points);
  // Adds a size only once, even when a face reports the same point size twice.
  if (SendMessage(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str())) == CB_ERR)
    SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void SelectExactOrFirst(HWND list, const std::string& text) {
  const LRESULT at =
      SendMessage(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
  // An absent text selects index 0, the first item in the list's sorted order.
  SendMessage(list, CB_SETCURSEL, at == CB_ERR ? 0 : static_cast<WPARAM>(at), 0);
}

// Every fixed-pitch face of the system. The program's default face is
// usually present only as its metric twin; it is listed by its own name as
// well, so that the setting finds it.
void FillFontList(HWND list, std::string& fontName) {
  SendMessage(list, CB_RESETCONTENT, 0, 0);
  for (const FontFaceInfo& f : EnumFontFaces())
    if (f.fixedPitch) SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.face.c_str()));
  // An unset name looks for the default face, which is added under its own name only if a font
  // made from it is fixed-pitch.
  const std::string wanted = fontName.empty() ? kDefaultFace : fontName;
  if (SendMessage(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(wanted.c_str())) ==
          CB_ERR &&
      MakeEditorFont(wanted, 10, FW_DONTCARE, false, false).Metrics().fixedPitch)
    SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wanted.c_str()));
  // With no faces listed, fontName is left as it was, so an empty setting stays empty until OK
  // fills it.
  if (SendMessage(list, CB_GETCOUNT, 0, 0) <= 0) return;
  if (fontName.empty()) fontName = kDefaultFace;
  SelectExactOrFirst(list, fontName);
}

void FillSizeList(const std::string& faceName, HWND list, int& fontSize) {
  SendMessage(list, CB_RESETCONTENT, 0, 0);
  const std::vector<FontFaceInfo> faces = EnumFontFaces();
  // A face known only by another name is the face it stands for.
  const std::string resolved = MakeEditorFont(faceName, 10, FW_DONTCARE, false, false).ResolvedFace();
  // Looks for the exact name first and only then for the face it resolves to.
  auto info = std::find_if(faces.begin(), faces.end(), [&](const FontFaceInfo& f) { return f.face == faceName; });
  if (info == faces.end())
    info = std::find_if(faces.begin(), faces.end(), [&](const FontFaceInfo& f) { return f.face == resolved; });
  if (info == faces.end() || info->scalable) {
    for (int points : kScalableSizes) AddSizeItem(list, points);
  } else {
    for (int points : info->pointSizes)
      if (points >= 8) AddSizeItem(list, points);
  }
  // 0 means unset; 9 points is the same default that apply uses.
  if (fontSize == 0) fontSize = 9;
  // Padded like the items, so size 9 is looked up as " 9".
  SelectExactOrFirst(list, SizeItemText(fontSize));
}

void DrawFontItem(const DRAWITEMSTRUCT& di) {
  // Draws nothing without an item or a surface, and ignores focus-only changes.
  if (di.itemID < 0 || !di.hDC || !(di.itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) return;
  Surface& dc = *di.hDC;
  // The closed combo's own field shows the face without the highlight.
  const bool selected = (di.itemState & ODS_SELECTED) && !(di.itemState & ODS_COMBOBOXEDIT);
  const COLORREF back = GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
  dc.SetBkColor(back);
  dc.SetTextColor(GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  dc.FillRect(di.rcItem, back);
  const std::string face = ComboBoxText(di.hwndItem, di.itemID);
  Font old;
  // Each face is drawn in itself at size 11, and the previous font is put back after the text is
  // drawn.
  if (!face.empty()) old = dc.SelectFont(MakeEditorFont(face, 11, FW_DONTCARE, false, false));
  RECT r = di.rcItem;
  r.left += 2;
  dc.DrawText(face, r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  if (!face.empty()) dc.SelectFont(old);
  if (di.itemState & ODS_SELECTED) dc.DrawFocusRect(di.rcItem);
}

}  // namespace

std::string SizeItemText(int points) {
  const std::string digits = std::to_string(points);
  // Pads one-digit sizes with a space so that the sorted lists order them by value: 8 becomes " 8"
  // and sorts before "14".
  return digits.size() < 2 ? " " + digits : digits;
}

void ShowConfigDialog(const ConfigTarget& target, ConfigValues& values) {
  HWND wordWrap = nullptr, gridLines = nullptr, fontList = nullptr, sizeList = nullptr, ping = nullptr,
       toolTips = nullptr, cancel = nullptr;
  // The lists read and complete the setting (first use), as OK does.
  std::string fontName = values.fontName;
  int fontSize = values.fontSize;

  auto apply = [&]() {
    // 1. Word wrap: the main window's check box holds the state in force.
    const bool wrap = Checked(wordWrap);
    // Read before the box is set, so that only a real change of wrap reloads the topic.
    const bool wasWrapped = SendMessage(target.wordWrapBox, BM_GETCHECK, 0, 0) == BST_CHECKED;
    values.wordWrap = wrap ? 1 : 0;
    SendMessage(target.wordWrapBox, BM_SETCHECK, wrap ? BST_CHECKED : BST_UNCHECKED, 0);
    if (IsWindow(target.wordWrapBox)) target.wordWrapBox->Invalidate(nullptr, false);
    SendMessage(target.viewer, EDM_SETWORDWRAP, wrap ? 1 : 0, 0);
    // Reloads the topic only when the wrap state actually changed.
    if (wrap != wasWrapped && target.reloadTopic) target.reloadTopic();
    // 2 to 4.
    values.gridLines = Checked(gridLines) ? 1 : 0;
    SendMessage(target.viewer, EDM_SETGRIDLINES, static_cast<WPARAM>(values.gridLines), 0);
    values.toolTips = Checked(toolTips) ? 1 : 0;
    SetToolTipsActive(values.toolTips != 0);
    values.ping = Checked(ping) ? 1 : 0;
    // 5. Font name.
    bool fontChanged = false;
    const std::string face = SelectedText(fontList);
    // The face is stored only when it differs; an empty stored name gets the default face even
    // with nothing selected.
    if (!face.empty() && face != values.fontName) {
      values.fontName = face.substr(0, kMaxFontName);
      fontChanged = true;
    } else if (values.fontName.empty()) {
      values.fontName = kDefaultFace;
      fontChanged = true;
    }
    // 6. Font size.
    if (values.fontSize == 0) values.fontSize = 9;
    const std::string sizeText = SelectedText(sizeList);
    // strtod skips the padding space, so " 9" reads as 9; an empty text gives 0, which the range
    // check rejects.
    const double size = std::strtod(sizeText.c_str(), nullptr);
    // Example: "12" selected with 10 stored sets 12 and marks the font as changed.
    if (size > 0 && size < 1000 && static_cast<int>(std::lround(size)) != values.fontSize) {
      values.fontSize = static_cast<int>(std::lround(size));
      fontChanged = true;
    }
    // 7. The wrap width depends on the font.
    if (fontChanged) {
      SetEdm32editFont(target.viewer, values.fontName, values.fontSize, FW_DONTCARE, false, false);
      // With wrap on, the topic is reloaded again, so a wrap toggle combined with a font change
      // reloads twice.
      if (wrap && target.reloadTopic) target.reloadTopic();
    }
    // 8.
    if (target.save) target.save();
  };

  DialogProc proc = [&](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    switch (msg) {
      case WM_INITDIALOG:
        // Starts with the focus on Cancel.
        if (IsWindow(cancel)) cancel->SetFocus();
        return 1;
      case WM_DRAWITEM:
        // Only the font list is owner-drawn; other controls keep their default drawing.
        if (wp == static_cast<WPARAM>(IDC_CFG_FONT) && lp) {
          DrawFontItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
          return 1;
        }
        return 0;
      case WM_COMMAND: {
        const int id = LOWORD(wp), code = HIWORD(wp);
        if (id == IDC_CFG_FONT && code == CBN_SELENDOK) {
          // The size list is rebuilt for the new face and keeps the current size selected if that
          // face offers it.
          FillSizeList(SelectedText(fontList), sizeList, fontSize);
          return 1;
        }
        if (id == IDC_CFG_TOOLTIPS && code == BN_CLICKED) {
          // Previews the choice on this dialog's tooltips at once; the program-wide setting
          // changes only on OK.
          SetWindowToolTipsActive(w, Checked(toolTips));
          return 1;
        }
        // Only notification code 0 ends the dialog, for both Cancel and OK.
        if (id == IDCANCEL && code == 0) {
          EndDialog(w, IDCANCEL);
          return 1;
        }
        if (id == IDOK && code == 0) {
          // Runs while the controls still exist, so their states can still be read.
          apply();
          EndDialog(w, IDOK);
          return 1;
        }
        return 0;
      }
      default: return 0;
    }
  };

  HWND dlg = CreateDialogWindow("Configure...", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 239, 99,
                                target.owner, proc);
  // Without a dialog nothing is shown and values stay unchanged.
  if (!dlg) return;
  const Image icon = Image::Load("TOOL1S");
  if (!icon.IsNull()) dlg->SetIcon(icon);
  CenterWindowOver(target.owner, dlg, 0);

  RegisterStandardControls();
  InitRRButtonClass();
  MakeControl(dlg, 0, "BUTTON", "Editor", BS_GROUPBOX, 4, 0, 232, 45, 811);
  gridLines = MakeControl(dlg, 0, "BUTTON", "Show Grid-lines  (Ctrl+G) ", BS_AUTOCHECKBOX | WS_TABSTOP, 10, 10, 98, 12,
                          IDC_CFG_GRIDLINES);
  wordWrap = MakeControl(dlg, 0, "BUTTON", "Wordwrap  (Ctrl+W) ", BS_AUTOCHECKBOX | WS_TABSTOP, 130, 10, 84, 12,
                         IDC_CFG_WORDWRAP);
  SendMessage(gridLines, BM_SETCHECK, values.gridLines ? BST_CHECKED : BST_UNCHECKED, 0);
  SendMessage(wordWrap, BM_SETCHECK, values.wordWrap ? BST_CHECKED : BST_UNCHECKED, 0);
  MakeControl(dlg, 0, "STATIC", "Font", SS_LEFT, 10, 28, 20, 10, -1);
  fontList = MakeControl(dlg, WS_EX_CLIENTEDGE, "COMBOBOX", "",
                         CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | CBS_SORT | WS_VSCROLL | WS_TABSTOP,
                         30, 25, 140, 80, IDC_CFG_FONT);
  MakeControl(dlg, 0, "STATIC", "Size", SS_LEFT, 178, 28, 20, 10, -1);
  sizeList = MakeControl(dlg, 0, "COMBOBOX", "", CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP, 198, 26, 30, 80,
                         IDC_CFG_SIZE);
  // The font list is filled before the size list because FillSizeList reads the fontName that
  // FillFontList may complete.
  FillFontList(fontList, fontName);
  FillSizeList(fontName, sizeList, fontSize);

  MakeControl(dlg, 0, "BUTTON", "General", BS_GROUPBOX, 4, 49, 232, 28, 813);
  ping = MakeControl(dlg, 0, "BUTTON", "Ping when search is done ", BS_AUTOCHECKBOX | WS_TABSTOP, 10, 59, 105, 12,
                     IDC_CFG_PING);
  toolTips =
      MakeControl(dlg, 0, "BUTTON", "Show tooltips ", BS_AUTOCHECKBOX | WS_TABSTOP, 130, 59, 65, 12, IDC_CFG_TOOLTIPS);
  SendMessage(ping, BM_SETCHECK, values.ping ? BST_CHECKED : BST_UNCHECKED, 0);
  SendMessage(toolTips, BM_SETCHECK, values.toolTips ? BST_CHECKED : BST_UNCHECKED, 0);
  const DWORD buttonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  HWND ok = MakeRRButton(dlg, IDOK, "&Ok", 134, 81, 50, 15, buttonStyle, 0, "OKD2S", "OKD1S", true);
  cancel = MakeRRButton(dlg, IDCANCEL, "&Cancel", 186, 81, 50, 15, buttonStyle, 0, "EXITD2S", "EXITD1S", true);

  SetToolTip(fontList, " Select fixed width editor font.. ");
  SetToolTip(sizeList, " Select editor font size.. ");
  SetToolTip(ok, " Apply/save changes and close dialog ");
  SetToolTip(cancel, " Ignore changes and close dialog ");
  // The dialog's tooltips start in the state of the stored setting.
  SetWindowToolTipsActive(dlg, values.toolTips != 0);

  // Blocks until OK or Cancel calls EndDialog.
  RunModal(dlg);
}

}  // namespace mirt
