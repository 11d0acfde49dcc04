// The message viewer control (window class EDM32EDIT): registration,
// creation, fonts, direct text calls and the EDM_ message numbers.
#pragma once

#include <string>
#include <string_view>

#include "platform/surface.h"
#include "platform/window.h"
#include "viewer/model/editor_state.h"

namespace mirt {

using platform::HWND;
using platform::UINT;

constexpr UINT EDM_LOADFILE = 1124;
constexpr UINT EDM_GETLANGUAGE = 1131;
constexpr UINT EDM_USERVALUE = 1132;
constexpr UINT EDM_SETLANGUAGE = 1133;
constexpr UINT EDM_UNDO = 1144;
constexpr UINT EDM_REDO = 1145;
constexpr UINT EDM_GETUNDOCOUNT = 1146;
constexpr UINT EDM_GETREDOCOUNT = 1147;
constexpr UINT EDM_EMPTYUNDOBUFFER = 1148;
constexpr UINT EDM_COPY = 1155;
constexpr UINT EDM_PASTE = 1156;
constexpr UINT EDM_CLEAR = 1157;
constexpr UINT EDM_GETTEXT = 1164;
constexpr UINT EDM_GETTEXTLENGTH = 1165;
constexpr UINT EDM_GETLINELENGTH = 1166;
constexpr UINT EDM_SETSEL = 1174;
constexpr UINT EDM_SELECTLINE = 1175;
constexpr UINT EDM_HIDESEL = 1176;
constexpr UINT EDM_REPLACESEL = 1177;
constexpr UINT EDM_REFRESH = 1184;
constexpr UINT EDM_SETMODIFY = 1185;
constexpr UINT EDM_GETMODIFY = 1186;
constexpr UINT EDM_TOGGLEBOOKMARK = 1194;
constexpr UINT EDM_CLEARBOOKMARKS = 1195;
constexpr UINT EDM_SETBOOKMARKCOLOR = 1196;
constexpr UINT EDM_NEXTBOOKMARK = 1197;
constexpr UINT EDM_PREVBOOKMARK = 1198;
constexpr UINT EDM_GETBOOKMARKCOUNT = 1199;
constexpr UINT EDM_GETBOOKMARK = 1200;
constexpr UINT EDM_SETCOMMENTMODE = 1204;
constexpr UINT EDM_SETGRIDCOLOR = 1206;
constexpr UINT EDM_SETASMCOLOR = 1207;
constexpr UINT EDM_SETKEYWORDCOLOR = 1208;
constexpr UINT EDM_SETCOMMENTCOLOR = 1209;
constexpr UINT EDM_SETSTRINGCOLOR = 1210;
constexpr UINT EDM_SETDIRECTIVECOLOR = 1211;
constexpr UINT EDM_SETBKCOLOR = 1214;
constexpr UINT EDM_SETTEXTCOLOR = 1215;
constexpr UINT EDM_SETTEXTBKCOLOR = 1216;
constexpr UINT EDM_SETGRIDLINES = 1226;
constexpr UINT EDM_TOGGLEOVERWRITE = 1227;
constexpr UINT EDM_SETCTRLKEYS = 1228;
constexpr UINT EDM_SETKEYWORDCASE = 1230;
constexpr UINT EDM_SETSHOWWHITESPACE = 1234;
constexpr UINT EDM_SETSYNTAXCOLOR = 1236;
constexpr UINT EDM_SETWORDWRAP = 1238;
constexpr UINT EDM_SETSCROLLTIP = 1240;
constexpr UINT EDM_SETAUTOINDENT = 1242;
constexpr UINT EDM_SETCLAMPCARET = 1243;
constexpr UINT EDM_SETWORDSELECT = 1244;
constexpr UINT EDM_SETDRAGDROP = 1245;
constexpr UINT EDM_GETCOMMENTMODE = 1254;
constexpr UINT EDM_GETGRIDCOLOR = 1256;
constexpr UINT EDM_GETASMCOLOR = 1257;
constexpr UINT EDM_GETKEYWORDCOLOR = 1258;
constexpr UINT EDM_GETCOMMENTCOLOR = 1259;
constexpr UINT EDM_GETSTRINGCOLOR = 1260;
constexpr UINT EDM_GETDIRECTIVECOLOR = 1261;
constexpr UINT EDM_GETBKCOLOR = 1264;
constexpr UINT EDM_GETTEXTCOLOR = 1265;
constexpr UINT EDM_GETTEXTBKCOLOR = 1266;
constexpr UINT EDM_GETGRIDLINES = 1274;
constexpr UINT EDM_GETOVERWRITE = 1276;
constexpr UINT EDM_GETKEYWORDCASE = 1280;
constexpr UINT EDM_GETSHOWWHITESPACE = 1284;
constexpr UINT EDM_GETSYNTAXCOLOR = 1286;
constexpr UINT EDM_GETWORDWRAP = 1288;
constexpr UINT EDM_GETCLAMPCARET = 1293;
constexpr UINT EDM_GETWORDSELECT = 1294;
constexpr UINT EDM_GETDRAGDROP = 1295;
constexpr UINT EDM_UPPERCASE = 1324;
constexpr UINT EDM_CAPITALIZE = 1325;
constexpr UINT EDM_LOWERCASE = 1326;
constexpr UINT EDM_TOGGLECASE = 1327;
constexpr UINT EDM_OEMTOANSI = 1329;
constexpr UINT EDM_ANSITOOEM = 1330;
constexpr UINT EDM_BLOCKCOMMANDEX = 1334;
constexpr UINT EDM_BLOCKCOMMAND = 1336;
constexpr UINT EDM_ISKEYWORD = 1338;
constexpr UINT EDM_SETREADONLY = 1344;
constexpr UINT EDM_GETREADONLY = 1345;
constexpr UINT EDM_GETCARETOFFSET = 1424;
constexpr UINT EDM_GETCARETCOL = 1425;
constexpr UINT EDM_GETCARETLINE = 1426;
constexpr UINT EDM_SETCARETOFFSET = 1428;
constexpr UINT EDM_SETCARETCOL = 1429;
constexpr UINT EDM_SETCARETLINE = 1430;
constexpr UINT EDM_GETSELSTARTOFFSET = 1434;
constexpr UINT EDM_GETSELENDOFFSET = 1435;
constexpr UINT EDM_GETSELSTARTCOL = 1436;
constexpr UINT EDM_GETSELSTARTLINE = 1437;
constexpr UINT EDM_GETSELENDCOL = 1438;
constexpr UINT EDM_GETSELENDLINE = 1439;
constexpr UINT EDM_GETSELLENGTH = 1440;
constexpr UINT EDM_SETSELSTARTOFFSET = 1444;
constexpr UINT EDM_SETSELENDOFFSET = 1445;
constexpr UINT EDM_SETSELSTARTCOL = 1446;
constexpr UINT EDM_SETSELSTARTLINE = 1447;
constexpr UINT EDM_SETSELENDCOL = 1448;
constexpr UINT EDM_SETSELENDLINE = 1449;
constexpr UINT EDM_GETFIRSTLINE = 1474;
constexpr UINT EDM_GETVISIBLECOLS = 1475;
constexpr UINT EDM_GETVISIBLELINES = 1476;
constexpr UINT EDM_GETLINECOUNT = 1477;
constexpr UINT EDM_GETWORDCOUNT = 1478;
constexpr UINT EDM_GETFIRSTCOL = 1480;
constexpr UINT EDM_GETMAXFIRSTCOL = 1481;
constexpr UINT EDM_GETLINEHEIGHT = 1484;
constexpr UINT EDM_GETCHARWIDTH = 1485;
constexpr UINT EDM_SETFIRSTLINE = 1504;
constexpr UINT EDM_SETFIRSTCOL = 1506;
constexpr UINT EDM_GOTOLINE = 1507;
constexpr UINT EDM_SETTABSIZE = 1508;
constexpr UINT EDM_GETTABSIZE = 1509;
constexpr UINT EDM_GETMARGIN = 1511;
constexpr UINT EDM_SETMARGIN = 1512;
constexpr UINT EDM_GETAUTOINDENT = 1513;
constexpr UINT EDM_GETCAPSLOCK = 1524;
constexpr UINT EDM_GETNUMLOCK = 1525;
constexpr UINT EDM_GETSCROLLLOCK = 1526;
constexpr UINT EDM_SCROLLCARET = 1544;
constexpr UINT EDM_MOVECARET = 1554;
// Hit highlighting. EDM_SETHITWORDS: wParam the search mode (0 all words, 1
// any word, 2 exact match), lParam the address of the zero-terminated search
// text; 0 or a text of blanks clears the marks. Every place of the words is
// marked, folded as the search folds; result the number of marks.
// EDM_GETHITCOUNT: result the number of marks in the text as it is now.
constexpr UINT EDM_SETHITWORDS = 1564;
constexpr UINT EDM_GETHITCOUNT = 1565;
constexpr UINT EDN_STATUSCHANGE = 1624;

// Standard edit messages the viewer answers.
constexpr UINT EM_CANUNDO = 0x00C6;
constexpr UINT EM_SETSEL = 0x00B1;
constexpr UINT EM_UNDO = 0x00C7;
constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
constexpr UINT WM_CONTEXTMENU = 0x007B;
constexpr platform::WORD EN_ERRSPACE = 0x0500;

// Auto-scroll timer ids (mouse held above / below the window).
constexpr UINT kScrollUpTimer = 22;
constexpr UINT kScrollDownTimer = 23;

// Registers EDM32EDIT once per process.
void InitEDM32EDITClass();

// Creates a viewer; with inDialogUnits the geometry is in the parent
// dialog's units. Returns nullptr on failure. The font starts as
// "Fixedsys" 9 points.
HWND CreateEdm32edit(HWND parent, int id, int x, int y, int width, int height, platform::DWORD style,
                     platform::DWORD exStyle, bool inDialogUnits);

// A font of the face and point size for the screen. A face that is not
// installed gives a fixed-pitch face, so the viewer's columns stay aligned.
platform::Font MakeEditorFont(const std::string& faceName, int pointSize, int weight, bool italic, bool underline);

// Replaces the viewer's font and re-measures; an empty face or a null
// viewer changes nothing. Returns the viewer's font (a null font for no
// viewer).
platform::Font SetEdm32editFont(HWND viewer, const std::string& faceName, int pointSize, int weight, bool italic,
                                bool underline);

// The model behind a viewer (nullptr for any other window).
EditorState* GetEditorState(HWND viewer);

// Replaces the viewer's text with a message text (wrapped when wordWrap is
// on), removes the selection, shows the top and repaints. EN_ERRSPACE
// reaches the parent when the text does not fit (the viewer is then empty).
bool SetEdm32editText(HWND viewer, std::string_view text);

// Bookmarks the first line and every reply banner line.
void MarkReplyLines(HWND viewer);

}  // namespace mirt
