// HWND: a window's handle. It names one window for good: every window gets a
// serial number that is never given again, so a handle kept after its window
// was destroyed never passes IsWindow, even when a new window lives at the
// freed address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform {

class Window;

class HWND {
 public:
  constexpr HWND() = default;
  constexpr HWND(std::nullptr_t) {}
  // The handle of a live window (this, in the window's own members).
  HWND(const Window* w);

  // The window, for calls on it. Valid while IsWindow(*this); a caller that
  // keeps a handle across messages checks that first.
  Window* operator->() const { return window_; }
  Window& operator*() const { return *window_; }
  Window* get() const { return window_; }
  explicit operator bool() const { return serial_ != 0; }

  // The never-reused number; 0 for the null handle.
  uint64_t serial() const { return serial_; }

  friend bool operator==(HWND a, HWND b) { return a.serial_ == b.serial_; }
  friend bool operator!=(HWND a, HWND b) { return a.serial_ != b.serial_; }
  friend bool operator<(HWND a, HWND b) { return a.serial_ < b.serial_; }

 private:
  Window* window_ = nullptr;
  uint64_t serial_ = 0;
};

// A handle carried in a message's WPARAM or LPARAM (WM_SETFOCUS,
// WM_COMMAND from a control, ...), as its serial number. Back from one: the
// null handle when that window is gone.
intptr_t HandleToParam(HWND w);
HWND HandleFromParam(intptr_t value);

}  // namespace platform

template <>
struct std::hash<platform::HWND> {
  size_t operator()(platform::HWND w) const noexcept { return std::hash<uint64_t>()(w.serial()); }
};
