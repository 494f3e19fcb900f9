// The screen-text readout and screenshots. Every text drawing records each
// character with its cell's pixels; a character is reported only while its
// cell is still on the surface exactly as drawn.
#pragma once
#include <cstdint>
#include <string>
#include <utility>

#include "platform/Devices.h"

namespace qh {

// Called by the text drawing for each character drawn (bg 0xFF: transparent),
// right after its pixels are on the surface.
void RecordCharDrawn(uint16_t x, uint16_t y, const char* bytes, int byteCount, uint8_t fg,
                     uint8_t bg);

// Characters recorded while a scope is open belong to one drawing call, and
// only characters of one call join into a run. Every text function opens
// one; nested scopes join the outermost, so a caller that draws a text
// character by character can open its own to keep it one run.
class TextCallScope {
 public:
  TextCallScope();
  ~TextCallScope();
  TextCallScope(const TextCallScope&) = delete;
  TextCallScope& operator=(const TextCallScope&) = delete;
};

// Called by SaveRect and RestoreRect with the pixel area they copy and the
// store they copy it to or from: the characters of a saved area are kept
// with its pixels, and restoring the area puts them back in place of
// whatever was drawn there since (even where it left the same pixels, as a
// blank on a background of its own colour does).
void NoteAreaSaved(uint16_t x, uint16_t y, uint16_t w, uint16_t h, const void* store);
void NoteAreaRestored(uint16_t x, uint16_t y, uint16_t w, uint16_t h, const void* store);
// The store given up (its block freed): what was kept for it is dropped.
void ForgetSavedArea(const void* store);

// The readout: one line per visible run "x y fg bg text" (UTF-8; bg "-" for
// transparent text), top to bottom, left to right; then "cursor x y width"
// while the input cursor shows, and "compose x y text" while an input
// method's composition shows at it.
std::string ScreenTextReadout();

// Clears the surface, the off-screen store, the text record (with the text
// kept for saved areas) and the cursor (start-up and tests).
void ResetScreen();

// Shot and Dump of the key script, writing DIR/NAME.png and DIR/NAME.txt.
class ScreenScriptActions : public ScriptActions {
 public:
  explicit ScreenScriptActions(std::string outDir) : outDir_(std::move(outDir)) {}
  void Shot(const std::string& name) override;
  void Dump(const std::string& name) override;

 private:
  std::string outDir_;
};

}  // namespace qh
