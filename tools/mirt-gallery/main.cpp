// mirt-gallery: renders the custom controls in their states, the viewer's
// context menu and the program's dialogs into PNG sheets for
// people to review.
//
//   mirt-gallery [output-folder]     (default: ./gallery)
#include <cstdio>
#include <new>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "controls/progress_bar.h"
#include "controls/rr_button.h"
#include "controls/topic_grid.h"
#include "dialogs/viewer_menu.h"
#include "dialogs/config_dialog.h"
#include "dialogs/info_dialog.h"
#include "platform/application.h"
#include "platform/resources.h"
#include "platform/surface.h"
#include "platform/sys_colors.h"
#include "platform/window.h"

using namespace platform;
using namespace mirt;

namespace {

// Window procedure of the host window that parents the controls; it leaves every message to the
// default handling.
LRESULT HostProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProc(w, msg, wp, lp); }

// One cell of a sheet: the captured image and the caption drawn under it.
struct Shot {
  std::string label;
  Image image;
};

// Lays the shots out in rows, each as tall as its tallest shot, with their
// labels under them.
bool SaveSheet(const std::string& path, const std::string& title, const std::vector<Shot>& shots, int perRow) {
  // pad spaces the cells and the edges, labelH is the height of the caption strip, and top leaves
  // room for the title drawn at y = 8.
  const int pad = 14, labelH = 16, top = 34;
  // Every column is as wide as the widest shot, and at least 90 pixels, so narrow images still get
  // room for their captions.
  int cellW = 90;
  for (const Shot& s : shots) cellW = std::max(cellW, s.image.Width());
  // Ceiling division, so perRow must be above zero: 13 shots at 4 per row give (13 + 3) / 4 = 4
  // rows.
  const int rows = (static_cast<int>(shots.size()) + perRow - 1) / perRow;
  // rowY[r] is the top of row r; the extra entry ends up as the bottom of the last row and sets
  // the sheet's height.
  std::vector<int> rowY(static_cast<size_t>(rows) + 1, top);
  for (int r = 0; r < rows; ++r) {
    int h = 0;
    // The check on r * perRow + c keeps a last row that is only partly filled from reading past
    // the vector.
    for (int c = 0; c < perRow && r * perRow + c < static_cast<int>(shots.size()); ++c)
      h = std::max(h, shots[static_cast<size_t>(r * perRow + c)].image.Height());
    // A row of 24-pixel buttons that starts at 34 makes the next row start at 34 + 24 + 16 + 14 =
    // 88.
    rowY[static_cast<size_t>(r) + 1] = rowY[static_cast<size_t>(r)] + h + labelH + pad;
  }
  // With 4 per row and cellW 150 the sheet is 14 + 4 * 164 = 670 pixels wide.
  const int W = pad + perRow * (cellW + pad), H = rowY.back() + pad;
  Surface sheet(W, H);
  // The background is the system button-face colour, the same colour the host window class is
  // registered with.
  sheet.FillRect(RECT{0, 0, W, H}, GetSysColor(COLOR_BTNFACE));
  // Transparent mode keeps the title and captions from painting solid boxes over the fill.
  sheet.SetBkMode(TRANSPARENT);
  sheet.SelectFont(Font::FromPoints("Arial", 11, FW_BOLD));
  sheet.SetTextColor(RGB(30, 30, 30));
  sheet.TextOut(pad, 8, title);
  // This smaller font stays selected for every caption drawn in the loop.
  sheet.SelectFont(Font::FromPoints("Arial", 8));
  for (size_t i = 0; i < shots.size(); ++i) {
    // Shots fill the rows left to right: index 5 at 4 per row lands in column 1 of row 1.
    const int col = static_cast<int>(i) % perRow, row = static_cast<int>(i) / perRow;
    const int x = pad + col * (cellW + pad), y = rowY[static_cast<size_t>(row)];
    sheet.DrawImage(x, y, shots[i].image);
    sheet.SetTextColor(RGB(60, 60, 60));
    // The caption starts 2 pixels below its image and spans the full cell width; a caption that is
    // too long is cut with an ellipsis, and DT_NOPREFIX draws "&" as it stands.
    RECT r{x, y + shots[i].image.Height() + 2, x + cellW, y + shots[i].image.Height() + 2 + labelH};
    sheet.DrawText(shots[i].label, r, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  }
  // Whether the PNG was written; Run folds this into its exit status.
  return sheet.Snapshot().SavePng(path);
}

// Moves the mouse to the middle of the client width, 5 pixels down, so the control is drawn hot
// without a real pointer.
void Hover(HWND b) { SendMessage(b, WM_MOUSEMOVE, 0, MAKELPARAM(b->ClientRect().Width() / 2, 5)); }

// Each state gets its own button at (10,10), which is prepared, grabbed and destroyed before the
// next one is made, so only one button exists at a time.
std::vector<Shot> ButtonShots(HWND host) {
  std::vector<Shot> shots;
  // make pre-increments the id, so the first button gets 101.
  int id = 100;
  // Buttons are 86 by 24 unless a size is given; text-only buttons pass empty rest and hot
  // strings.
  auto make = [&](const std::string& text, const std::string& rest, const std::string& hot, int w = 86, int h = 24) {
    HWND b = MakeRRButton(host, ++id, text, 10, 10, w, h, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, rest, hot, false);
    return b;
  };
  // The grab comes after prepare so that the image shows the state prepare set; prepare may be
  // null.
  auto take = [&](const std::string& label, HWND b, const std::function<void(HWND)>& prepare) {
    if (prepare) prepare(b);
    shots.push_back(Shot{label, b->Grab()});
    b->Destroy();
  };
  // Five identical buttons show the rest, hot, pressed, focused and disabled looks.
  take("rest", make("&Find", "FINDFM2S", "FINDFM1S"), nullptr);
  take("hot", make("&Find", "FINDFM2S", "FINDFM1S"), Hover);
  take("pressed", make("&Find", "FINDFM2S", "FINDFM1S"),
       [](HWND b) { SendMessage(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 10)); });
  take("focused", make("&Find", "FINDFM2S", "FINDFM1S"), [](HWND b) { b->SetFocus(); });
  take("disabled", make("&Find", "FINDFM2S", "FINDFM1S"), [](HWND b) { b->Enable(false); });
  take("raised", make("Raised", "", ""), [](HWND b) { SendMessage(b, RBM_SETRAISED, 1, 1); });
  take("raised, focused", make("Raised", "", ""), [](HWND b) {
    SendMessage(b, RBM_SETRAISED, 1, 0);
    b->SetFocus();
  });
  take("fixed flat, 3-D text", make("1234 bytes, 2 replies", "", "", 150), [](HWND b) {
    SendMessage(b, RBM_SETFIXEDSTATE, 1, 0);
    SendMessage(b, RBM_SETTEXT3D, 1, 1);
  });
  take("fixed raised", make("Fixed raised", "", "", 110), [](HWND b) { SendMessage(b, RBM_SETFIXEDSTATE, 2, 1); });
  take("fixed sunken", make("Fixed sunken", "", "", 110), [](HWND b) { SendMessage(b, RBM_SETFIXEDSTATE, 3, 1); });
  take("sort header", make("Topic", "", "", 110, 18), [](HWND b) {
    SendMessage(b, RBM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>("ARRWUP2S"));
    // A negative position travels through the unsigned WPARAM as its bit pattern.
    SendMessage(b, RBM_SETIMAGEPOS, static_cast<WPARAM>(-6), 0);
    SendMessage(b, RBM_SETIMAGEMARGINRIGHT, 3, 1);
  });
  take("square corners", make("Corner 0", "", ""), [](HWND b) { SendMessage(b, RBM_SETCORNER, 0, 1); });
  take("link label", make("www.example.org", "", "", 120), [](HWND b) {
    SendMessage(b, RBM_SETTEXTCOLOR, RGB(0, 0, 200), 0);
    SendMessage(b, RBM_SETHOTTEXTCOLOR, RGB(200, 0, 0), 0);
    Hover(b);
  });
  // Each name gives two 26-by-24 buttons whose rest and hot arguments are the name plus "2S" and
  // "1S", for example "HELP2S" and "HELP1S"; the loop adds 18 shots in all.
  for (const char* name : {"FINDFM", "FINDTX", "PREVBM", "NEXTBM", "TOOL", "HELP", "EXIT", "OKD", "EXITD"}) {
    const std::string base = name;
    take(base + " rest", make("", base + "2S", base + "1S", 26, 24), nullptr);
    take(base + " hot", make("", base + "2S", base + "1S", 26, 24), Hover);
  }
  return shots;
}

