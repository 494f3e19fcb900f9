// The program's settings: a small INI file (--settings FILE, or
// qiheng-sales.ini in the current directory). A line that cannot be read
// keeps the default and is reported on stderr. Secrets are never printed.
#pragma once
#include <map>
#include <string>

namespace qh {

struct Settings {
  // [display] scale: integer window scale; 0 picks the largest that fits.
  int windowScale = 0;
  // [printer] target: a device or file path, or "|command" to pipe the
  // stream into a command's input (for example a raw print queue).
  std::string printerTarget = "/dev/usb/lp0";
  // [programs] calculator, calendar: the two child programs.
  std::string calculatorProgram = "calculat.com";
  std::string calendarProgram = "calendar.com";
  // [tables] password seeds of the suite's protected tables (8 and 9 chars).
  std::string passwordSeed1;
  std::string passwordSeed2;
  // [drives] C = /some/dir: what a DOS drive letter in a table path means.
  std::map<char, std::string> driveMap;
};

// Reads the file into settings (missing file: defaults, no message).
// Problems go to stderr as "FILE:LINE: ..." and leave the default.
void LoadSettings(const std::string& path, Settings& settings);

}  // namespace qh
