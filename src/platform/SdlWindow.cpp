#include "platform/SdlWindow.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <string_view>
#include <vector>

#include "platform/Keystrokes.h"
#include "platform/SdlKeys.h"

namespace qh {
namespace {

constexpr Uint32 kRefreshMs = 30;
constexpr Uint32 kBlinkMs = 270;
// A second close of the window within this time ends the program at once.
constexpr Uint32 kSecondCloseMs = 2000;
constexpr BiosKey kEscKey{27, 0x01};

class SdlWindow {
 public:
  explicit SdlWindow(const Framebuffer& screen) : screen_(screen), rgb_(screen.pixels.size()) {}
  ~SdlWindow() {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  bool Open(int scale, std::string* error) {
    // Ctrl+C in the terminal should stop the program as usual, not arrive
    // as a window close.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Fail(error);
    videoStarted_ = true;
    // Without a desktop SDL falls back to drivers whose windows nobody sees.
    std::string_view driver = SDL_GetCurrentVideoDriver();
    if (driver == "offscreen" || driver == "dummy") {
      if (error) *error = "no display to open a window on";
      return false;
    }
    if (scale <= 0) {
      SDL_Rect usable{0, 0, kScreenWidth, kScreenHeight};
      SDL_GetDisplayUsableBounds(0, &usable);
      scale = FittingScale(usable.w, usable.h);
    }
    // The title is UTF-8 for the desktop, whatever the program's own texts are.
    const char* title = reinterpret_cast<const char*>(u8"启衡商务管理系统【销售合同管理子系统】");
    window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               kScreenWidth * scale, kScreenHeight * scale, 0);
    if (!window_) return Fail(error);
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) return Fail(error);
    SDL_RenderSetLogicalSize(renderer_, kScreenWidth, kScreenHeight);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 kScreenWidth, kScreenHeight);
    if (!texture_) return Fail(error);
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    SDL_StartTextInput();
    Present(screen_);
    return true;
  }

  void Present(const Framebuffer& screen) {
    for (size_t i = 0; i < rgb_.size(); ++i) {
      rgb_[i] = 0xFF000000u | kVgaPalette[screen.pixels[i] & 0x0F];
    }
    SDL_UpdateTexture(texture_, nullptr, rgb_.data(), kScreenWidth * sizeof(uint32_t));
    cursor_ = &screen.cursor;
    Render();
  }

  BiosKey WaitKey() {
    Present(screen_);
    while (pending_.empty()) {
      SDL_Event event;
      if (SDL_WaitEventTimeout(&event, kRefreshMs)) {
        Handle(event);
        while (SDL_PollEvent(&event)) Handle(event);
      }
      if (SDL_GetTicks() - lastRender_ >= kRefreshMs) Render();
    }
    BiosKey key = pending_.front();
    pending_.pop_front();
    return key;
  }

  // A loop that polls instead of waiting still shows what it draws.
  bool KeyReady() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) Handle(event);
    if (SDL_GetTicks() - lastRender_ >= kRefreshMs) Present(screen_);
    return !pending_.empty();
  }

 private:
  bool Fail(std::string* error) {
    if (error) *error = SDL_GetError();
    return false;
  }

  void Render() {
    lastRender_ = SDL_GetTicks();
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    const CursorState& cursor = *cursor_;
    if (cursor.Width() > 0 && (lastRender_ / kBlinkMs) % 2 == 0) {
      SDL_Rect bar{8 * cursor.column, 18 * cursor.row + 16, cursor.Width(), 2};
      SDL_SetRenderDrawColor(renderer_, 0xFF, 0xFF, 0xFF, 0xFF);
      SDL_RenderFillRect(renderer_, &bar);
      SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0xFF);
    }
    SDL_RenderPresent(renderer_);
  }

  void Handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_KEYDOWN:
        if (auto key = BiosKeyForSdlKey(event.key.keysym.sym, event.key.keysym.mod)) {
          pending_.push_back(*key);
        }
        break;
      case SDL_TEXTINPUT:
        for (BiosKey key : TextKeystrokes(event.text.text)) pending_.push_back(key);
        break;
      case SDL_QUIT: {
        Uint32 now = SDL_GetTicks();
        // The table files are always whole on disk, so ending here is safe.
        if (closedOnce_ && now - lastClose_ < kSecondCloseMs) std::exit(0);
        closedOnce_ = true;
        lastClose_ = now;
        pending_.push_back(kEscKey);
        break;
      }
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED) Render();
        break;
      default:
        break;
    }
  }

  const Framebuffer& screen_;
  const CursorState* cursor_ = &screen_.cursor;
  std::vector<uint32_t> rgb_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  std::deque<BiosKey> pending_;
  Uint32 lastRender_ = 0;
  Uint32 lastClose_ = 0;
  bool closedOnce_ = false;
  bool videoStarted_ = false;
};

class WindowDisplay : public Display {
 public:
  explicit WindowDisplay(std::shared_ptr<SdlWindow> window) : window_(std::move(window)) {}
  void Present(const Framebuffer& screen) override { window_->Present(screen); }

 private:
  std::shared_ptr<SdlWindow> window_;
};

class WindowKeys : public KeySource {
 public:
  explicit WindowKeys(std::shared_ptr<SdlWindow> window) : window_(std::move(window)) {}
  BiosKey WaitKey() override { return window_->WaitKey(); }
  bool KeyReady() override { return window_->KeyReady(); }

 private:
  std::shared_ptr<SdlWindow> window_;
};

}  // namespace

int FittingScale(int usableWidth, int usableHeight) {
  return std::max(1, std::min(usableWidth / kScreenWidth, usableHeight / kScreenHeight));
}

bool OpenWindow(const Framebuffer& screen, int scale, WindowDevices& devices, std::string* error) {
  auto window = std::make_shared<SdlWindow>(screen);
  if (!window->Open(scale, error)) return false;
  devices.display = std::make_unique<WindowDisplay>(window);
  devices.keys = std::make_unique<WindowKeys>(window);
  return true;
}

}  // namespace qh
