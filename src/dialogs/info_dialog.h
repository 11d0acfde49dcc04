// The information dialog: the program's name and version, credits, the
// program's document read-only, links to the forums, the program's page and
// the donation page, and Close.
#pragma once

#include <string>

#include "platform/window.h"

namespace mirt {

enum : int {
  IDC_INFO_HEADER = 1725,
  IDC_INFO_CREDITS = 1726,
  IDC_INFO_FORUMLINK = 1727,
  IDC_INFO_WEBLINK = 1728,
  IDC_INFO_DONATE = 1729,
  IDC_INFO_DOCUMENT = 1734,
};

// Builds the dialog over owner (the main window), with version in its
// header, shows document (Markdown; no document view when it is empty) and
// runs the dialog modally until it is closed.
void ShowInfoDialog(platform::HWND owner, const std::string& version, const std::string& document);

// The open information dialog (`infoDialog`), nullptr while it is closed.
// Whoever shows a box or starts a program meanwhile disables it around that.
platform::HWND InfoDialogWindow();

}  // namespace mirt
