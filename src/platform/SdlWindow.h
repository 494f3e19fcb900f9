// The real screen and keyboard: one SDL window that shows the 640 x 480
// surface through the VGA palette, integer-scaled, with the blinking input
// cursor drawn over it, and that delivers SDL key and text-input events as
// BIOS keystrokes.
#pragma once
#include <memory>
#include <string>

#include "platform/Devices.h"
#include "platform/Framebuffer.h"

namespace qh {

struct WindowDevices {
  std::unique_ptr<Display> display;
  std::unique_ptr<KeySource> keys;
};

// Opens the window over `screen`, which must outlive the devices; a key wait
// presents it when it begins and about every 30 ms while it waits. `scale` 0
// picks the largest integer scale that fits the usable desktop. False, with
// the reason in `error`, when no window can be opened.
bool OpenWindow(const Framebuffer& screen, int scale, WindowDevices& devices, std::string* error);

// The largest integer scale at which a 640 x 480 window fits the usable
// desktop area, at least 1.
int FittingScale(int usableWidth, int usableHeight);

}  // namespace qh
