/*
 * Checks how BIOS keystrokes become single key codes and who answers the two key waits. Keys go
 * into the test machine's queue before a wait is called, so nothing blocks. With no service
 * installed the waits read that queue; an installed KeyWaitService answers in its place.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ScreenFixture.h"
#include "screen/KeyWait.h"

namespace qh::test {
namespace {

using KeyWaitTest = ScreenTest;

struct JoinCase {
  std::vector<BiosKey> strokes;
  KeyCode code;
};

TEST_F(KeyWaitTest, KeystrokesAreJoinedIntoOneCode) {
  const JoinCase cases[] = {
      {{{0, 59}}, Key::F1},
      {{{0, 72}}, Key::Up},
      {{{0, 115}}, Key::CtrlLeft},
      {{{13, 28}}, Key::Enter},
      {{{'a', 30}}, 'a'},
      {{{0xB0, 1}}, 0xB0},                          // a high byte with a scan code is itself
      {{{0xC4, 0}, {0xEA, 0}}, 0xC4 + 256 * 0xEA},  // 年 from the input method
      {{{'A', 0}, {'B', 0}}, 'A' + 256 * 'B'},      // Alt and the keypad: a pair too
  };
  auto* display = static_cast<NullDisplay*>(machine.display.get());
  for (const JoinCase& c : cases) {
    SCOPED_TRACE(c.code);
    for (const BiosKey& k : c.strokes) machine.queue->keys.push_back(k);
    const int presentsBefore = display->presents;
    EXPECT_EQ(ReadBiosKeyCode(), c.code);
    // An empty queue proves that both halves of a two-stroke character were consumed, and the
    // display is presented once per code, not once per stroke.
    EXPECT_TRUE(machine.queue->keys.empty());
    EXPECT_EQ(display->presents, presentsBefore + 1);
  }
}

TEST_F(KeyWaitTest, WithoutAServiceTheWaitsReturnPlainKeys) {
  machine.queue->Push(Key::F2);
  machine.queue->Push(Key::F1);
  EXPECT_EQ(ReadKey(), Key::F2);
  EXPECT_EQ(ReadKeyWithHelp(15), Key::F1);
}

class FixedService : public KeyWaitService {
 public:
  uint16_t topic = 0;
  KeyCode ReadKey() override { return 'k'; }
  KeyCode ReadKeyWithHelp(uint16_t t) override {
    topic = t;
    return 'h';
  }
};

TEST_F(KeyWaitTest, AnInstalledServiceServesBothWaits) {
  FixedService service;
  InstallKeyWaitService(&service);
  EXPECT_EQ(ReadKey(), 'k');
  EXPECT_EQ(ReadKeyWithHelp(24), 'h');
  EXPECT_EQ(service.topic, 24);
  // The service lives on this test's stack, so it must be uninstalled before it goes, or later
  // waits would call a dead object.
  InstallKeyWaitService(nullptr);
}

}  // namespace
}  // namespace qh::test
