#include "platform/SdlWindow.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string_view>
#include <vector>

#include "platform/Charset.h"
#include "platform/Composition.h"
#include "platform/Keystrokes.h"
#include "platform/SdlKeys.h"

namespace qh {
namespace {

constexpr Uint32 kBlinkMs = 270;
// Without a blinking cursor nothing changes by itself; the wait still
// wakes now and then.
constexpr Uint32 kIdleWakeMs = 1000;
// How long one turn of keeping the window drawn waits for events while a
// child program runs.
constexpr Uint32 kChildTurnMs = 50;
// A loop that polls for keys shows what it draws at this pace.
constexpr Uint32 kPollPresentMs = 30;
constexpr BiosKey kEscKey{27, 0x01};
// A close request this soon after the last one is taken as the same one.
constexpr Uint32 kCloseRepeatMs = 2000;
constexpr int kCellWidth = 8, kRowHeight = 18, kCursorTop = 16, kCursorHeight = 2;

class SdlWindow {
 public:
  SdlWindow(Framebuffer& screen, const Settings& settings)
      : screen_(screen),
        settingsFile_(settings.file),
        remembered_(settings.windowPlace),
        place_(settings.windowPlace) {}
  ~SdlWindow() {
    if (window_) {
      // The place is remembered for the next start; a file that cannot be
      // written keeps the old place.
      if (!settingsFile_.empty() && place_.Known() && place_ != remembered_) {
        SaveWindowPlace(settingsFile_, place_);
      }
      SDL_DestroyWindow(window_);
    }
    if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // What sounds the refusal of a typed character no keystroke carries.
  void SetRefusal(std::function<void()> refuse) { refuse_ = std::move(refuse); }

  bool Open(int scale, std::string* error) {
    // Ctrl+C in the terminal should stop the program as usual, not arrive
    // as a window close.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The composition is drawn by the program itself, whole, at the cursor.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Fail(error);
    videoStarted_ = true;
    // Without a desktop SDL falls back to drivers whose windows nobody sees.
    std::string_view driver = SDL_GetCurrentVideoDriver();
    if (driver == "offscreen" || driver == "dummy") {
      if (error) *error = "no display to open a window on";
      return false;
    }
    // The X server's own framebuffer takes the changed rectangles alone;
    // no GPU is woken for a blinking cursor.
    if (driver == "x11") SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Rect usable{0, 0, kScreenWidth, kScreenHeight};
    SDL_GetDisplayUsableBounds(0, &usable);
    const PixelArea first =
        FirstWindowPlace(scale, place_, {usable.x, usable.y, usable.w, usable.h});
    // The title is UTF-8 for the desktop, whatever the program's own texts are.
    const char* title = reinterpret_cast<const char*>(u8"启衡商务管理系统【销售合同管理子系统】");
    window_ =
        SDL_CreateWindow(title, first.x, first.y, first.width, first.height, SDL_WINDOW_RESIZABLE);
    if (!window_) return Fail(error);
    SDL_SetWindowMinimumSize(window_, kScreenWidth, kScreenHeight);
    if (place_.fullscreen) SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (!SDL_GetWindowSurface(window_)) return Fail(error);
    RememberPlace();
    SDL_StartTextInput();
    Present();
    return true;
  }

  // Draws what changed since the last time: the pixels (with the
  // composition over them) and the cursor.
  void Present() {
    PixelsWithComposition(screen_, composed_);
    const CursorState cursor = screen_.cursor;
    cursorLit_ = CursorLit();
    if (!fullRedraw_) {
      DrawArea(ChangedArea());
      if (!SameCursor(cursor, shownCursor_)) DrawArea(CursorArea(shownCursor_));
      DrawArea(CursorArea(cursor));
    }
    shown_ = composed_;
    shownCursor_ = cursor;
    if (fullRedraw_) {
      DrawAll();
    } else {
      Flush();
    }
    PlaceTextInput();
  }

  BiosKey WaitKey() {
    Present();
    while (pending_.empty()) {
      SDL_Event event;
      if (SDL_WaitEventTimeout(&event, NextWakeMs())) {
        Handle(event, true);
        while (SDL_PollEvent(&event)) Handle(event, true);
      }
      Present();
      Blink();
    }
    BiosKey key = pending_.front();
    pending_.pop_front();
    return key;
  }

  // Long work between key waits: the desktop gets its answers, the keys
  // typed meanwhile wait in the queue.
  void PresentDuringWork() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) Handle(event, true);
    Present();
  }

