// Opening web addresses with the desktop's browser and looking a word up in
// the help files. Addresses come from archive data too (each message's first
// line), so only web and mail addresses are ever handed on, and never to a
// shell.
#pragma once

#include <string>

#include "platform/window.h"

namespace mirt {

// Longest address that is opened (the web's practical limit).
constexpr size_t kMaxAddressLength = 2048;

// Whether address is one the program opens: an http, https or ftp address
// with a host, or a mailto address with a recipient; printable ASCII only
// (no blanks, control bytes or bytes above 127), at most kMaxAddressLength.
bool IsOpenableAddress(const std::string& address);

// The web address of a shown topic: the part of its first line after the
// first blank, without leading and trailing blanks ("" when there is none).
std::string TopicAddress(const std::string& viewerText);

// The text of the box that refuses address (one that is not openable).
std::string RefusedAddressText(const std::string& address);

// address without the attach and attachment fields of a mailto address
// (names compared ignoring case and %-escapes): they name local files that
// a mail program would send along. Other addresses are returned unchanged.
std::string WithoutMailAttachments(const std::string& address);

// Opens target with the desktop's default handler and returns at once. The
// information dialog, while it is open, is disabled around each box. A
// target that is not an openable address is refused with a box saying which
// addresses are opened; a handler that cannot be started, or that ends with
// a failure while it is watched, gives the no-browser warning, once, owned
// by mainWindow (nothing when mainWindow is gone by then).
void LaunchUrl(platform::HWND mainWindow, const std::string& target);

// The file to open for help on keyword from helpPath: for a folder, the
// HTML page named after the keyword (case-insensitive, .htm or .html), else
// its index page, else the folder; for an HTML file, the keyword's page
// beside it, else the file; any other file as it is. "" when helpPath is
// empty or does not exist.
std::string HelpTarget(const std::string& helpPath, const std::string& keyword);

// F1: the viewer's selected text, upper-cased, looked up in the compiler's
// help when the viewer calls it a keyword, else (without leading and
// trailing '%') in the API help. Without a help file, a message box says
// where help files are set up.
void ShowHelpForWord(platform::HWND mainWindow, platform::HWND viewer, const std::string& compilerHelpPath,
                     const std::string& apiHelpPath, const std::string& windowTitle);

}  // namespace mirt
