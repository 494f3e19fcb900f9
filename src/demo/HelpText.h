// The help text of the demo installation, SWHELP.DOC: GB2312 lines, each
// topic at the line positions of the help topic table.
#pragma once
#include <string>

namespace qh {

// The whole file content, lines ended by CR LF.
std::string DemoHelpText();

}  // namespace qh
