// Building the machine the program runs on: the real one (an SDL window, SDL
// audio, the printer target and child programs of the settings, the system
// clock) or the headless one of --headless runs (a key script, recorded
// tones and child programs, a simulated printer, a fixed or real clock).
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/Machine.h"

namespace qh {

// Null, with the reason in `error`, when no window can be opened; the shell
// then reports error 160 and ends with exit code 1.
std::unique_ptr<Machine> MakeWindowMachine(const Settings& settings, std::string* error);

struct HeadlessOptions {
  std::string keysFile;
  // Where shots, dumps, DIR/printer.bin (the printed bytes),
  // DIR/speaker.txt (one "FREQUENCY MS" a tone) and DIR/programs.txt (one
  // child-program name a start) go; made when missing.
  std::string outDir;
  // The fixed date of --today; without it the system clock.
  std::optional<DateTime> today;
  Settings settings;
  // Carries out the shot and dump lines; may be null.
  ScriptActions* actions = nullptr;
};

// Null, with one "FILE:LINE: ..." message a bad line (or the reason the
// script or the directory cannot be used) in `error`, before anything runs;
// the shell then ends with exit code 2.
std::unique_ptr<Machine> MakeHeadlessMachine(const HeadlessOptions& options, std::string* error);

}  // namespace qh
