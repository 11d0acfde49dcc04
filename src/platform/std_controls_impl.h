// What the standard controls' files (std_*.cpp, tooltips.cpp) share: the
// notification and text-copy helpers every control uses and the window
// procedures RegisterStandardControls registers. Internal.
#pragma once

#include <algorithm>
#include <string>

#include "platform/std_controls.h"

namespace platform {
namespace std_controls_impl {

// Tells the parent of w about it (WM_COMMAND with code).
inline LRESULT Notify(HWND w, WORD code) {
  if (!w->Parent()) return 0;
  return SendMessage(w->Parent(), WM_COMMAND, MAKEWPARAM(w->Id(), code), HandleToParam(w));
}

inline std::string CopyText(LPARAM lp) { return lp ? std::string(reinterpret_cast<const char*>(lp)) : std::string(); }

// Copies s with its terminating zero to the buffer at lp (the caller's,
// sized by the matching ..LEN message); returns its length.
inline LRESULT CopyOut(const std::string& s, LPARAM lp) {
  if (!lp) return static_cast<LRESULT>(s.size());
  char* out = reinterpret_cast<char*>(lp);
  std::copy(s.begin(), s.end(), out);
  out[s.size()] = 0;
  return static_cast<LRESULT>(s.size());
}

// A control's state record goes when its window is destroyed and its last
// running message has returned: a notification may make the parent destroy
// the control in the middle of the control's own message.
template <class State>
void OwnState(HWND w, State* st) {
  w->SetOwnedUserData(st, [](void* p) { delete static_cast<State*>(p); });
}

LRESULT ListProc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
LRESULT ButtonProc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
LRESULT StaticProc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
LRESULT ComboProc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
// Keeps tooltips from showing while they are switched off (once per process).
void InstallToolTipGate();

}  // namespace std_controls_impl
}  // namespace platform
