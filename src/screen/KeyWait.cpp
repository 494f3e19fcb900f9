#include "screen/KeyWait.h"

#include "platform/Machine.h"

namespace qh {
namespace {
KeyWaitService* installedService = nullptr;
}

KeyCode ReadBiosKeyCode() {
  Machine& machine = TheMachine();
  if (machine.display) machine.display->Present(machine.screen);
  BiosKey key = machine.keys->WaitKey();
  if (key.character == 0) return static_cast<KeyCode>(key.scan | 0x80);
  if (key.scan != 0) return key.character;
  // Scan code 0: the input method's first byte; the second follows at once.
  BiosKey second = machine.keys->WaitKey();
  return static_cast<KeyCode>(key.character + 256 * second.character);
}

void InstallKeyWaitService(KeyWaitService* service) { installedService = service; }

KeyCode ReadKey() {
  return installedService != nullptr ? installedService->ReadKey() : ReadBiosKeyCode();
}

KeyCode ReadKeyWithHelp(uint16_t topic) {
  return installedService != nullptr ? installedService->ReadKeyWithHelp(topic) : ReadBiosKeyCode();
}

}  // namespace qh
