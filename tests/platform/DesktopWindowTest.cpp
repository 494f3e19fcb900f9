// The real window on a private X display: its first size and the drawing
// at the largest integer scale, centred on black, after a resize; the close
// request as one Esc; the full-screen keys; text input, composition and the
// refusal of characters outside GB2312; keys ignored while a child runs;
// the window's place written back into the settings file.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "platform/PlatformTestSupport.h"
#include "platform/SdlWindow.h"
#include "platform/Settings.h"
#include "support/VirtualDisplay.h"

namespace qh::test {
namespace {

class DesktopWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!display_.Running()) GTEST_SKIP() << "Xvfb cannot start here; the window is not tested";
    setenv("DISPLAY", display_.Name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    unsetenv("WAYLAND_DISPLAY");
  }

  void Open(const Settings& settings = {}) {
    std::string error;
    ASSERT_TRUE(OpenWindow(screen_, settings, devices_, &error)) << error;
    devices_.keys->OnRefusedText([this] { ++refusals_; });
    for (Uint32 id = 1; id < 64 && window_ == nullptr; ++id) window_ = SDL_GetWindowFromID(id);
    ASSERT_NE(window_, nullptr);
  }

  // Lets the window handle what came in (and draw) for a moment.
  void Pump(int ms = 60) {
    for (int waited = 0; waited < ms; waited += 10) {
      devices_.keys->KeyReady();
      SDL_Delay(10);
    }
    devices_.keys->KeyReady();
  }

  void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1); }

  void PushKey(SDL_Keycode key, uint16_t modifiers = 0) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    event.key.keysym.mod = modifiers;
    Push(event);
  }

  void PushText(Uint32 type, const char8_t* utf8) {
    SDL_Event event{};
    event.type = type;
    char* into = type == SDL_TEXTINPUT ? event.text.text : event.edit.text;
    std::strncpy(into, reinterpret_cast<const char*>(utf8), SDL_TEXTEDITINGEVENT_TEXT_SIZE - 1);
    Push(event);
  }

  // The window's pixel as a VGA colour number, -1 for any other colour.
  int ColourAt(int x, int y) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    EXPECT_NE(surface, nullptr);
    if (surface == nullptr || x >= surface->w || y >= surface->h) return -2;
    uint32_t pixel = 0;
    std::memcpy(&pixel,
                static_cast<uint8_t*>(surface->pixels) + y * surface->pitch +
                    x * surface->format->BytesPerPixel,
                surface->format->BytesPerPixel);
    Uint8 r, g, b;
    SDL_GetRGB(pixel, surface->format, &r, &g, &b);
    const uint32_t rgb = static_cast<uint32_t>(r) << 16 | g << 8 | b;
    for (int i = 0; i < 16; ++i) {
      if (kVgaPalette[i] == rgb) return i;
    }
    return -1;
  }

  // Waits until the window surface has the size, handling events meanwhile.
  bool SurfaceBecomes(int width, int height) {
    for (int i = 0; i < 200; ++i) {
      Pump(10);
      SDL_Surface* surface = SDL_GetWindowSurface(window_);
      if (surface != nullptr && surface->w == width && surface->h == height) return true;
    }
    return false;
  }

  VirtualDisplay display_{1600, 1200};
  Framebuffer screen_;
  WindowDevices devices_;
  SDL_Window* window_ = nullptr;
  int refusals_ = 0;
};

TEST_F(DesktopWindowTest, FirstSizeFitsTheDesktopAndAResizeKeepsTheScreenScaledAndCentred) {
  screen_.pixels.fill(7);
  screen_.At(0, 0) = 4;
  screen_.At(639, 479) = 14;
  Open();
  int width = 0, height = 0;
  SDL_GetWindowSize(window_, &width, &height);
  EXPECT_EQ(width, 1280);
  EXPECT_EQ(height, 960);
  EXPECT_NE(SDL_GetWindowFlags(window_) & SDL_WINDOW_RESIZABLE, 0u);
  ASSERT_TRUE(SurfaceBecomes(1280, 960));
  EXPECT_EQ(ColourAt(0, 0), 4);
  EXPECT_EQ(ColourAt(1, 1), 4);
  EXPECT_EQ(ColourAt(2, 2), 7);
  EXPECT_EQ(ColourAt(1279, 959), 14);

  // 1500 x 1000 still takes scale 2: 110 and 20 pixels of black around.
  SDL_SetWindowSize(window_, 1500, 1000);
  ASSERT_TRUE(SurfaceBecomes(1500, 1000));
  Pump();
  EXPECT_EQ(ColourAt(0, 0), 0);
  EXPECT_EQ(ColourAt(109, 20), 0);
  EXPECT_EQ(ColourAt(110, 20), 4);
  EXPECT_EQ(ColourAt(110 + 1279, 20 + 959), 14);
  EXPECT_EQ(ColourAt(110 + 1280, 20 + 959), 0);
  EXPECT_EQ(ColourAt(1499, 999), 0);

  // A change of the surface is drawn at the next key wait.
  screen_.At(320, 240) = 2;
  devices_.display->Present(screen_);
  EXPECT_EQ(ColourAt(110 + 640, 20 + 480), 2);
  EXPECT_EQ(ColourAt(110 + 641, 20 + 481), 2);
}

