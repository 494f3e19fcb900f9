// The real screen and keyboard: one resizable SDL window that shows the
// 640 x 480 surface through the VGA palette at the largest integer scale
// that fits, centred on black, with the blinking input cursor and the text
// an input method is composing drawn over it, and that delivers SDL key and
// text-input events as BIOS keystrokes. Alt+Enter and F11 switch between
// the window and the full screen. Only what changed is drawn, and a key
// wait sleeps until an event comes or the cursor blinks.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/Devices.h"
#include "platform/Framebuffer.h"
#include "platform/Settings.h"

namespace qh {

struct WindowDevices {
  std::unique_ptr<Display> display;
  std::unique_ptr<KeySource> keys;
  // Waits a little for window events and keeps the window drawn, keys
  // ignored: called while a child program runs.
  std::function<void()> keepShowing;
};

// Opens the window over `screen`, which must outlive the devices, with its
// first place from the settings ([display] scale, the remembered [window]
// place, else the largest scale that fits the usable desktop). When the
// window closes, its place is written back into settings.file. False, with
// the reason in `error`, when no window can be opened.
bool OpenWindow(Framebuffer& screen, const Settings& settings, WindowDevices& devices,
                std::string* error);

// The largest integer scale at which a 640 x 480 window fits the usable
// desktop area, at least 1.
int FittingScale(int usableWidth, int usableHeight);

// A rectangle of the desktop or of the window, in pixels.
struct PixelArea {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PixelArea&) const = default;
};

// Where the screen is drawn in a window of that size: the largest integer
// scale that fits (at least 1), centred.
struct ScreenPlacement {
  int scale = 1, x = 0, y = 0;
};
ScreenPlacement PlaceScreen(int windowWidth, int windowHeight);

// The window's first place on the desktop: `scale` (not 0) times 640 x 480,
// else the remembered place, else the largest scale that fits `usable`;
// never larger than `usable` nor smaller than 640 x 480, centred in `usable`
// unless a remembered position keeps the window on it.
PixelArea FirstWindowPlace(int scale, const WindowPlace& remembered, const PixelArea& usable);

}  // namespace qh
