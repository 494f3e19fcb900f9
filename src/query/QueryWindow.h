// The windows of the query steps: made and shown in one call, hidden and
// destroyed when their owner goes.
#pragma once
#include <cstdint>
#include <memory>

#include "screen/Window.h"

namespace qh {

struct WindowDestroyer {
  void operator()(ScreenWindow* window) const { WindowDestroy(window); }
};
using OwnedWindow = std::unique_ptr<ScreenWindow, WindowDestroyer>;

// Created and shown; nullptr when the window cannot be had (140 shown).
OwnedWindow ShowQueryWindow(uint16_t x, uint16_t y, uint16_t width, uint16_t height,
                            uint16_t colour, uint8_t style);

}  // namespace qh