// Each state gets a fresh 436-by-83 grid with id 1064 at (0,16); it is given the records and
// updated, then prepared, grabbed and destroyed.
std::vector<Shot> GridShots(HWND host, const std::vector<std::string>& records) {
  std::vector<Shot> shots;
  auto take = [&](const std::string& label, int last, const std::function<void(HWND)>& prepare) {
    HWND g = CreateVList32(host, 1064, 0, 16, 436, 83, false);
    // last is the index of the final record the grid is given: -1 for none, 2 for the first three,
    // size() - 1 for all 120.
    SendMessage(g, VLM_SETLIST, reinterpret_cast<WPARAM>(records.data()), last);
    // The update comes before prepare, so scrolling and selection work on a list that is already
    // loaded.
    SendMessage(g, VLM_UPDATE, 0, 0);
    if (prepare) prepare(g);
    shots.push_back(Shot{label, g->Grab(true)});
    g->Destroy();
  };
  take("empty", -1, nullptr);
  take("short list (3 topics)", 2, nullptr);
  // Scrolls the list so that record 40 is the top row.
  take("long list", static_cast<int>(records.size()) - 1, [](HWND g) { SendMessage(g, VLM_SETTOPINDEX, 40, 1); });
  take("selected, no focus", 2, [](HWND g) { SendMessage(g, VLM_SETCURSEL, 1, 1); });
  take("selected, focused", static_cast<int>(records.size()) - 1, [](HWND g) {
    SendMessage(g, VLM_SETCURSEL, 2, 1);
    g->SetFocus();
  });
  return shots;
}

