/*
 * Reads keys through the installed service or, without one, straight from the keyboard. Of the two
 * direct readers, only ReadBiosKeyCode joins two bytes into one code.
 */
#include "screen/KeyWait.h"

#include "platform/Machine.h"

namespace qh {
namespace {

KeyWaitService* installedService = nullptr;

// The screen is presented before the wait blocks, so what was just drawn is visible meanwhile.
BiosKey WaitBiosKey() {
  Machine& machine = TheMachine();
  if (machine.speaker) machine.speaker->Rest();
  if (machine.display) machine.display->Present(machine.screen);
  return machine.keys->WaitKey();
}

// An extended key with scan code 59 comes out as 187.
KeyCode SingleKeyCode(BiosKey key) {
  return key.character == 0 ? static_cast<KeyCode>(key.scan | 0x80) : key.character;
}

}  // namespace

KeyCode ReadBiosKeystroke() {
  return SingleKeyCode(WaitBiosKey());
}

KeyCode ReadBiosKeyCode() {
  const BiosKey key = WaitBiosKey();
  if (key.character == 0 || key.scan != 0) return SingleKeyCode(key);
  // Scan code 0: the input method's first byte; the second follows at once.
  const BiosKey second = TheMachine().keys->WaitKey();
  // The first byte goes low: 0xB0 then 0xA1 gives 0xA1B0.
  return static_cast<KeyCode>(key.character + 256 * second.character);
}

void InstallKeyWaitService(KeyWaitService* service) {
  installedService = service;
}

KeyCode ReadKey() {
  return installedService != nullptr ? installedService->ReadKey() : ReadBiosKeyCode();
}

KeyCode ReadKeyWithHelp(uint16_t topic) {
  return installedService != nullptr ? installedService->ReadKeyWithHelp(topic) : ReadBiosKeyCode();
}

}  // namespace qh
