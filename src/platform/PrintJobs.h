// Handing one finished print run to a command (a print queue's client such
// as lp): the command line split on spaces, started without a shell, the
// bytes written to its input, its exit status awaited.
#pragma once
#include <string>
#include <vector>

namespace qh {

std::vector<std::string> SplitCommand(const std::string& command);

// True when the command was found, took every byte and ended with exit
// status 0 (a queue that refuses the job makes lp end otherwise).
bool RunPrintCommand(const std::vector<std::string>& arguments, const std::string& input);

}  // namespace qh