// Every bar gets range 100 and a black back colour before prepare, and is built after prepare, so
// BUILDBAR sees all the settings.
std::vector<Shot> BarShots(HWND host) {
  std::vector<Shot> shots;
  auto take = [&](const std::string& label, int w, int h, const std::function<void(HWND)>& prepare) {
    HWND b = CreatePGBar3D(host, 500, "", 5, 5, w, h, WS_CHILD | WS_VISIBLE, WS_EX_CLIENTEDGE, false);
    SendMessage(b, P3DM_SETRANGE, 100, 0);
    SendMessage(b, P3DM_SETBACKCOLOR, RGB(0, 0, 0), 0);
    // prepare is called without a null check, so every take here must pass one.
    prepare(b);
    SendMessage(b, P3DM_BUILDBAR, 0, 1);
    shots.push_back(Shot{label, b->Grab(true)});
    b->Destroy();
  };
  const char* names[] = {"grey", "red", "green", "blue", "cyan", "magenta", "yellow", "orange"};
  // The eight schemes get positions 10 + s * 12, from 10 up to 94, so the sheet also shows
  // different fill lengths.
  for (int s = 0; s < 8; ++s)
    take(std::string("scheme ") + std::to_string(s) + " " + names[s], 285, 25, [s](HWND b) {
      SendMessage(b, P3DM_SETSCHEME, static_cast<WPARAM>(s), 0);
      SendMessage(b, P3DM_SETTEXTMODE, 0, 1);
      SendMessage(b, P3DM_SETPOS, static_cast<WPARAM>(10 + s * 12), 0);
    });
  take("search dialog look (scheme 6, 42 %)", 285, 25, [](HWND b) {
    SendMessage(b, P3DM_SETSCHEME, 6, 0);
    SendMessage(b, P3DM_SETTEXTMODE, 0, 1);
    SendMessage(b, P3DM_SETPOS, 42, 0);
  });
  take("no text, vertical shading", 285, 25, [](HWND b) {
    SendMessage(b, P3DM_SETSCHEME, 3, 0);
    SendMessage(b, P3DM_SETSHADING, 1, 0);
    SendMessage(b, P3DM_SETPOS, 60, 0);
  });
  take("right to left, own texts", 285, 25, [](HWND b) {
    SendMessage(b, P3DM_SETSCHEME, 2, 0);
    SendMessage(b, P3DM_SETDIRECTION, 1, 0);
    SendMessage(b, P3DM_SETTEXTMODE, 0, 2);
    SendMessage(b, P3DM_SETBARTEXT, reinterpret_cast<WPARAM>("Searching..."), 0);
    SendMessage(b, P3DM_SETBACKTEXT, reinterpret_cast<WPARAM>("Searching..."), 0);
    SendMessage(b, P3DM_SETPOS, 55, 0);
  });
  // The two vertical bars, 40 by 140, set the height of their sheet row, while the others are 285
  // by 25.
  take("bottom to top, rotated text", 40, 140, [](HWND b) {
    SendMessage(b, P3DM_SETSCHEME, 7, 0);
    SendMessage(b, P3DM_SETDIRECTION, 2, 0);
    SendMessage(b, P3DM_SETSHADING, 1, 0);
    SendMessage(b, P3DM_SETTEXTMODE, 0, 1);
    SendMessage(b, P3DM_SETTEXTANGLE, 90, 0);
    SendMessage(b, P3DM_SETPOS, 65, 0);
  });
  take("top to bottom, rotated text", 40, 140, [](HWND b) {
    SendMessage(b, P3DM_SETSCHEME, 1, 0);
    SendMessage(b, P3DM_SETDIRECTION, 3, 0);
    SendMessage(b, P3DM_SETSHADING, 1, 0);
    SendMessage(b, P3DM_SETTEXTMODE, 0, 1);
    SendMessage(b, P3DM_SETTEXTANGLE, 270, 0);
    SendMessage(b, P3DM_SETPOS, 35, 0);
  });
  return shots;
}

