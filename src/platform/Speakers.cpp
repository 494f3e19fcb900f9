#include "platform/Speakers.h"

#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>

namespace qh {
namespace {

constexpr int kSampleRate = 44100;
constexpr int16_t kAmplitude = 6000;
// Longest wait for queued sound to play out before the device rests.
constexpr Uint32 kLongestDrainMs = 200;

void IgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// On a machine without sound the ALSA library writes its failed probes to
// the terminal; its messages are routed to nothing. The library stays
// loaded, so that SDL's audio uses the same one.
void QuietAlsa() {
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (alsa == nullptr) return;
  auto setHandler = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
  if (setHandler != nullptr) setHandler(IgnoreAlsaMessage);
}

class SdlSpeaker : public Speaker {
 public:
  SdlSpeaker() {
    QuietAlsa();
    audioStarted_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    noDevice_ = !audioStarted_;
  }
  ~SdlSpeaker() override {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (audioStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  SdlSpeaker(const SdlSpeaker&) = delete;
  SdlSpeaker& operator=(const SdlSpeaker&) = delete;

  // An open audio device keeps a thread feeding it silence even when
  // paused: once its tones have played out it is closed, and opened again
  // for the next tone.
  void Rest() override {
    if (device_ == 0) return;
    const Uint32 start = SDL_GetTicks();
    while (SDL_GetQueuedAudioSize(device_) > 0 && SDL_GetTicks() - start < kLongestDrainMs) {
      SDL_Delay(2);
    }
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }

  void Tone(uint16_t frequency, uint16_t milliseconds) override {
    if (milliseconds == 0) return;
    if (device_ == 0 && !noDevice_) Open();
    if (device_ != 0) Queue(frequency, milliseconds);
    // The speaker call lasts as long as the tone, sound or no sound
    // (SDL_Delay needs no SDL subsystem).
    SDL_Delay(milliseconds);
  }

 private:
  // A machine without sound is asked once; afterwards its tones are silence.
  void Open() {
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    noDevice_ = device_ == 0;
    if (device_ != 0) SDL_PauseAudioDevice(device_, 0);
  }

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
  bool noDevice_ = false;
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
