// The text files a report or a contract is laid out in before it is shown
// or printed: where they live, and reading them back line by line as the
// printer and the viewer take them (whole lines of any length, a tab as
// eight spaces, a CR before the line feed dropped, Ctrl+Z or 0xFF ending
// the text).
#pragma once
#include <cstdio>
#include <string>

namespace qh {

// The path of a scratch text file of this instance ("REPORT_0.FIL",
// "CNTCTEXT.FIL").
std::string ReportScratchPath(const char* name);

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
