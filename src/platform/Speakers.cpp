#include "platform/Speakers.h"

#include <SDL.h>

#include <cstdio>

namespace qh {
namespace {

constexpr int kSampleRate = 44100;
constexpr int16_t kAmplitude = 6000;

class SdlSpeaker : public Speaker {
 public:
  SdlSpeaker() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    audioStarted_ = true;
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device_ != 0) SDL_PauseAudioDevice(device_, 0);
  }
  ~SdlSpeaker() override {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (audioStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  SdlSpeaker(const SdlSpeaker&) = delete;
  SdlSpeaker& operator=(const SdlSpeaker&) = delete;

  void Tone(uint16_t frequency, uint16_t milliseconds) override {
    if (milliseconds == 0) return;
    if (device_ != 0) Queue(frequency, milliseconds);
    // The speaker call lasts as long as the tone, sound or no sound
    // (SDL_Delay needs no SDL subsystem).
    SDL_Delay(milliseconds);
  }

 private:
  // Queues the samples of one tone; the phase runs on from the previous
  // tone so that steps join without a click.
  void Queue(uint16_t frequency, uint16_t milliseconds) {
    samples_.resize(static_cast<size_t>(kSampleRate) * milliseconds / 1000);
    for (int16_t& sample : samples_) {
      if (frequency == 0) {
        sample = 0;
        continue;
      }
      sample = phase_ < kSampleRate / 2 ? kAmplitude : static_cast<int16_t>(-kAmplitude);
      phase_ = (phase_ + frequency) % kSampleRate;
    }
    SDL_QueueAudio(device_, samples_.data(), static_cast<Uint32>(samples_.size() * 2));
  }

  SDL_AudioDeviceID device_ = 0;
  bool audioStarted_ = false;
  long phase_ = 0;
  std::vector<int16_t> samples_;
};

}  // namespace

std::unique_ptr<Speaker> MakeSdlSpeaker() {
  return std::make_unique<SdlSpeaker>();
}

void HeadlessSpeaker::Tone(uint16_t frequency, uint16_t milliseconds) {
  tones_.emplace_back(frequency, milliseconds);
  if (logPath_.empty()) return;
  if (FILE* log = std::fopen(logPath_.c_str(), "a")) {
    std::fprintf(log, "%u %u\n", frequency, milliseconds);
    std::fclose(log);
  }
}

}  // namespace qh
