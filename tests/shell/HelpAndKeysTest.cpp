// The key waits with their hot keys (F1 help, F2 calculator), the help
// window over a help file of numbered lines, and the two external tools.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "screen/MessageBox.h"
#include "screen/ScreenText.h"
#include "screen/Surface.h"
#include "screen/Text.h"
#include "shell/HelpWindow.h"
#include "shell/Keyboard.h"

namespace qh {
namespace {

using test::RunAt;
using test::TextRun;
using test::U8;

using Pixels = std::array<uint8_t, kScreenWidth * kScreenHeight>;

// A help file whose line n (1-based) reads "Lnnn".
void WriteNumberedHelp(int lines) {
  // Binary mode keeps the CR LF pairs exactly as written. The numbering lets a test tell from a
  // row's text which line of the file it shows.
  std::ofstream out(kHelpFileName, std::ios::binary);
  char text[16];
  for (int n = 1; n <= lines; ++n) {
    std::snprintf(text, sizeof text, "L%03d\r\n", n);
    out << text;
  }
}

// The ten rows of the help window, trimmed.
std::vector<std::string> HelpRows() {
  // Reads the screen as it is at the moment of the call, so it has to run in a probe while the
  // help window is open.
  const auto runs = test::ParseReadout(ScreenTextReadout());
  std::vector<std::string> rows;
  for (int i = 0; i < 10; ++i) {
    const auto run = RunAt(runs, 8 + 8 + 16, 180 + 8 + 26 + 18 * i);
    if (!run) {
      rows.push_back("<none>");
      continue;
    }
    EXPECT_EQ(run->fg, 10);
    EXPECT_EQ(run->bg, 3);
    rows.push_back(run->Trimmed());
  }
  return rows;
}

// What HelpRows must return when count lines from file line first are shown. There are ten rows in
// every case: Numbered(114, 4) gives L114 to L117 and six empty strings for the blank rows below.
std::vector<std::string> Numbered(int first, int count) {
  std::vector<std::string> rows;
  char text[8];
  for (int i = 0; i < 10; ++i) {
    if (i < count) {
      std::snprintf(text, sizeof text, "L%03d", first + i);
      rows.push_back(text);
    } else {
      rows.push_back("");
    }
  }
  return rows;
}

// Tests queue keys and probes first and then call a key wait, which works through them in order. A
// probe is a callback run when its turn comes, so it sees the screen and the tones as the keys
// before it left them.
class KeyWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScreen();
    InstallKeyWaitService(&waits_);
  }
  // The service is installed as a pointer to waits_, so it is taken out before that member is
  // destroyed.
  void TearDown() override { InstallKeyWaitService(nullptr); }
  test::ProbedKeys& keys() { return *machine_.probed; }
  // Sounds one beep and counts its tones, so that tests can reckon in beeps without knowing the
  // tune. The list is then cut back to its old length, which leaves the count of a test
  // unaffected.
  size_t TonesPerBeep() {
    const size_t before = machine_.tones->tones.size();
    Beep();
    const size_t per = machine_.tones->tones.size() - before;
    machine_.tones->tones.resize(before);
    return per;
  }

  // Members are built in this order and destroyed in reverse, so the scratch directory is there
  // for as long as the machine and the waits are.
  test::ScratchDirectory dir_;
  test::ProbedMachine machine_;
  ShellKeyWaits waits_;
};

TEST_F(KeyWaitTest, F2RunsTheCalculatorAndTheWaitGetsTheNextKey) {
  // Both F2 are used up inside the wait, each starting the program once. The caller sees only the
  // 'a'.
  keys().Key(Key::F2, 2);
  keys().Key('a');
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_EQ(machine_.programs->runs, (std::vector<std::string>{"calculat.com", "calculat.com"}));
}

TEST_F(KeyWaitTest, TheChildProgramNamesComeFromTheSettings) {
  machine_.settings.calculatorProgram = "xcalc";
  machine_.settings.calendarProgram = "cal";
  // The programs that would be picked by default are installed too, so the test shows that the
  // settings go first.
  machine_.programs->installed = {"xcalc", "cal", "calculat.com", "gnome-calendar"};
  keys().Key(Key::F2);
  keys().Key(Key::Enter);
  EXPECT_EQ(ReadKeyWithHelp(15), Key::Enter);
  RunCalendar();
  EXPECT_EQ(machine_.programs->runs, (std::vector<std::string>{"xcalc", "cal"}));
}