  bool KeyReady() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) Handle(event, true);
    if (SDL_GetTicks() - lastPoll_ >= kPollPresentMs) {
      lastPoll_ = SDL_GetTicks();
      Present();
      Blink();
    }
    return !pending_.empty();
  }

  void KeepShowing() {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, kChildTurnMs)) {
      Handle(event, false);
      while (SDL_PollEvent(&event)) Handle(event, false);
    }
    Present();
    Blink();
  }

 private:
  bool Fail(std::string* error) {
    if (error) *error = SDL_GetError();
    return false;
  }

  static bool SameCursor(const CursorState& a, const CursorState& b) {
    return a.row == b.row && a.column == b.column && a.Width() == b.Width();
  }

  bool CursorLit() const {
    return screen_.cursor.Width() > 0 && (SDL_GetTicks() / kBlinkMs) % 2 == 0;
  }

  Uint32 NextWakeMs() const {
    if (screen_.cursor.Width() == 0) return kIdleWakeMs;
    return kBlinkMs - SDL_GetTicks() % kBlinkMs + 1;
  }

  // The bounding box of the pixels that differ from what is shown.
  PixelArea ChangedArea() const {
    int top = kScreenHeight, bottom = -1, left = kScreenWidth, right = -1;
    for (int y = 0; y < kScreenHeight; ++y) {
      const uint8_t* now = &composed_[static_cast<size_t>(y) * kScreenWidth];
      const uint8_t* was = &shown_[static_cast<size_t>(y) * kScreenWidth];
      if (std::memcmp(now, was, kScreenWidth) == 0) continue;
      top = std::min(top, y);
      bottom = y;
      int first = 0, last = kScreenWidth - 1;
      while (now[first] == was[first]) ++first;
      while (now[last] == was[last]) --last;
      left = std::min(left, first);
      right = std::max(right, last);
    }
    if (bottom < 0) return {};
    return {left, top, right - left + 1, bottom - top + 1};
  }

  static PixelArea CursorArea(const CursorState& cursor) {
    if (cursor.Width() == 0) return {};
    const int x = kCellWidth * cursor.column, y = kRowHeight * cursor.row + kCursorTop;
    if (x >= kScreenWidth || y >= kScreenHeight) return {};
    return {x, y, std::min(cursor.Width(), kScreenWidth - x),
            std::min(kCursorHeight, kScreenHeight - y)};
  }

  // The blink is drawn when its phase turns.
  void Blink() {
    const bool lit = CursorLit();
    if (lit == cursorLit_) return;
    cursorLit_ = lit;
    DrawArea(CursorArea(screen_.cursor));
    Flush();
  }

  // Paints a screen area (and the cursor over it when lit) into the window
  // surface and notes it for the next flush.
  void DrawArea(const PixelArea& area) {
    if (area.width <= 0 || area.height <= 0) return;
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return;
    if (surface->w != surfaceWidth_ || surface->h != surfaceHeight_) {
      fullRedraw_ = true;
      return;
    }
    const PixelArea cursor = cursorLit_ ? CursorArea(screen_.cursor) : PixelArea{};
    const int s = placement_.scale;
    uint32_t colours[16];
    for (int i = 0; i < 16; ++i) {
      colours[i] =
          SDL_MapRGB(surface->format, static_cast<Uint8>(kVgaPalette[i] >> 16),
                     static_cast<Uint8>(kVgaPalette[i] >> 8), static_cast<Uint8>(kVgaPalette[i]));
    }
    const uint32_t white = colours[15];
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    for (int y = area.y; y < area.y + area.height; ++y) {
      const bool cursorRow = y >= cursor.y && y < cursor.y + cursor.height;
      for (int x = area.x; x < area.x + area.width; ++x) {
        const bool underCursor = cursorRow && x >= cursor.x && x < cursor.x + cursor.width;
        const uint32_t colour =
            underCursor ? white
                        : colours[composed_[static_cast<size_t>(y) * kScreenWidth + x] & 15];
        PutBlock(surface, placement_.x + x * s, placement_.y + y * s, s, colour);
      }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    dirty_.push_back(SDL_Rect{placement_.x + area.x * s, placement_.y + area.y * s, area.width * s,
                              area.height * s});
  }

  // One screen pixel as an s x s block of the window surface.
  static void PutBlock(SDL_Surface* surface, int x, int y, int s, uint32_t colour) {
    if (surface->format->BytesPerPixel != 4) {
      SDL_Rect block{x, y, s, s};
      SDL_FillRect(surface, &block, colour);
      return;
    }
    for (int dy = 0; dy < s; ++dy) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                              static_cast<size_t>(y + dy) * surface->pitch) +
                  x;
      std::fill(row, row + s, colour);
    }
  }

  void DrawAll() {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return;
    fullRedraw_ = false;
    dirty_.clear();
    surfaceWidth_ = surface->w;
    surfaceHeight_ = surface->h;
    placement_ = PlaceScreen(surface->w, surface->h);
    cursorLit_ = CursorLit();
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    DrawArea({0, 0, kScreenWidth, kScreenHeight});
    dirty_.clear();
    SDL_UpdateWindowSurface(window_);
  }

  void Flush() {
    if (fullRedraw_) {
      DrawAll();
      return;
    }
    if (dirty_.empty()) return;
    SDL_UpdateWindowSurfaceRects(window_, dirty_.data(), static_cast<int>(dirty_.size()));
    dirty_.clear();
  }

  // The input method's candidate window goes beside the field's cursor.
  void PlaceTextInput() {
    const CursorState& cursor = screen_.cursor;
    const int s = placement_.scale;
    SDL_Rect rect{placement_.x + kCellWidth * cursor.column * s,
                  placement_.y + kRowHeight * cursor.row * s,
                  std::max(cursor.Width(), kCellWidth) * s, kCursorTop * s};
    if (rect.x == inputRect_.x && rect.y == inputRect_.y && rect.w == inputRect_.w &&
        rect.h == inputRect_.h) {
      return;
    }
    inputRect_ = rect;
    SDL_SetTextInputRect(&rect);
  }

  void RememberPlace() {
    const Uint32 flags = SDL_GetWindowFlags(window_);
    place_.fullscreen = (flags & SDL_WINDOW_FULLSCREEN) != 0;
    // A full-screen or maximised window keeps the place it had before.
    if (place_.fullscreen || (flags & SDL_WINDOW_MAXIMIZED) != 0) return;
    SDL_GetWindowPosition(window_, &place_.x, &place_.y);
    SDL_GetWindowSize(window_, &place_.width, &place_.height);
  }

  void ToggleFullscreen() {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    fullRedraw_ = true;
    RememberPlace();
  }

  void Composition(const char* utf8) {
    screen_.composition = Utf8ToGb2312(utf8 != nullptr ? utf8 : "");
  }

  // `typing`: keys count (a key wait); otherwise they are dropped (a child
  // program runs) and a close request with them.
  void Handle(const SDL_Event& event, bool typing) {
    switch (event.type) {
      case SDL_KEYDOWN: {
        const SDL_Keysym key = event.key.keysym;
        const bool altEnter =
            (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT) != 0;
        if (altEnter || key.sym == SDLK_F11) {
          if (event.key.repeat == 0) ToggleFullscreen();
          break;
        }
        // While text is composed the input method owns the keys.
        if (!typing || !screen_.composition.empty()) break;
        if (auto bios = BiosKeyForSdlKey(key.sym, key.mod)) pending_.push_back(*bios);
        break;
      }
      case SDL_TEXTINPUT: {
        screen_.composition.clear();
        if (!typing) break;
        std::string dropped;
        for (BiosKey bios : TextKeystrokes(event.text.text, &dropped)) pending_.push_back(bios);
        if (!dropped.empty() && refuse_) refuse_();
        break;
      }
      case SDL_TEXTEDITING:
        Composition(event.edit.text);
        break;
      case SDL_TEXTEDITING_EXT:
        Composition(event.editExt.text);
        SDL_free(event.editExt.text);
        break;
      case SDL_QUIT:
        // A close request is the Esc key, so that every task leaves the way
        // it always does, asking to save typed work. Requests soon after one
        // (an impatient second click) are dropped: they would answer the
        // save question with Esc, that is no.
        if (typing && (!closeAsked_ || SDL_GetTicks() - lastClose_ >= kCloseRepeatMs)) {
          closeAsked_ = true;
          lastClose_ = SDL_GetTicks();
          pending_.push_back(kEscKey);
        }
        break;
      case SDL_WINDOWEVENT:
        switch (event.window.event) {
          case SDL_WINDOWEVENT_SIZE_CHANGED:
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_RESTORED:
            fullRedraw_ = true;
            RememberPlace();
            break;
          case SDL_WINDOWEVENT_MOVED:
            RememberPlace();
            break;
          default:
            break;
        }
        break;
      default:
        break;
    }
  }

  Framebuffer& screen_;
  std::string settingsFile_;
  // The place the settings file holds, and where the window is now.
  WindowPlace remembered_, place_;
  std::function<void()> refuse_;
  ScreenPixels composed_{}, shown_{};
  CursorState shownCursor_;
  ScreenPlacement placement_;
  std::vector<SDL_Rect> dirty_;
  SDL_Rect inputRect_{-1, -1, 0, 0};
  SDL_Window* window_ = nullptr;
  std::deque<BiosKey> pending_;
  Uint32 lastPoll_ = 0;
  int surfaceWidth_ = 0, surfaceHeight_ = 0;
  bool fullRedraw_ = true;
  bool cursorLit_ = false;
  bool closeAsked_ = false;
  Uint32 lastClose_ = 0;
  bool videoStarted_ = false;
};

