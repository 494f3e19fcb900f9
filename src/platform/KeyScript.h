// The key script of headless runs: one command a line, played as the
// keyboard. Key lines give keystrokes; shot, dump, printer and compose lines
// are carried out when the program waits for the key after them. The whole script
// is read before the program starts, so a bad line stops the run at once.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Devices.h"
#include "platform/Framebuffer.h"
#include "platform/Printers.h"

namespace qh {

// "compose TEXT" is what an input method shows while the user composes
// (TEXT empty: the composition is cancelled); "commit TEXT" is the input
// method handing over TEXT: the composition goes and the text is typed,
// a character outside GB2312 sounding the refusal instead.
struct ScriptStep {
  enum class Kind { Key, Shot, Dump, Printer, Compose, Commit };
  Kind kind = Kind::Key;
  BiosKey key;                    // Key
  std::string name;               // Shot, Dump; the UTF-8 text of Compose, Commit
  std::vector<uint8_t> statuses;  // Printer
  int line = 0;
};

// Reads a whole script. A key line with "xN" gives N steps; a text line one
// step a keystroke, its text being everything after "text " as it stands
// ('#' and blanks included). False when a line cannot be read; `error` then has one
// "FILE:LINE: ..." line a bad line.
bool ParseKeyScript(std::string_view text, const std::string& fileName,
                    std::vector<ScriptStep>& steps, std::string* error);

// Plays the steps. `actions` and `printer` may be null (their lines then do
// nothing); the composition is shown on `screen`. When the program waits for a key after the last
// one, the script has run out: a message on stderr and exit code 3.
class ScriptKeySource : public KeySource {
 public:
  ScriptKeySource(std::vector<ScriptStep> steps, std::string fileName, ScriptActions* actions,
                  SimulatedPrinter* printer, Framebuffer& screen);
  BiosKey WaitKey() override;
  // Carries out the shot, dump, printer and compose lines before the next
  // key, then tells whether a key is there.
  bool KeyReady() override;

 private:
  // Runs the lines up to the next keystroke (a key line or a committed text).
  void RunActionsBeforeNextKey();
  std::vector<ScriptStep> steps_;
  size_t next_ = 0;
  // Keystrokes of a committed text still to be delivered.
  std::deque<BiosKey> committed_;
  std::string fileName_;
  ScriptActions* actions_;
  SimulatedPrinter* printer_;
  Framebuffer& screen_;
};

}  // namespace qh