TEST_F(KeyWaitTest, WithNothingConfiguredTheFirstDesktopToolThereIsStarted) {
  // cal -3 prints three months and the read then waits for Enter. Without it the terminal window
  // would close as soon as cal had finished.
  const std::string calScript = U8(u8"cal -3; printf '%s' '按回车键返回'; read _");
  // Each case lists the programs present and the ones that must start. In the second, kcalc goes
  // before galculator and xcalc. An empty calendar means that none can be started.
  const struct {
    std::set<std::string> installed;
    std::string calculator, calendar;
  } cases[] = {
      {{"calculat.com", "xcalc", "calendar.com", "gnome-calendar"}, "calculat.com", "calendar.com"},
      {{"kcalc", "galculator", "xcalc", "gnome-calendar"}, "kcalc", "gnome-calendar"},
      {{"mate-calc", "xcalc", "x-terminal-emulator", "sh", "cal"},
       "mate-calc",
       "x-terminal-emulator -e sh -c " + calScript},
      // A terminal without cal shows no calendar; xterm with it does.
      {{"xcalc", "x-terminal-emulator", "xterm", "sh"}, "xcalc", ""},
      {{"gnome-calculator", "xterm", "sh", "cal"},
       "gnome-calculator",
       "xterm -e sh -c " + calScript},
  };
  for (const auto& c : cases) {
    machine_.programs->installed = c.installed;
    machine_.programs->runs.clear();
    RunCalculator();
    ASSERT_EQ(machine_.programs->runs, std::vector<std::string>{c.calculator});
    if (c.calendar.empty()) {
      // With no calendar to start, RunCalendar shows an error box that waits for a key. The Enter
      // that closes it must be queued before the call.
      keys().Key(Key::Enter);
    }
    RunCalendar();
    const std::vector<std::string> expected =
        c.calendar.empty() ? std::vector<std::string>{c.calculator}
                           : std::vector<std::string>{c.calculator, c.calendar};
    EXPECT_EQ(machine_.programs->runs, expected);
  }
}

TEST_F(KeyWaitTest, WithoutAToolTheErrorBoxNamesTheSetting) {
  // gnome-calendar is present, yet it must not stand in for the configured program that is
  // missing.
  machine_.programs->installed = {"gnome-calendar"};
  // A program named in the settings that is not there is no better.
  machine_.settings.calendarProgram = "mycal";
  const struct {
    void (*run)();
    const char* code;
    std::string message;
  } cases[] = {
      {RunCalculator, "170", U8(u8"找不到计算器程序 [programs] calculator")},
      {RunCalendar, "171", U8(u8"找不到日历程序 [programs] calendar")},
  };
  std::string readouts[2];
  // Queues a probe and an Enter for each of the two boxes. The probe reads the screen while the
  // box is up, and Enter closes it. The lambda keeps a reference into readouts, so the array must
  // outlive both runs.
  for (std::string& readout : readouts) {
    keys().Probe([&readout] { readout = ScreenTextReadout(); });
    keys().Key(Key::Enter);
  }
  for (size_t i = 0; i < 2; ++i) {
    const auto& c = cases[i];
    c.run();
    const std::string& readout = readouts[i];
    const auto runs = test::ParseReadout(readout);
    const auto code = RunAt(runs, 224, 350), message = RunAt(runs, 280, 350);
    ASSERT_TRUE(code && message) << readout;
    EXPECT_EQ(code->text, c.code);
    EXPECT_EQ(message->text, c.message);
  }
  EXPECT_TRUE(machine_.programs->runs.empty());
}

TEST_F(KeyWaitTest, TheCalculatorBackdropAndTheCursorComeBack) {
  // Takes the place of the child programs and records the screen and the cursor at the moment a
  // program would be running.
  struct Probe : ChildPrograms {
    uint8_t inside = 0;
    int cursor = -1;
    bool Exists(const std::string&) override { return true; }
    void Run(const std::vector<std::string>&) override {
      // The sampled point is (296, 207). The screen is filled with 7 beforehand, so the 3 expected
      // there can only come from the backdrop drawn for the run.
      inside = TheMachine().screen.At(120 + 176, 118 + 89);
      cursor = TheMachine().screen.cursor.Width();
    }
  };
  auto* probe = new Probe;
  // The machine takes over ownership here. The plain pointer stays only to read the records, and
  // must not be deleted.
  machine_.children.reset(probe);
  FillRect(0, 0, 640, 480, 7);
  CursorShapeAt(4, 10, 16);
  const Pixels before = machine_.screen.pixels;
  RunCalculator();
  EXPECT_EQ(probe->inside, 3);
  EXPECT_EQ(probe->cursor, 0);
  EXPECT_TRUE(machine_.screen.pixels == before);
  EXPECT_EQ(machine_.screen.cursor.row, 4);
  EXPECT_EQ(machine_.screen.cursor.column, 10);
  EXPECT_EQ(machine_.screen.cursor.startLine, 16);
}

