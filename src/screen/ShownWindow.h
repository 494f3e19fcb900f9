// A window shown for one scope: the guard shows it and hides it again when
// the scope ends, whichever way it is left, so an early return or a failed
// step never leaves a box on the screen or its saved background in the
// off-screen store.
#pragma once
#include "screen/Window.h"

namespace qh {

class ShownWindow {
 public:
  explicit ShownWindow(ScreenWindow* window)
      : window_(window), shown_(window != nullptr && WindowShow(window) == 0) {}
  ~ShownWindow() { Hide(); }
  ShownWindow(const ShownWindow&) = delete;
  ShownWindow& operator=(const ShownWindow&) = delete;

  // False when the off-screen store had no room for the background.
  bool Shown() const { return shown_; }
  // Hides the window now, before the scope ends; the guard then does
  // nothing more.
  void Hide() {
    if (window_ != nullptr) WindowHide(window_);
    window_ = nullptr;
    shown_ = false;
  }

 private:
  ScreenWindow* window_;
  bool shown_;
};

}  // namespace qh
