// An in-process machine for unit tests: keys from a queue, tones recorded,
// a fixed clock, child programs recorded, nothing displayed. Installing it
// also makes it TheMachine() until the object goes away.
#pragma once
#include <deque>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/Fonts.h"
#include "platform/Machine.h"

namespace qh::test {

class QueueKeys : public KeySource {
 public:
  std::deque<BiosKey> keys;
  BiosKey WaitKey() override {
    if (keys.empty()) throw std::runtime_error("test ran out of keys");
    BiosKey k = keys.front();
    keys.pop_front();
    return k;
  }
  bool KeyReady() override { return !keys.empty(); }
  // Queues one KeyCode as the BIOS would deliver it (a Chinese pair as two
  // input-method bytes with scan 0).
  void Push(KeyCode code) {
    if (code >= 128 && code < 256) {
      keys.push_back({0, static_cast<uint8_t>(code - 128)});
    } else if (code >= 256) {
      keys.push_back({static_cast<uint8_t>(code & 0xFF), 0});
      keys.push_back({static_cast<uint8_t>(code >> 8), 0});
    } else {
      keys.push_back({static_cast<uint8_t>(code), 1});
    }
  }
  // Types GB2312 text: ASCII as keys, two-byte characters as pairs.
  void Type(const std::string& gb) {
    for (size_t i = 0; i < gb.size(); ++i) {
      auto c = static_cast<uint8_t>(gb[i]);
      if (c >= 0x80 && i + 1 < gb.size() && static_cast<uint8_t>(gb[i + 1]) >= 0x80) {
        Push(static_cast<KeyCode>(c | (static_cast<uint8_t>(gb[i + 1]) << 8)));
        ++i;
      } else {
        Push(c);
      }
    }
  }
};

class RecordingSpeaker : public Speaker {
 public:
  std::vector<std::pair<uint16_t, uint16_t>> tones;
  void Tone(uint16_t f, uint16_t ms) override { tones.emplace_back(f, ms); }
};

class NullDisplay : public Display {
 public:
  int presents = 0;
  void Present(const Framebuffer&) override { ++presents; }
};

// Programs count as there when `installed` names them; each run is
// recorded as its words joined by blanks.
class RecordingChildren : public ChildPrograms {
 public:
  std::set<std::string> installed = {"calculat.com", "calendar.com"};
  std::vector<std::string> runs;
  bool Exists(const std::string& name) override { return installed.count(name) != 0; }
  void Run(const std::vector<std::string>& command) override {
    std::string line;
    for (const std::string& word : command) line += (line.empty() ? "" : " ") + word;
    runs.push_back(line);
  }
};

class FixedClock : public Clock {
 public:
  DateTime now{1996, 5, 17, 9, 30, 0};
  DateTime Now() override { return now; }
};

class SilentPrinter : public PrinterPort {
 public:
  std::vector<uint8_t> bytes;
  uint8_t status = 0x90;
  uint8_t Status() override { return status; }
  uint8_t PrintByte(uint8_t b) override {
    bytes.push_back(b);
    return status;
  }
};

struct TestMachine : Machine {
  QueueKeys* queue;
  RecordingSpeaker* tones;
  RecordingChildren* programs;
  FixedClock* fixedClock;
  TestMachine() {
    auto k = std::make_unique<QueueKeys>();
    queue = k.get();
    keys = std::move(k);
    auto s = std::make_unique<RecordingSpeaker>();
    tones = s.get();
    speaker = std::move(s);
    auto c = std::make_unique<RecordingChildren>();
    programs = c.get();
    children = std::move(c);
    auto cl = std::make_unique<FixedClock>();
    fixedClock = cl.get();
    clock = std::move(cl);
    display = std::make_unique<NullDisplay>();
    glyphs = MakeFontGlyphSource();
    printer = std::make_unique<SilentPrinter>();
    InstallMachine(this);
  }
  ~TestMachine() { InstallMachine(nullptr); }
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;
};

}  // namespace qh::test