TEST_F(KeyWaitTest, AChineseCharacterArrivesAsOneCode) {
  // The first byte goes into the low half and the second into the high half: 0xC4 + 256 * 0xEA =
  // 0xEAC4. The wait must pass on both in one code.
  keys().Key(static_cast<KeyCode>(0xC4 + 256 * 0xEA));
  EXPECT_EQ(ReadKeyWithHelp(15), 0xC4 + 256 * 0xEA);
}

TEST_F(KeyWaitTest, F1WithTopicZeroIsDelivered) {
  WriteNumberedHelp(200);
  keys().Key(Key::F1);
  // Topic 0 stands for no help, so F1 goes to the caller although a help file is there.
  EXPECT_EQ(ReadKeyWithHelp(0), Key::F1);
}

TEST_F(KeyWaitTest, F1AtTheMenuBarShowsLines114To117AndRefusesToScroll) {
  WriteNumberedHelp(200);
  FillRect(0, 0, 640, 480, 7);
  CursorShapeAt(2, 3, 32);
  const Pixels before = machine_.screen.pixels;
  const size_t perBeep = TonesPerBeep();
  // Were a beep to count no tones, the later comparisons with multiples of it would hold even in
  // silence.
  ASSERT_GT(perBeep, 0u);
  keys().Key(Key::F1);
  // Runs while the help window waits for its next key, after F1 has opened it and before Down
  // arrives.
  keys().Probe([&] {
    EXPECT_EQ(HelpRows(), Numbered(114, 4));
    const auto title = RunAt(test::ParseReadout(ScreenTextReadout()), 8 + 8 + 80, 180 + 8);
    ASSERT_TRUE(title.has_value());
    EXPECT_EQ(title->text, U8(u8"帮助信息窗口  【Esc 键退出】"));
    EXPECT_EQ(title->fg, 14);
    EXPECT_EQ(machine_.screen.cursor.Width(), 0);
  });
  keys().Key(Key::Down);
  keys().Key(Key::PgDn);
  keys().Probe([&] {
    // Four lines fit into ten rows, so there is nothing to scroll to: Down and PgDn are both
    // refused with a beep, and the rows stay.
    EXPECT_EQ(machine_.tones->tones.size(), 2 * perBeep);
    EXPECT_EQ(HelpRows(), Numbered(114, 4));
  });
  // Esc is used up by closing the window. The wait then goes on, and 'x' is the first key that
  // reaches the caller.
  keys().Key(Key::Esc);
  keys().Key('x');
  EXPECT_EQ(ReadKeyWithHelp(15), 'x');
  EXPECT_TRUE(machine_.screen.pixels == before);
  EXPECT_EQ(machine_.screen.cursor.row, 2);
  EXPECT_EQ(machine_.screen.cursor.column, 3);
  EXPECT_EQ(machine_.screen.cursor.startLine, 32);
}

TEST_F(KeyWaitTest, Topic4PagesByTenAndStopsAtItsEnds) {
  WriteNumberedHelp(200);
  const size_t perBeep = TonesPerBeep();
  // The probe runs long after this helper has returned, so it needs its own copy of n. The count
  // is the total since the start of the test, not since the last check.
  auto expectBeeps = [&](size_t n) {
    keys().Probe([&, n] { EXPECT_EQ(machine_.tones->tones.size(), n * perBeep); });
  };
  auto expectRows = [&](int first, int count) {
    keys().Probe([&, first, count] { EXPECT_EQ(HelpRows(), Numbered(first, count)); });
  };
  keys().Key(Key::F1);
  expectRows(15, 10);  // topic line 1 is file line 15
  keys().Key(Key::Up);
  expectBeeps(1);
  keys().Key(Key::PgUp);
  expectBeeps(2);
  keys().Key(Key::PgDn);
  expectRows(25, 10);  // topic lines 11-20
  keys().Key(Key::PgUp);
  expectRows(15, 10);
  keys().Key(Key::Down);
  expectRows(16, 10);
  keys().Key(Key::PgUp);  // back to the top, not below it
  expectRows(15, 10);
  keys().Key(Key::PgDn, 5);
  expectRows(65, 2);  // topic lines 51 and 52
  keys().Key(Key::PgDn);
  keys().Key(Key::Down);
  expectBeeps(4);
  keys().Key(Key::Up);
  expectRows(64, 3);
  // Four keys that mean nothing to the window, each refused with a beep: 4 + 4 = 8. F2 is among
  // them, so the calculator must not start, as the last check confirms.
  keys().Key('q');
  keys().Key(Key::F1);
  keys().Key(Key::F2);
  keys().Key(Key::Home);
  expectBeeps(8);
  keys().Key(Key::Esc);
  keys().Key(Key::Enter);
  EXPECT_EQ(ReadKeyWithHelp(4), Key::Enter);
  EXPECT_TRUE(machine_.programs->runs.empty());
}

