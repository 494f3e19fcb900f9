// GB2312 <-> UTF-8 at the edges that need UTF-8: key scripts, the screen-text
// readout, messages on the terminal. Unconvertible bytes become '?'.
#pragma once
#include <string>
#include <string_view>

namespace qh {

std::string Gb2312ToUtf8(std::string_view gb);
std::string Utf8ToGb2312(std::string_view utf8);

}  // namespace qh
