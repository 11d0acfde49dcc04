// The rounded picture button (window class RRBUTTON): a push button with
// rounded corners, flat at rest, raised while hot, sunken while pressed, with
// a text and per-state pictures; also a static field with a fixed look.
#pragma once

#include <string>

#include "platform/window.h"

namespace mirt {

using platform::UINT;
using platform::WM_USER;

constexpr UINT RBM_SETCORNER = WM_USER + 1;
constexpr UINT RBM_SETFACECOLOR = WM_USER + 2;
constexpr UINT RBM_SETBKMODE = WM_USER + 4;
constexpr UINT RBM_SETBKCOLOR = WM_USER + 5;
constexpr UINT RBM_SETTEXTCOLOR = WM_USER + 6;
constexpr UINT RBM_SETDOWNTEXTCOLOR = WM_USER + 7;
constexpr UINT RBM_SETHOTTEXTCOLOR = WM_USER + 8;
constexpr UINT RBM_SETTEXT3D = WM_USER + 9;
constexpr UINT RBM_SETRAISED = WM_USER + 10;
constexpr UINT RBM_SETFIXEDSTATE = WM_USER + 11;
constexpr UINT RBM_SETCURSOR = WM_USER + 12;  // wParam: IDC_* id; lParam: const platform::Cursor* or 0
constexpr UINT RBM_SETFOCUSABLE = WM_USER + 13;
constexpr UINT RBM_REDRAW = WM_USER + 14;
constexpr UINT RBM_SETTEXTFORMAT = WM_USER + 20;
constexpr UINT RBM_SETTEXTMARGINLEFT = WM_USER + 23;
constexpr UINT RBM_SETTEXTMARGINTOP = WM_USER + 24;
constexpr UINT RBM_SETTEXTMARGINRIGHT = WM_USER + 25;
constexpr UINT RBM_SETTEXTMARGINBOTTOM = WM_USER + 26;
constexpr UINT RBM_SETIMAGEPOS = WM_USER + 40;
constexpr UINT RBM_SETIMAGESIZE = WM_USER + 41;
constexpr UINT RBM_SETIMAGESTILL = WM_USER + 42;
constexpr UINT RBM_SETIMAGEMARGINLEFT = WM_USER + 43;
constexpr UINT RBM_SETIMAGEMARGINTOP = WM_USER + 44;
constexpr UINT RBM_SETIMAGEMARGINRIGHT = WM_USER + 45;
constexpr UINT RBM_SETIMAGEMARGINBOTTOM = WM_USER + 46;
constexpr UINT RBM_SETIMAGE = WM_USER + 47;  // wParam: IMAGE_*; lParam: const char* name or 0
constexpr UINT RBM_SETHOTIMAGE = WM_USER + 48;
constexpr UINT RBM_SETDOWNIMAGE = WM_USER + 49;
constexpr UINT RBM_SETDISABLEDIMAGE = WM_USER + 50;
constexpr UINT RBM_GETCORNER = WM_USER + 101;
constexpr UINT RBM_GETFACECOLOR = WM_USER + 102;
constexpr UINT RBM_GETFACEBRUSH = WM_USER + 103;  // const platform::Brush*, 0 before the first paint
constexpr UINT RBM_GETBKMODE = WM_USER + 104;
constexpr UINT RBM_GETBKCOLOR = WM_USER + 105;
constexpr UINT RBM_GETTEXTCOLOR = WM_USER + 106;
constexpr UINT RBM_GETDOWNTEXTCOLOR = WM_USER + 107;
constexpr UINT RBM_GETHOTTEXTCOLOR = WM_USER + 108;
constexpr UINT RBM_GETTEXT3D = WM_USER + 109;
constexpr UINT RBM_GETRAISED = WM_USER + 110;
constexpr UINT RBM_GETFIXEDSTATE = WM_USER + 111;
constexpr UINT RBM_GETFOCUSABLE = WM_USER + 112;
constexpr UINT RBM_GETTEXTFORMAT = WM_USER + 120;
constexpr UINT RBM_GETTEXTMARGINLEFT = WM_USER + 123;
constexpr UINT RBM_GETTEXTMARGINTOP = WM_USER + 124;
constexpr UINT RBM_GETTEXTMARGINRIGHT = WM_USER + 125;
constexpr UINT RBM_GETTEXTMARGINBOTTOM = WM_USER + 126;
constexpr UINT RBM_GETIMAGEPOS = WM_USER + 140;
constexpr UINT RBM_GETIMAGEWIDTH = WM_USER + 141;
constexpr UINT RBM_GETIMAGEHEIGHT = WM_USER + 142;
constexpr UINT RBM_GETIMAGEMARGINLEFT = WM_USER + 143;
constexpr UINT RBM_GETIMAGEMARGINTOP = WM_USER + 144;
constexpr UINT RBM_GETIMAGEMARGINRIGHT = WM_USER + 145;
constexpr UINT RBM_GETIMAGEMARGINBOTTOM = WM_USER + 146;
constexpr UINT RBM_GETIMAGENAME = WM_USER + 147;  // wParam: char buffer of at least 40 bytes

// Sent to the parent while painting: wParam = the button, lParam = its id.
constexpr UINT RBN_DRAWRAISED = WM_USER + 230;
constexpr UINT RBN_DRAWSUNKEN = WM_USER + 231;
constexpr UINT RBN_DRAWFLAT = WM_USER + 232;

// wParam: IMAGE_*; lParam: const platform::Image* that the caller keeps alive.
// Returns the previous image given this way (0 if the previous one was the
// button's own).
constexpr UINT BM_SETIMAGE = 247;
constexpr int BN_CLICKED = 0;
constexpr int IMAGE_BITMAP = 0;
constexpr int IMAGE_ICON = 1;

// Standard cursor ids for RBM_SETCURSOR.
constexpr int IDC_ARROW = 32512;
constexpr int IDC_IBEAM = 32513;
constexpr int IDC_WAIT = 32514;
constexpr int IDC_CROSS = 32515;
constexpr int IDC_HAND = 32649;

constexpr const char* kRRButtonClass = "RRBUTTON";

void InitRRButtonClass();
// With inDialogUnits, x, y, width and height are in the parent dialog's units.
platform::HWND CreateRRButton(platform::HWND parent, int id, const std::string& text, int x, int y, int width,
                              int height, platform::DWORD style, platform::DWORD exStyle, bool inDialogUnits);
// A button with a rest picture and a hot picture (icon resource names; either
// may be empty), placed at the left of a text or centred without one.
platform::HWND MakeRRButton(platform::HWND parent, int id, const std::string& text, int x, int y, int width, int height,
                            platform::DWORD style, platform::DWORD exStyle, const std::string& imageName,
                            const std::string& hotImageName, bool inDialogUnits);

// The size of text on one line in the button's font (its own, else the
// default one), in pixels.
platform::SIZE RRButtonTextExtent(platform::HWND button, const std::string& text);
// How wide a one-line text may be without being cut: the client width less
// the text margins, the frame's pixel on each side and, for 3-D text, its
// shadow's pixel. 0 for anything that is not a rounded button.
int RRButtonTextRoom(platform::HWND button);

// Whether (x, y) lies in the region CreateRoundRectRgn(left, top, right,
// bottom, corner, corner) would cover.
bool InRoundRect(int left, int top, int right, int bottom, int corner, int x, int y);

}  // namespace mirt
