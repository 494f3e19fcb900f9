// The program's settings: a small INI file (--settings FILE, or
// qiheng-sales.ini in the current directory). A line that cannot be read
// keeps the default and is reported on stderr. Secrets are never printed.
#pragma once
#include <map>
#include <string>

namespace qh {

// Where the window stood when the program last ended, in desktop
// coordinates; a width of 0 means none is known.
struct WindowPlace {
  int x = 0, y = 0, width = 0, height = 0;
  bool fullscreen = false;
  bool Known() const { return width > 0 && height > 0; }
  bool operator==(const WindowPlace&) const = default;
};

struct Settings {
  // [display] scale: the window's first size as an integer scale of
  // 640 x 480; 0 takes the remembered size, else the largest that fits.
  int windowScale = 0;
  // [window] x, y, width, height, fullscreen: written back by the program
  // when it ends, so that the window opens again where it was left.
  WindowPlace windowPlace;
  // The file the settings came from (or would have come from), where the
  // window's place is written back; empty: nowhere.
  std::string file;
  // [printer] target: where printing goes (see MakeTargetPrinter): empty
  // for one PDF per print run in print/, "pdf:FILE.pdf", "pdf:|lp -d QUEUE",
  // "|lp -d QUEUE -o raw", "tcp:HOST:PORT", a device such as /dev/usb/lp0 or
  // a file. Headless runs use the simulated printer unless one is set.
  std::string printerTarget;
  // [programs] calculator, calendar: the two child programs; empty when
  // not set, and then a desktop calculator or calendar is looked for.
  std::string calculatorProgram;
  std::string calendarProgram;
  // [tables] password seeds of the suite's protected tables (8 and 9 chars).
  std::string passwordSeed1;
  std::string passwordSeed2;
  // [drives] C = /some/dir: what a DOS drive letter in a table path means.
  std::map<char, std::string> driveMap;
};

// Reads the file into settings (missing file: defaults, no message).
// Problems go to stderr as "FILE:LINE: ..." and leave the default.
void LoadSettings(const std::string& path, Settings& settings);

// Writes the [window] keys into the settings file at `path` (made when
// missing), every other line kept as it stands. The file is replaced whole
// (a new file renamed over it, with the old file's permissions), so that a
// power failure leaves the old or the new one. False when it cannot be
// written; the file is then as it was.
bool SaveWindowPlace(const std::string& path, const WindowPlace& place);

}  // namespace qh
