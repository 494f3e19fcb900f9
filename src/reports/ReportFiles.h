// The text files a report or a contract is laid out in before it is shown
// or printed (kept in the instance's scratch directory), read back line by
// line as the printer and the viewer take them (whole lines of any length, a tab as
// eight spaces, a CR before the line feed dropped, Ctrl+Z or 0xFF ending
// the text).
#pragma once
#include <cstdio>
#include <string>

namespace qh {

// Appends one byte of a line read from a report file: a tab as a fixed 8
// spaces, a CR dropped (the line feed after it ends the line).
void AppendReportByte(std::string& line, unsigned char byte);

// True for the bytes that end the text of a report file: Ctrl+Z and 0xFF.
constexpr bool EndsReportText(int byte) {
  return byte == 0x1A || byte == 0xFF;
}

// Reads the next line into `line` (without its line feed). False when the
// text had ended before the line began; `line` is then empty.
bool ReadReportLine(std::FILE* file, std::string& line);

}  // namespace qh
