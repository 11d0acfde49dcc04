// Dialogs: top-level windows laid out in dialog units of their font, run
// modally with an accelerator table and keyboard navigation (Tab in creation
// order, Esc = IDCANCEL, Enter = IDOK).
#pragma once

#include <string>
#include <vector>

#include "platform/surface.h"
#include "platform/window.h"

namespace platform {

// Dialog base units of a font: the average width of the letters A-Z a-z and
// the font's height.
struct DialogUnits {
  int baseX = 6;
  int baseY = 13;
};
DialogUnits GetDialogUnits(const Font& font);
int DluToPixelsX(int dlu, const DialogUnits& u);
int DluToPixelsY(int dlu, const DialogUnits& u);
int PixelsToDluX(int px, const DialogUnits& u);
int PixelsToDluY(int px, const DialogUnits& u);
RECT MapDialogRect(const RECT& dlu, const DialogUnits& u);
// The font dialogs are laid out in (MS Sans Serif 8 pt or its stand-in).
const Font& DialogFont();

// Accelerator table entries.
constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;
struct ACCEL {
  BYTE fVirt = FVIRTKEY;
  WORD key = 0;
  WORD cmd = 0;
};

// A dialog procedure returns nonzero when it handled the message.
using DialogProc = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

constexpr DWORD DS_SETFONT = 0x40;
constexpr DWORD DS_3DLOOK = 0x0004;
constexpr DWORD DS_SETFOREGROUND = 0x0200;
constexpr DWORD DS_CENTER = 0x0800;
constexpr DWORD DS_MODALFRAME = 0x80;

// Creates a hidden dialog window with a client area of w x h dialog units at
// (x, y) dialog units on the screen (DS_CENTER: centred on the owner or the
// screen). Controls are created on it afterwards; RunModal shows it.
HWND CreateDialogWindow(const std::string& caption, DWORD style, int x, int y, int w, int h, HWND owner,
                        DialogProc proc, const Font& font = DialogFont());
// The dialog's font units.
DialogUnits GetWindowDialogUnits(HWND dlg);
// Sends WM_INITDIALOG and a WM_SIZE, shows the window (unless showCmd is
// SW_HIDE or the window was already shown), disables the owner, and runs
// messages until EndDialog or the window's end. Returns EndDialog's result
// (IDCANCEL when the window simply ended).
int RunModal(HWND dlg, const std::vector<ACCEL>& accelerators = {}, int showCmd = SW_SHOW);
void EndDialog(HWND dlg, int result);
// The modal loop's routing of one key, for tests: accelerators first, then
// dialog navigation. Returns true when it consumed the key.
bool TranslateDialogKey(HWND dlg, int vk, bool down);

}  // namespace platform