class WindowDisplay : public Display {
 public:
  explicit WindowDisplay(std::shared_ptr<SdlWindow> window) : window_(std::move(window)) {}
  // The window shows the machine's one surface, which it holds already.
  void Present(const Framebuffer&) override { window_->Present(); }
  void PresentDuringWork(const Framebuffer&) override { window_->PresentDuringWork(); }

 private:
  std::shared_ptr<SdlWindow> window_;
};

class WindowKeys : public KeySource {
 public:
  explicit WindowKeys(std::shared_ptr<SdlWindow> window) : window_(std::move(window)) {
    window_->SetRefusal([this] { RefuseText(); });
  }
  BiosKey WaitKey() override { return window_->WaitKey(); }
  bool KeyReady() override { return window_->KeyReady(); }

 private:
  std::shared_ptr<SdlWindow> window_;
};

}  // namespace

int FittingScale(int usableWidth, int usableHeight) {
  return std::max(1, std::min(usableWidth / kScreenWidth, usableHeight / kScreenHeight));
}

ScreenPlacement PlaceScreen(int windowWidth, int windowHeight) {
  ScreenPlacement placement;
  placement.scale = FittingScale(windowWidth, windowHeight);
  placement.x = std::max(0, (windowWidth - kScreenWidth * placement.scale) / 2);
  placement.y = std::max(0, (windowHeight - kScreenHeight * placement.scale) / 2);
  return placement;
}