// Each state copies the one before it and turns more flags on, so the three menus differ only in
// what was added; no window is needed, because the menus render themselves.
std::vector<Shot> MenuShots() {
  std::vector<Shot> shots;
  ViewerMenuState empty;
  empty.undoText = "  Nothing to Undo";
  empty.redoText = "  Nothing to Redo";
  empty.selectedForum = 1;
  shots.push_back(Shot{"empty viewer", BuildViewerMenu(empty).Render()});
  ViewerMenuState text = empty;
  text.hasText = text.clipboardHasText = true;
  shots.push_back(Shot{"a topic, no selection", BuildViewerMenu(text).Render()});
  ViewerMenuState favorite = text;
  favorite.hasSelection = favorite.canUndo = favorite.favoritesHaveLine = true;
  favorite.undoText = "Undo  Paste";
  favorite.selectedForum = 4;
  shots.push_back(Shot{"a favorite, selection, undo", BuildViewerMenu(favorite).Render()});
  return shots;
}

// Builds 120 tab-separated records of seven fields. Subject, author and date cycle at different
// rates: i = 7 gives subject 1, author 3, date 2, and a last field of 1 + 7 % 4 = 4.
std::vector<std::string> SampleTopics() {
  const char* subjects[] = {"Compiler crashes on nested SELECT CASE",
                            "Character sheet for Arwen of the Vale",
                            "How do I read a binary file quickly?",
                            "Feature request: larger font in the editor",
                            "The longest subject line anybody ever wrote in this forum, far too long to fit",
                            "Re: DLL callbacks and calling conventions"};
  const char* authors[] = {"Ann Example", "Bob Sample", "Cy Tester", "Dee Writer", "Eve Reader", "Fay Coder"};
  const char* dates[] = {"March 05, 2002 03:45 PM", "May 17, 2003 12:10 AM",     "December 31, 2002 11:59 PM",
                         "June 01, 2004 12:30 PM",  "January 09, 2001 09:05 AM", "July 22, 2005 07:41 PM"};
  std::vector<std::string> v;
  for (int i = 0; i < 120; ++i)
    v.push_back(std::string(subjects[i % 6]) + "\t" + authors[(i / 2) % 6] + "\t" + dates[(i / 3) % 6] +
                "\t0\t1\t100\t" + std::to_string(1 + i % 4));
  return v;
}

// The dialogs, each grabbed from inside its own modal run: a message posted
// before the dialog opens runs once it is on the screen.
constexpr UINT kGrabDialog = WM_USER + 1;
// DialogShots and GrabberProc share these two globals, because GrabberProc runs inside the
// dialog's modal loop and takes no other context.
std::function<HWND()> findDialog;
Image grabbed;

