/*
 * Keeps a bare pointer to the installed machine without owning it; InstallMachine must come before
 * the first TheMachine call, which otherwise aborts with a message.
 */
#include "platform/Machine.h"

#include <cstdio>
#include <cstdlib>

namespace qh {
namespace {
Machine* installed = nullptr;
}

const std::array<uint32_t, 16> kVgaPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

Machine& TheMachine() {
  if (!installed) {
    std::fputs("qiheng-sales: no machine installed\n", stderr);
    std::abort();
  }
  return *installed;
}

void InstallMachine(Machine* machine) {
  installed = machine;
}

}  // namespace qh
