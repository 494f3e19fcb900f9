// The demo installation: a complete, realistic installation of the program
// in a directory (CONFIG, every table with Chinese sample data of a trading
// company, the dictionary tables, SWHELP.DOC). The same today always gives
// byte-identical files.
#pragma once
#include <string>

#include "platform/Devices.h"
#include "platform/Types.h"

namespace qh {

// lines: about this many goods lines in SALEWORK (a tenth in SALECNTC);
// 0 for the ordinary demo. Returns 0 or an engine error.
ErrorCode WriteDemoInstallation(const std::string& dir, const DateTime& today, int lines = 0);

}  // namespace qh
