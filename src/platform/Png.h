// Screenshots: the surface as an indexed PNG of exactly 640 x 480 with the
// VGA palette, with the text an input method is composing drawn over it as
// the display shows it (the blinking input cursor is not part of it).
#pragma once
#include <string>

#include "platform/Framebuffer.h"

namespace qh {

bool WritePng(const Framebuffer& screen, const std::string& path);

}  // namespace qh
