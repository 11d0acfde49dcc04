/*
 * Checks and opens addresses and help files through the desktop's default handler. LaunchUrl
 * accepts only addresses that pass IsOpenableAddress, refuses the others with a box whose text
 * comes from RefusedAddressText, removes the attachment fields of mailto addresses and passes a
 * callback for a failure reported later. ShowHelpForWord takes the viewer's selected word, chooses
 * the compiler's help or the API help, resolves a file with HelpTarget and opens it the same way.
 * Boxes raised by LaunchUrl are wrapped by WithInfoDialogDisabled, and text comparisons fold case
 * byte by byte with FoldAZ.
 */
#include "dialogs/launching.h"

#include <filesystem>
#include <functional>
#include <system_error>

#include "archive/text_fold.h"
#include "dialogs/info_dialog.h"
#include "platform/launcher.h"
#include "platform/message_box.h"
#include "platform/user_registry.h"
#include "viewer/control/viewer.h"
#include "viewer/model/text_store.h"

namespace mirt {

using namespace platform;
namespace fs = std::filesystem;

namespace {

// prefix is NUL-terminated; an s shorter than prefix gives false.
bool StartsWithNoCase(const std::string& s, const char* prefix) {
  size_t i = 0;
  for (; prefix[i]; ++i)
    if (i >= s.size() || FoldAZ(static_cast<uint8_t>(s[i])) != FoldAZ(static_cast<uint8_t>(prefix[i]))) return false;
  return true;
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAZ(static_cast<uint8_t>(a[i])) != FoldAZ(static_cast<uint8_t>(b[i]))) return false;
  return true;
}

// A string made only of blanks gives "".
std::string TrimBlanks(const std::string& s, const char* blanks = " ") {
  const size_t b = s.find_first_not_of(blanks);
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

bool IsHtmlName(const fs::path& p) {
  const std::string ext = p.extension().string();
  return EqualsNoCase(ext, ".htm") || EqualsNoCase(ext, ".html");
}

// The HTML page in folder whose name without its ending is stem, ignoring
// case; "" when there is none.
std::string PageIn(const fs::path& folder, const std::string& stem) {
  // An empty stem finds nothing, and no folder is scanned for it.
  if (stem.empty()) return "";
  std::error_code ec;
  // A listing error ends the scan quietly with "", and the first match in the iteration's order
  // wins.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    // The type is checked last, so only entries with an HTML name are examined, and a folder named
    // like a page is skipped.
    if (IsHtmlName(p) && EqualsNoCase(p.stem().string(), stem) && it->is_regular_file(ec)) return p.string();
  }
  return "";
}

void WarnNoBrowser(HWND mainWindow) {
  MessageBox(mainWindow,
             "Could not start the web-browser.\r\nPlease make sure a browser is properly installed and try again.",
             "No web-browser found!", MB_ICONWARNING);
}

// The information dialog stays disabled while a box of ours is up.
void WithInfoDialogDisabled(const std::function<void()>& show) {
  HWND info = InfoDialogWindow();
  if (IsWindow(info)) info->Enable(false);
  show();
  // Read again because the dialog may have closed while the box was up; only a dialog that is
  // still open is enabled again.
  info = InfoDialogWindow();
  if (IsWindow(info)) info->Enable(true);
}

// An address as a message box can show it: control bytes as '?', and a
// long one cut.
std::string ShownAddress(const std::string& address) {
  // Cut by bytes: a 150-byte address shows its first 100 bytes followed by "...".
  constexpr size_t kShown = 100;
  std::string shown = address.substr(0, kShown);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  if (address.size() > kShown) shown += "...";
  return shown;
}

void WarnRefused(HWND mainWindow, const std::string& address) {
  // The caption is the main window's title, or empty when there is no window.
  const std::string caption = IsWindow(mainWindow) ? mainWindow->Text() : std::string();
  MessageBox(mainWindow, RefusedAddressText(address), caption, MB_ICONWARNING);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecoded(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A '%' needs two hex digits after it: "%61ttach" becomes "attach", while "%6" or "%zz" stays
    // as it is.
    if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
      // A decoded byte may be any value, including 0.
      out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

bool IsOpenableAddress(const std::string& address) {
  if (address.empty() || address.size() > kMaxAddressLength) return false;
  for (unsigned char c : address)
    if (c <= 32 || c >= 127) return false;
  // "mailto:" is 7 bytes long, so at least one more byte is needed for a recipient.
  if (StartsWithNoCase(address, "mailto:")) return address.size() > 7;
  for (const char* scheme : {"http://", "https://", "ftp://"}) {
    if (StartsWithNoCase(address, scheme)) {
      const size_t host = std::char_traits<char>::length(scheme);
      return host < address.size() && address[host] != '/' && address[host] != '?' && address[host] != '#';
    }
  }
  return false;
}

std::string TopicAddress(const std::string& viewerText) {
  const std::string line = viewerText.substr(0, viewerText.find("\r\n"));
  const size_t blank = line.find(' ');
  if (blank == std::string::npos) return "";
  return TrimBlanks(line.substr(blank + 1));
}

std::string RefusedAddressText(const std::string& address) {
  const std::string rule = "Only web addresses (http, https, ftp) and mail addresses (mailto) of at most " +
                           std::to_string(kMaxAddressLength) + " characters, without blanks, are opened.";
  if (address.empty()) return "There is no address to open.\r\n\r\n" + rule;
  return "This address is not opened:\r\n" + ShownAddress(address) + "\r\n\r\n" + rule;
}

// Only a mailto address with a '?' is changed.
std::string WithoutMailAttachments(const std::string& address) {
  const size_t query = address.find('?');
  if (!StartsWithNoCase(address, "mailto:") || query == std::string::npos) return address;
  std::string kept;
  size_t at = query + 1;
  // The <= also visits a last empty field, after a trailing '?' or '&'.
  while (at <= address.size()) {
    size_t end = address.find('&', at);
    if (end == std::string::npos) end = address.size();
    const std::string field = address.substr(at, end - at);
    // Only the part before '=' is decoded and compared; the kept fields are copied unchanged,
    // still escaped.
    const std::string name = PercentDecoded(field.substr(0, field.find('=')));
    if (!EqualsNoCase(name, "attach") && !EqualsNoCase(name, "attachment")) {
      if (!kept.empty()) kept += '&';
      kept += field;
    }
    at = end + 1;
  }
  // "mailto:a?subject=x&attach=f" gives "mailto:a?subject=x"; when every field is dropped, the '?'
  // goes too.
  return address.substr(0, query) + (kept.empty() ? std::string() : "?" + kept);
}

void LaunchUrl(HWND mainWindow, const std::string& target) {
  WithInfoDialogDisabled([&]() {
    if (!IsOpenableAddress(target)) {
      WarnRefused(mainWindow, target);
      return;
    }
    // The handler may fail after it started (no program for the address):
    // that is told when it ends, by which time the window may be gone.
    const bool owned = mainWindow != nullptr;
    auto failedLater = [mainWindow, owned]() {
      if (owned && !IsWindow(mainWindow)) return;
      WithInfoDialogDisabled([&]() { WarnNoBrowser(mainWindow); });
    };
    // An immediate failure is warned of here, already inside the outer WithInfoDialogDisabled.
    if (!OpenWithDesktopHandler(WithoutMailAttachments(target), failedLater)) WarnNoBrowser(mainWindow);
  });
}

std::string HelpTarget(const std::string& helpPath, const std::string& keyword) {
  if (helpPath.empty()) return "";
  std::error_code ec;
  // A relative path is resolved against the current directory.
  const fs::path path = fs::absolute(fs::path(helpPath), ec);
  if (ec || !fs::exists(path, ec)) return "";
  const std::string key = TrimBlanks(keyword, " \t\r\n");
  // A keyword is a name, never a way into other folders.
  const bool plainKey = key.find_first_of("/\\") == std::string::npos && key != "." && key != "..";
  if (fs::is_directory(path, ec)) {
    if (plainKey) {
      if (std::string page = PageIn(path, key); !page.empty()) return page;
    }
    // With no page for the keyword, an index page is tried, and then the folder itself.
    if (std::string index = PageIn(path, "index"); !index.empty()) return index;
    return path.string();
  }
  // For "docs/api.htm" and "MSGBOX", a "docs/msgbox.html" beside it is preferred; otherwise the
  // file itself is opened.
  if (IsHtmlName(path) && plainKey) {
    if (std::string page = PageIn(path.parent_path(), key); !page.empty()) return page;
  }
  return path.string();
}

void ShowHelpForWord(HWND mainWindow, HWND viewer, const std::string& compilerHelpPath, const std::string& apiHelpPath,
                     const std::string& windowTitle) {
  EditorState* st = GetEditorState(viewer);
  // Without editor state the word is empty, and the lookup falls through to the API help.
  std::string word = st ? FoldedUpper(GetEditorText(*st, true)) : std::string();
  std::string helpPath;
  if (SendMessage(viewer, EDM_ISKEYWORD, 0, reinterpret_cast<LPARAM>(word.c_str())) != 0) {
    helpPath = compilerHelpPath;
  } else {
    // Named constants carry a '%' before (and some after) the name.
    const size_t b = word.find_first_not_of('%');
    // "%NAME%" gives "NAME"; a word made only of '%' gives "".
    word = b == std::string::npos ? std::string() : word.substr(b, word.find_last_not_of('%') - b + 1);
    helpPath = apiHelpPath;
  }
  const std::string target = HelpTarget(helpPath, word);
  // Empty when helpPath is not set or the file does not exist; the box then says which case
  // applies.
  if (target.empty()) {
    const std::string what = helpPath.empty() ? std::string("No help file has been set up for F1.")
                                              : "The help file\r\n" + helpPath + "\r\nwas not found.";
    MessageBox(mainWindow,
               what + "\r\n\r\nHelp files are set up in " + UserRegistryPath() +
                   "\r\n(see the README: section Software\\BasicCompiler\\6.10\\Editor, value OpenPath, for "
                   "the API help; section Software\\BasicCompiler\\6.10\\Compiler, value Compiler, for the "
                   "compiler's help beside it).",
               windowTitle, MB_ICONINFORMATION);
    return;
  }
  const std::string failed = "Could not open the help file\r\n" + target + "\r\nwith the desktop's viewer.";
  const bool owned = mainWindow != nullptr;
  // failed and windowTitle are captured by value, since the callback may run after this function
  // has returned.
  auto failedLater = [mainWindow, owned, failed, windowTitle]() {
    if (owned && !IsWindow(mainWindow)) return;
    MessageBox(mainWindow, failed, windowTitle, MB_ICONWARNING);
  };
  if (!OpenWithDesktopHandler(target, failedLater)) MessageBox(mainWindow, failed, windowTitle, MB_ICONWARNING);
}

}  // namespace mirt