PixelArea FirstWindowPlace(int scale, const WindowPlace& remembered, const PixelArea& usable) {
  PixelArea place;
  if (scale > 0) {
    place.width = kScreenWidth * scale;
    place.height = kScreenHeight * scale;
  } else if (remembered.Known()) {
    place.width = remembered.width;
    place.height = remembered.height;
  } else {
    const int fit = FittingScale(usable.width, usable.height);
    place.width = kScreenWidth * fit;
    place.height = kScreenHeight * fit;
  }
  place.width = std::max(kScreenWidth, std::min(place.width, usable.width));
  place.height = std::max(kScreenHeight, std::min(place.height, usable.height));
  // A remembered position counts while the whole window stays on the
  // usable area (a screen may have gone since).
  const bool onUsable = remembered.Known() && remembered.x >= usable.x &&
                        remembered.y >= usable.y &&
                        remembered.x + place.width <= usable.x + usable.width &&
                        remembered.y + place.height <= usable.y + usable.height;
  if (onUsable) {
    place.x = remembered.x;
    place.y = remembered.y;
  } else {
    place.x = usable.x + std::max(0, (usable.width - place.width) / 2);
    place.y = usable.y + std::max(0, (usable.height - place.height) / 2);
  }
  return place;
}

bool OpenWindow(Framebuffer& screen, const Settings& settings, WindowDevices& devices,
                std::string* error) {
  auto window = std::make_shared<SdlWindow>(screen, settings);
  if (!window->Open(settings.windowScale, error)) return false;
  devices.display = std::make_unique<WindowDisplay>(window);
  devices.keys = std::make_unique<WindowKeys>(window);
  devices.keepShowing = [window] { window->KeepShowing(); };
  return true;
}

}  // namespace qh
