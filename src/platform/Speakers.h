// The PC speaker: the real one plays square waves through SDL audio and
// takes as long as the tone, as the speaker did; the headless one records the
// tones and never waits.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Devices.h"

namespace qh {

// Square waves on the default audio device; when none opens, silence of the
// same length.
std::unique_ptr<Speaker> MakeSdlSpeaker();

// Records every tone and, when `logPath` is not empty, appends it to that
// file as a line "FREQUENCY MS" (written at once, so the log is complete
// however the program ends).
class HeadlessSpeaker : public Speaker {
 public:
  explicit HeadlessSpeaker(std::string logPath = {}) : logPath_(std::move(logPath)) {}
  void Tone(uint16_t frequency, uint16_t milliseconds) override;
  const std::vector<std::pair<uint16_t, uint16_t>>& Tones() const { return tones_; }

 private:
  std::string logPath_;
  std::vector<std::pair<uint16_t, uint16_t>> tones_;
};

}  // namespace qh