// While the dialog cannot be found or is not yet visible, the procedure posts itself again with wp
// one higher, so it checks at most 201 times. Once the dialog shows, it is grabbed and then
// cancelled, which ends the modal run.
LRESULT GrabberProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != kGrabDialog) return DefWindowProc(w, msg, wp, lp);
  HWND dlg = findDialog ? findDialog() : nullptr;
  if (!dlg || !dlg->IsVisible()) {
    if (wp < 200) PostMessage(w, kGrabDialog, wp + 1, 0);
    return 0;
  }
  // Three rounds of DoEvents let pending paint messages run before the grab.
  for (int i = 0; i < 3; ++i) DoEvents();
  grabbed = dlg->Grab(true);
  SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
  return 0;
}

std::vector<Shot> DialogShots(HWND host) {
  std::vector<Shot> shots;
  RegisterWindowClass("GALLERYGRABBER", GrabberProc);
  // WS_POPUP without WS_VISIBLE keeps this 1-by-1 window hidden; it only receives the posted
  // messages.
  HWND grabber = CreateWindowEx(0, "GALLERYGRABBER", "", WS_POPUP, 0, 0, 1, 1, nullptr, 0);
  // The reset and the post must come before open(), which blocks in the dialog's modal loop; the
  // posted message is dispatched from inside that loop. If nothing was grabbed, no shot is added.
  auto shoot = [&](const std::string& label, std::function<HWND()> find, const std::function<void()>& open) {
    findDialog = std::move(find);
    grabbed = Image();
    PostMessage(grabber, kGrabDialog, 0, 0);
    open();
    if (!grabbed.IsNull()) shots.push_back({label, grabbed});
  };
  ConfigValues values;
  values.toolTips = 1;
  values.ping = 1;
  ConfigTarget target;
  target.owner = host;
  shoot(
      "Configure... (first use)",
      []() -> HWND {
        // The configuration dialog is found as the parent of the focused control when that
        // parent's title is "Configure...".
        HWND f = GetFocus();
        return f && f->Parent() && f->Parent()->Text() == "Configure..." ? f->Parent() : nullptr;
      },
      [&]() { ShowConfigDialog(target, values); });
  shoot("Information", InfoDialogWindow,
        [&]() { ShowInfoDialog(host, "09.06.10", LoadDataResource("RTFINFO").value_or("")); });
  grabber->Destroy();
  return shots;
}

}  // namespace

static int Run(int argc, char** argv) {
  // Sets Qt's offscreen platform unless the environment already chooses one; this must happen
  // before Application is built.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  Application app(argc, argv);
  const std::string out = argc > 1 ? argv[1] : "gallery";
  std::error_code ec;
  // With the error_code form, a folder that cannot be made does not throw; it shows up as a failed
  // save and exit status 1.
  std::filesystem::create_directories(out, ec);

  RegisterWindowClass("GALLERYHOST", HostProc, 0, COLOR_BTNFACE + 1);
  HWND host = CreateWindowEx(0, "GALLERYHOST", "gallery", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, 0);
  host->Show(SW_SHOW);
  const std::vector<std::string> topics = SampleTopics();

  // &= keeps going after a failure, so every sheet is tried and any failure still makes the exit
  // status 1.
  bool ok = SaveSheet(out + "/buttons.png", "Rounded picture buttons", ButtonShots(host), 4);
  ok &= SaveSheet(out + "/grid.png", "Topic grid", GridShots(host, topics), 2);
  ok &= SaveSheet(out + "/progress.png", "Three-dimensional progress bars", BarShots(host), 3);
  ok &= SaveSheet(out + "/viewer-menu.png", "Viewer context menu", MenuShots(), 3);
  ok &= SaveSheet(out + "/dialogs.png", "Configuration and information dialogs", DialogShots(host), 2);
  host->Destroy();
  DoEvents();
  return ok ? 0 : 1;
}

// Only std::bad_alloc is caught, and it is reported as one line with exit status 1; any other
// exception leaves main.
int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("mirt-gallery: out of memory\n", stderr);
    return 1;
  }
}
