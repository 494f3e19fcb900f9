// A fresh test machine with a cleared screen, off-screen store and text
// record for every screen test, and small helpers to look at the result.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/ScreenText.h"
#include "support/TestMachine.h"

namespace qh::test {

class ScreenTest : public ::testing::Test {
 protected:
  ScreenTest() { ResetScreen(); }
  ~ScreenTest() override { ResetScreen(); }

  uint8_t Pixel(int x, int y) const { return machine.screen.At(x, y); }
  void Paint(uint8_t colour) { machine.screen.pixels.fill(colour); }

  // The readout split into lines.
  static std::vector<std::string> ReadoutLines() {
    std::vector<std::string> lines;
    std::string all = ScreenTextReadout();
    size_t start = 0;
    for (size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(all.substr(start, end - start));
    return lines;
  }

  TestMachine machine;
};

// Readout texts are UTF-8 whatever the execution character set is.
inline std::string U8(const char8_t* text) {
  return reinterpret_cast<const char*>(text);
}

}  // namespace qh::test
