// Screenshots: the surface as an indexed PNG of exactly 640 x 480 with the
// VGA palette (the input cursor is not part of the pixels).
#pragma once
#include <string>

#include "platform/Framebuffer.h"

namespace qh {

bool WritePng(const Framebuffer& screen, const std::string& path);

}  // namespace qh
