// The PC that is not there: small interfaces for the screen, the keyboard,
// the speaker, the glyph service, the printer port, child programs and the
// clock. Each has a real implementation and a headless or test one.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Framebuffer.h"
#include "platform/Types.h"

namespace qh {

// Shows the surface. The real one is an SDL window; headless shows nothing.
class Display {
 public:
  virtual ~Display() = default;
  virtual void Present(const Framebuffer& screen) = 0;
  // Presents between key waits, during long work; a window also answers
  // the desktop's events meanwhile (keys typed are kept for the next wait).
  virtual void PresentDuringWork(const Framebuffer& screen) { Present(screen); }
};

// BIOS-style keystrokes. WaitKey blocks until one arrives and keeps the
// display presented while it waits. The headless source plays a key script
// and ends the program with exit code 3 when the script runs out.
class KeySource {
 public:
  virtual ~KeySource() = default;
  virtual BiosKey WaitKey() = 0;
  // True when a keystroke is waiting (the printer-status polling asks this).
  virtual bool KeyReady() = 0;
  // What to do when typed text holds a character no keystroke can carry
  // (one outside GB2312): the owner sounds the refusal there.
  void OnRefusedText(std::function<void()> handler) { refused_ = std::move(handler); }

 protected:
  void RefuseText() {
    if (refused_) refused_();
  }

 private:
  std::function<void()> refused_;
};

// The PC speaker: one square-wave tone; frequency 0 is a silent step.
class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void Tone(uint16_t frequency, uint16_t milliseconds) = 0;
  // The program is about to wait for a key: a speaker that keeps a sound
  // device running lets it rest until the next tone.
  virtual void Rest() {}
};

// 16 x 16 glyphs of GB2312 codes (first byte high), as 16 rows of two bytes:
// rows[2i] the left 8 pixels of row i, rows[2i+1] the right 8; bit 7 leftmost.
class GlyphSource {
 public:
  virtual ~GlyphSource() = default;
  virtual void Glyph(uint16_t code, uint8_t rows[32]) = 0;
};

// The parallel printer port: BIOS status byte, one byte printed, and the end
// of a document. A port keeps every byte it could not send yet; Status()
// tries them again and reports the fault (never ready) until they have gone
// out, so nothing printed is lost while the user fixes the printer.
class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  virtual uint8_t Status() = 0;
  // Returns the status byte after the byte was taken.
  virtual uint8_t PrintByte(uint8_t byte) = 0;
  // A print run has ended: what the port still holds is sent as the end of
  // one document (a print job, a PDF file), so that the next run begins a
  // new one. Returns the status afterwards; on a fault the bytes stay kept.
  virtual uint8_t EndDocument() { return Status(); }
  // The user gave the run up: bytes still kept are dropped and the document
  // is ended with what went out, so nothing of it merges into the next run.
  virtual void CancelDocument() {}
};

// Outside programs, looked up in the current directory, then along PATH.
class ChildPrograms {
 public:
  virtual ~ChildPrograms() = default;
  // True when a program of that name would be found.
  virtual bool Exists(const std::string& name) = 0;
  // Starts command[0] with the rest as its arguments and waits for it to
  // end; the screen is kept shown meanwhile, keys ignored. Its exit status
  // and a failure to start are ignored.
  virtual void Run(const std::vector<std::string>& command) = 0;
};

struct DateTime {
  int year = 1996, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime Now() = 0;
};

// What a key script does besides keys: screenshots and screen-text readouts,
// carried out by the layer that owns the screen.
class ScriptActions {
 public:
  virtual ~ScriptActions() = default;
  virtual void Shot(const std::string& name) = 0;
  virtual void Dump(const std::string& name) = 0;
};

}  // namespace qh