TEST_F(KeyWaitTest, WithoutTheHelpFileF1ShowsNothing) {
  FillRect(0, 0, 640, 480, 7);
  const Pixels before = machine_.screen.pixels;
  keys().Key(Key::F1);
  keys().Probe([&] { EXPECT_TRUE(machine_.screen.pixels == before); });
  // No window has opened that could take this Esc, so it goes to the caller, while F1 was used up
  // without a beep.
  keys().Key(Key::Esc);
  EXPECT_EQ(ReadKeyWithHelp(15), Key::Esc);
  EXPECT_TRUE(machine_.tones->tones.empty());
}

TEST_F(KeyWaitTest, ATopicRunningPastTheEndShowsTheLinesThatExist) {
  WriteNumberedHelp(116);
  keys().Key(Key::F1);
  keys().Probe([&] { EXPECT_EQ(HelpRows(), Numbered(114, 3)); });
  keys().Key(Key::Esc);
  keys().Key(Key::Esc);
  EXPECT_EQ(ReadKeyWithHelp(15), Key::Esc);
}

TEST_F(KeyWaitTest, LinesAreReadAsADosTextFileAtMost89BytesAtATime) {
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> lines;  // topic 1: at most four
  };
  // a89 is one full read: 100 letters arrive as 89 and 11. With b88 the line feed is the 89th
  // byte. Were the CR counted as well, the line feed would fall into the next read and give an
  // extra empty line.
  const std::string a89(89, 'a'), b88(88, 'b');
  const Case cases[] = {
      {"a long line comes in pieces of 89 bytes",
       "first\r\n" + std::string(100, 'a') + "\r\nlast\n",
       {"first", a89, std::string(11, 'a'), "last"}},
      {"88 bytes and their CR LF are one read: CR LF counts as the line feed alone",
       b88 + "\r\n" + b88 + "\r\nend\r\n",
       {b88, b88, "end"}},
      {"Ctrl+Z ends the file", "one\r\ntwo\x1A\r\nthree\r\n", {"one", "two"}},
      {"a CR alone stays in its line", "one\rtwo\r\n", {"one\rtwo"}},
  };
  for (const Case& c : cases) {
    {
      // The inner block closes the file, so that everything is written before the help window
      // reads it.
      std::ofstream out(kHelpFileName, std::ios::binary);
      out << c.file;
    }
    HelpWindow* help = HelpWindowCreate(1);
    ASSERT_NE(help, nullptr);
    ASSERT_EQ(help->failed, 0) << c.what;
    std::vector<std::string> lines;
    for (const HelpLine& line : help->lines) lines.push_back(line.text);
    EXPECT_EQ(lines, c.lines) << c.what;
    EXPECT_EQ(help->lineCount, c.lines.size()) << c.what;
    // Line numbers count from zero within the topic, so the last of four lines has number 3.
    EXPECT_EQ(help->lines.back().number, c.lines.size() - 1) << c.what;
    HelpWindowDestroy(help);
  }
}

TEST_F(KeyWaitTest, AHelpFileThatCannotBeReadShowsNothing) {
  // A directory under the help file's name exists but yields no text. The window object is still
  // returned, marked as failed and not shown, and must be destroyed like any other.
  std::filesystem::create_directory(kHelpFileName);
  HelpWindow* help = HelpWindowCreate(15);
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->failed, 1);
  EXPECT_EQ(help->window.shown, 0);
  HelpWindowDestroy(help);
}

TEST_F(KeyWaitTest, TheHelpWindowTakesEachKeystrokeByItself) {
  WriteNumberedHelp(200);
  const size_t perBeep = TonesPerBeep();
  keys().Key(Key::F1);
  // The two bytes of a Chinese character are two keys, each refused.
  keys().Key(static_cast<KeyCode>(0xC4 + 256 * 0xEA));
  keys().Probe([&] { EXPECT_EQ(machine_.tones->tones.size(), 2 * perBeep); });
  keys().Key(Key::Esc);
  keys().Key(Key::Enter);
  EXPECT_EQ(ReadKeyWithHelp(15), Key::Enter);
}

TEST_F(KeyWaitTest, ATopicOutsideTheTableFails) {
  WriteNumberedHelp(200);
  // Topics count from 1, so 0 lies just below the table, and 27 lies beyond its end.
  for (uint16_t topic : {uint16_t{0}, uint16_t{27}}) {
    HelpWindow* help = HelpWindowCreate(topic);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->failed, 1) << topic;
    EXPECT_EQ(help->window.shown, 0);
    // No key is queued, so running a failed window has to return without waiting for one.
    HelpWindowRun(help);
    HelpWindowDestroy(help);
  }
}

}  // namespace
}  // namespace qh