TEST_F(DesktopWindowTest, ACloseRequestIsOneEscAndNeverEndsTheProgram) {
  Open();
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  Push(quit);
  Push(quit);
  Pump();
  BiosKey key = devices_.keys->WaitKey();
  EXPECT_EQ(key.character, 27);
  // The second request while the first Esc was still waiting gave no more,
  // and one soon after the Esc was read (it would answer the save question
  // with no) gives none either.
  EXPECT_FALSE(devices_.keys->KeyReady());
  Push(quit);
  Pump();
  EXPECT_FALSE(devices_.keys->KeyReady());
  // A later one is Esc again.
  SDL_Delay(2000);
  Push(quit);
  key = devices_.keys->WaitKey();
  EXPECT_EQ(key.character, 27);
}

TEST_F(DesktopWindowTest, F11AndAltEnterSwitchTheFullScreenAndReachNoTask) {
  Open();
  PushKey(SDLK_F11);
  Pump();
  EXPECT_NE(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN, 0u);
  PushKey(SDLK_RETURN, KMOD_LALT);
  Pump();
  EXPECT_EQ(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN, 0u);
  EXPECT_FALSE(devices_.keys->KeyReady());
  // Enter alone is the program's key.
  PushKey(SDLK_RETURN);
  EXPECT_EQ(devices_.keys->WaitKey().character, 13);
}

TEST_F(DesktopWindowTest, CompositionShowsAtTheCursorAndOnlyCommittedTextIsTyped) {
  screen_.pixels.fill(7);
  screen_.cursor = {3, 10, 16, 12, 1};  // the cell at (80, 54), a field in 12 on 1
  Open();
  ASSERT_TRUE(SurfaceBecomes(1280, 960));
  PushText(SDL_TEXTEDITING, u8"中");
  Pump();
  EXPECT_EQ(screen_.composition, "中");
  // Drawn over the field's cell in its colours, underlined; the surface
  // itself is untouched.
  EXPECT_EQ(ColourAt(2 * 80, 2 * 54), 1);
  EXPECT_EQ(ColourAt(2 * 80, 2 * (54 + 15)), 12);
  EXPECT_EQ(ColourAt(2 * 95, 2 * (54 + 15)), 12);
  EXPECT_EQ(screen_.At(80, 54), 7);
  // The input method owns the keys while it composes.
  PushKey(SDLK_RETURN);
  Pump();
  EXPECT_FALSE(devices_.keys->KeyReady());

  PushText(SDL_TEXTINPUT, u8"中");
  const BiosKey first = devices_.keys->WaitKey();
  const BiosKey second = devices_.keys->WaitKey();
  EXPECT_EQ(screen_.composition, "");
  EXPECT_EQ(first.character, 0xD6);
  EXPECT_EQ(second.character, 0xD0);
  EXPECT_EQ(first.scan + second.scan, 0);
  Pump();
  EXPECT_EQ(ColourAt(2 * 80, 2 * (54 + 15)), 7);
  EXPECT_EQ(refusals_, 0);

  // Characters outside GB2312 are refused; what can be typed still is.
  PushText(SDL_TEXTINPUT, u8"喆€a");
  EXPECT_EQ(devices_.keys->WaitKey().character, 'a');
  EXPECT_EQ(refusals_, 1);
}

TEST_F(DesktopWindowTest, KeysWhileAChildProgramRunsAreIgnored) {
  Open();
  PushKey(SDLK_ESCAPE);
  PushText(SDL_TEXTINPUT, u8"a");
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  Push(quit);
  devices_.keepShowing();
  EXPECT_FALSE(devices_.keys->KeyReady());
}

TEST_F(DesktopWindowTest, ThePlaceIsWrittenBackAndTakenAtTheNextStart) {
  TempDir dir;
  const std::string file = dir.File("qiheng-sales.ini");
  WriteFile(file, "[tables]\nseed1 = abcdefgh\n");
  chmod(file.c_str(), 0600);
  Settings settings;
  settings.file = file;
  LoadSettings(file, settings);
  Open(settings);
  SDL_SetWindowPosition(window_, 100, 50);
  SDL_SetWindowSize(window_, 1000, 800);
  ASSERT_TRUE(SurfaceBecomes(1000, 800));
  Pump();
  devices_ = {};
  window_ = nullptr;
  EXPECT_EQ(ReadFile(file),
            "[tables]\nseed1 = abcdefgh\n\n[window]\nx = 100\ny = 50\nwidth = 1000\nheight = "
            "800\nfullscreen = 0\n");
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  Settings again;
  again.file = file;
  LoadSettings(file, again);
  Open(again);
  int x = 0, y = 0, width = 0, height = 0;
  SDL_GetWindowPosition(window_, &x, &y);
  SDL_GetWindowSize(window_, &width, &height);
  EXPECT_EQ((std::vector<int>{x, y, width, height}), (std::vector<int>{100, 50, 1000, 800}));
}

}  // namespace
}  // namespace qh::test
