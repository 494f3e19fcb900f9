// The key script of headless runs: every kind of line, the errors that stop a
// run before it starts, and the end of the script.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Clocks.h"
#include "platform/KeyScript.h"
#include "platform/MachineFactory.h"
#include "platform/PlatformTestSupport.h"

namespace qh::test {
namespace {

// The KeyCode a key wait makes of one keystroke that is not half of a pair.
KeyCode CodeOf(BiosKey key) {
  // Keys without a character are moved up by 128, so scan code 0x3B (59) gives 187. Half of a pair
  // would come out as its bare byte, and 0xC4 (196) equals scan code 68 moved up; tests of pairs
  // therefore compare character and scan themselves.
  return key.character == 0 ? static_cast<KeyCode>(key.scan + 128) : key.character;
}

std::vector<ScriptStep> Parse(const std::string& text) {
  std::vector<ScriptStep> steps;
  std::string error;
  // The check does not stop the test, so callers that index into the steps assert their number
  // first.
  EXPECT_TRUE(ParseKeyScript(text, "keys.txt", steps, &error)) << error;
  return steps;
}

// Only for scripts made of keys alone. A repeated key has one step for each press, so the size of
// the result is the number of keystrokes.
std::vector<BiosKey> KeysOf(const std::vector<ScriptStep>& steps) {
  std::vector<BiosKey> keys;
  for (const ScriptStep& step : steps) {
    EXPECT_EQ(step.kind, ScriptStep::Kind::Key);
    keys.push_back(step.key);
  }
  return keys;
}

// Scripts are UTF-8, while a plain Chinese literal is GB2312 at run time. A u8 literal keeps its
// UTF-8 bytes but has type char8_t, hence the cast.
std::string Utf8(const char8_t* text) {
  return reinterpret_cast<const char*>(text);
}

class RecordedActions : public ScriptActions {
 public:
  // Both kinds of action share one list, so a test can check their order as well as their names.
  std::vector<std::string> done;
  void Shot(const std::string& name) override { done.push_back("shot " + name); }
  void Dump(const std::string& name) override { done.push_back("dump " + name); }
};

// Leaves a file behind, so that a test sees what a child process did.
class FileActions : public ScriptActions {
 public:
  explicit FileActions(std::string dir) : dir_(std::move(dir)) {}
  void Shot(const std::string& name) override { WriteFile(dir_ + "/" + name, "shot"); }
  void Dump(const std::string& name) override { WriteFile(dir_ + "/" + name, "dump"); }

 private:
  std::string dir_;
};

// Each line must give exactly one keystroke. Blanks around a name are dropped, and a single
// character stands for itself with its case kept.
TEST(KeyScriptTest, KeyNamesGiveTheSystemsKeyCodes) {
  const struct {
    const char* line;
    KeyCode code;
  } cases[] = {
      {"Enter", Key::Enter},
      {"Esc", Key::Esc},
      {"Tab", Key::Tab},
      {"Backspace", Key::Backspace},
      {"Space", Key::Space},
      {"F1", Key::F1},
      {"F2", Key::F2},
      {"F5", Key::F5},
      {"F10", Key::F10},
      {"Home", Key::Home},
      {"End", Key::End},
      {"PgUp", Key::PgUp},
      {"PgDn", Key::PgDn},
      {"Up", Key::Up},
      {"Down", Key::Down},
      {"Left", Key::Left},
      {"Right", Key::Right},
      {"Ins", Key::Ins},
      {"Del", Key::Del},
      {"Ctrl+Left", Key::CtrlLeft},
      {"Ctrl+Right", Key::CtrlRight},
      {"a", 'a'},
      {"Z", 'Z'},
      {"7", '7'},
      {".", '.'},
      {"x", 'x'},
      {"  Enter  ", Key::Enter},
  };
  for (const auto& c : cases) {
    std::vector<BiosKey> keys = KeysOf(Parse(c.line));
    ASSERT_EQ(keys.size(), 1u) << c.line;
    EXPECT_EQ(CodeOf(keys[0]), c.code) << c.line;
    // A key with a character also has a scan code, or it would start a pair.
    if (keys[0].character != 0) {
      EXPECT_NE(keys[0].scan, 0) << c.line;
    }
  }
}

// In "x x2" the first x is the key and the second starts the count. A tab separates as well as a
// space does, and a comment may follow either the key or the count.
TEST(KeyScriptTest, RepeatCountsAndTrailingComments) {
  const struct {
    const char* line;
    size_t count;
    KeyCode code;
  } cases[] = {
      {"Down x3", 3, Key::Down},
      {"x x2", 2, 'x'},
      {"F1\tx1", 1, Key::F1},
      {"Enter # opens the menu", 1, Key::Enter},
      {"Right x12 # to the last item", 12, Key::Right},
  };
  for (const auto& c : cases) {
    std::vector<BiosKey> keys = KeysOf(Parse(c.line));
    ASSERT_EQ(keys.size(), c.count) << c.line;
    for (BiosKey key : keys) EXPECT_EQ(CodeOf(key), c.code) << c.line;
  }
}

TEST(KeyScriptTest, TextTypesAsciiAsKeysAndChineseAsInputMethodPairs) {
  std::vector<BiosKey> keys = KeysOf(Parse(Utf8(u8"text a年 #1")));
  // Five characters give six keystrokes, since the Chinese one takes two.
  ASSERT_EQ(keys.size(), 6u);
  EXPECT_EQ(keys[0].character, 'a');
  EXPECT_EQ(keys[0].scan, 0x1E);
  // 年 is 0xC4 0xEA in GB2312: two bytes with scan code 0.
  EXPECT_EQ(keys[1].character, 0xC4);
  EXPECT_EQ(keys[1].scan, 0);
  EXPECT_EQ(keys[2].character, 0xEA);
  EXPECT_EQ(keys[2].scan, 0);
  EXPECT_EQ(keys[3].character, ' ');
  EXPECT_NE(keys[3].scan, 0);
  // A '#' in a text line is text, not a comment.
  EXPECT_EQ(keys[4].character, '#');
  EXPECT_EQ(keys[5].character, '1');
}

TEST(KeyScriptTest, CommentsAndBlankLinesGiveNothing) {
  std::vector<ScriptStep> steps = Parse("# a comment\n\n   \n\t# indented\r\nEsc\r\n");
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].line, 5);
}

TEST(KeyScriptTest, ShotDumpAndPrinterLines) {
  std::vector<ScriptStep> steps = Parse("shot menu-1\ndump menu.text\nprinter 0x90 0x30 16 0XB0\n");
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0].kind, ScriptStep::Kind::Shot);
  EXPECT_EQ(steps[0].name, "menu-1");
  EXPECT_EQ(steps[1].kind, ScriptStep::Kind::Dump);
  EXPECT_EQ(steps[1].name, "menu.text");
  EXPECT_EQ(steps[2].kind, ScriptStep::Kind::Printer);
  // A status without a prefix is decimal, so 16 is 0x10; the hex prefix may be 0x or 0X.
  EXPECT_EQ(steps[2].statuses, (std::vector<uint8_t>{0x90, 0x30, 0x10, 0xB0}));
}

// Names are case-sensitive, repeat counts of 0 and 10001 are out of range, and a shot or dump name
// may be neither a path nor "..". A text line with a character outside GB2312 is an error here,
// whereas a commit line with one parses and refuses the character when it runs.
TEST(KeyScriptTest, BadLinesAreReportedWithTheirLineNumber) {
  const std::string bad[] = {
      "Enterr",  "enter",         "F11",         "ab",   "Down x0",        "Down x",
      "Down 3",  "Enter x2 x3",   "Down x10001", "shot", "shot a/b",       "dump ..",
      "printer", "printer 0x100", "printer zz",  "text", Utf8(u8"text 😀"), "Ctrl+Up",
      "commit",
  };
  for (const std::string& line : bad) {
    std::vector<ScriptStep> steps;
    std::string error;
    EXPECT_FALSE(ParseKeyScript("Enter\n" + line + "\nEsc\n", "keys.txt", steps, &error)) << line;
    EXPECT_EQ(error.rfind("keys.txt:2: ", 0), 0u) << line << " -> " << error;
  }
}

TEST(KeyScriptTest, EveryBadLineIsReported) {
  std::vector<ScriptStep> steps;
  std::string error;
  EXPECT_FALSE(ParseKeyScript("Enter\nbogus\nEsc\nshot\n", "k", steps, &error));
  EXPECT_NE(error.find("k:2: "), std::string::npos) << error;
  EXPECT_NE(error.find("k:4: "), std::string::npos) << error;
}

TEST(KeyScriptTest, ActionLinesRunWhenTheProgramWaitsForTheNextKey) {
  RecordedActions actions;
  SimulatedPrinter printer("/dev/null");
  Framebuffer screen;
  ScriptKeySource source(Parse("Enter\nshot one\ndump two\nprinter 0x10\nEsc\n"), "keys.txt",
                         &actions, &printer, screen);
  // Asking for readiness does not take the key: the wait after it still gets Enter.
  EXPECT_TRUE(source.KeyReady());
  EXPECT_EQ(CodeOf(source.WaitKey()), Key::Enter);
  EXPECT_TRUE(actions.done.empty());
  // The printer line has not run yet, so this is the status the printer starts with.
  EXPECT_EQ(printer.Status(), 0x90);
  // A program that polls waits as well: the lines before the next key run
  // then, so a busy wait sees the new printer status and can be dumped.
  EXPECT_TRUE(source.KeyReady());
  EXPECT_EQ(actions.done, (std::vector<std::string>{"shot one", "dump two"}));
  EXPECT_EQ(printer.Status(), 0x10);
  EXPECT_EQ(CodeOf(source.WaitKey()), Key::Esc);
  // The lines already ran at the poll, and the wait must not run them a second time.
  EXPECT_EQ(actions.done, (std::vector<std::string>{"shot one", "dump two"}));
  // At the end of the script a poll just answers no; it is a wait for a key that ends the program.
  EXPECT_FALSE(source.KeyReady());
}

TEST(KeyScriptTest, ComposeShowsTextAndCommitTypesIt) {
  Framebuffer screen;
  // No actions and no printer are passed, as the script has no shot, dump or printer line. The
  // second compose replaces the first before Enter is given, so only its text is seen.
  ScriptKeySource source(Parse(Utf8(u8"compose zhong\ncompose 中\nEnter\n"
                                    u8"commit 中 #1\ncompose wen\ncompose\ncommit 喆€A\nEsc\n")),
                         "keys.txt", nullptr, nullptr, screen);
  int refusals = 0;
  source.OnRefusedText([&refusals] { ++refusals; });
  // The composition stands while the program waits; it is typed by nothing.
  EXPECT_EQ(CodeOf(source.WaitKey()), Key::Enter);
  EXPECT_EQ(screen.composition, "中");
  // A commit takes the composition away and types the text as it stands.
  const BiosKey first = source.WaitKey();
  EXPECT_EQ(screen.composition, "");
  // The second byte is ready at once, so a reader that has the first half can fetch the other.
  EXPECT_TRUE(source.KeyReady());
  const BiosKey second = source.WaitKey();
  EXPECT_EQ((std::vector<int>{first.character, first.scan, second.character, second.scan}),
            (std::vector<int>{0xD6, 0, 0xD0, 0}));
  // The space and '#' after the character are typed too: a commit line, like a text line, has no
  // comments.
  EXPECT_EQ(CodeOf(source.WaitKey()), ' ');
  EXPECT_EQ(CodeOf(source.WaitKey()), '#');
  EXPECT_EQ(CodeOf(source.WaitKey()), '1');
  EXPECT_EQ(refusals, 0);
  // An empty compose cancels; characters outside GB2312 are refused once a
  // commit and the rest is typed.
  EXPECT_EQ(CodeOf(source.WaitKey()), 'A');
  EXPECT_EQ(screen.composition, "");
  // Two characters of that commit are outside GB2312, yet the handler was called once.
  EXPECT_EQ(refusals, 1);
  EXPECT_EQ(CodeOf(source.WaitKey()), Key::Esc);
}

TEST(KeyScriptDeathTest, RunningOutEndsTheProgramWithExitCode3) {
  TempDir dir;
  FileActions actions(dir.Path().string());
  Framebuffer screen;
  ScriptKeySource source(Parse("Enter\nshot last\n"), "keys.txt", &actions, nullptr, screen);
  EXPECT_EQ(CodeOf(source.WaitKey()), Key::Enter);
  // The statement runs in a child process, whose exit leaves the test running. What the child
  // changes in memory is lost here, so the shot has to leave a file.
  EXPECT_EXIT(source.WaitKey(), testing::ExitedWithCode(3), "key script ran out");
  // The shot at the end was still taken at the last wait.
  EXPECT_EQ(ReadFile(dir.File("last")), "shot");
}

TEST(HeadlessMachineTest, ABadScriptStopsTheRunBeforeItStarts) {
  TempDir dir;
  HeadlessOptions options;
  options.keysFile = dir.File("keys.txt");
  options.outDir = dir.File("out");
  std::string error;
  // The key file does not exist yet; that is an error naming the file, not an empty script.
  EXPECT_EQ(MakeHeadlessMachine(options, &error), nullptr);
  EXPECT_NE(error.find("keys.txt"), std::string::npos) << error;

  WriteFile(options.keysFile, "Enter\nPress any key\n");
  // Cleared so that the next check cannot be met by the message of the first failure.
  error.clear();
  EXPECT_EQ(MakeHeadlessMachine(options, &error), nullptr);
  EXPECT_NE(error.find("keys.txt:2: "), std::string::npos) << error;
}

TEST(HeadlessMachineTest, DevicesOfAHeadlessRun) {
  TempDir dir;
  HeadlessOptions options;
  options.keysFile = dir.File("keys.txt");
  // Neither "out" nor "run" exists beforehand; making the machine creates both.
  options.outDir = dir.File("out/run");
  options.today = ParseTodayDate("1996-05-17");
  options.settings.calculatorProgram = "calc";
  WriteFile(options.keysFile, "printer 0x08 0x90\nEnter\n");
  std::string error;
  auto machine = MakeHeadlessMachine(options, &error);
  ASSERT_NE(machine, nullptr) << error;
  EXPECT_TRUE(std::filesystem::is_directory(options.outDir));
  EXPECT_EQ(machine->settings.calculatorProgram, "calc");
  ASSERT_TRUE(machine->display && machine->keys && machine->speaker && machine->glyphs &&
              machine->printer && machine->children && machine->clock);

  DateTime now = machine->clock->Now();
  // Folding the fields into one number checks them together: 1996 * 10000 + 5 * 100 + 17 is
  // 19960517. In the same way 90000 below is 09:00:00, the time that goes with a date given
  // without one.
  EXPECT_EQ(now.year * 10000 + now.month * 100 + now.day, 19960517);
  EXPECT_EQ(now.hour * 10000 + now.minute * 100 + now.second, 90000);

  // Asked before the first key wait, so the script's printer line has not taken effect. The wait
  // for Enter runs it, and then each status query takes the next value of the list, 0x08 and then
  // 0x90.
  EXPECT_EQ(machine->printer->Status(), 0x90);
  EXPECT_EQ(CodeOf(machine->keys->WaitKey()), Key::Enter);
  EXPECT_EQ(machine->printer->Status(), 0x08);
  EXPECT_EQ(machine->printer->Status(), 0x90);
  machine->printer->PrintByte('A');
  // Read while the machine still exists, so the printed byte must reach the file without the
  // printer being closed.
  EXPECT_EQ(ReadFile(options.outDir + "/printer.bin"), "A");

  machine->speaker->Tone(1318, 30);
  machine->speaker->Tone(0, 0);
  // Each call gives one line, the one with two zeros included.
  EXPECT_EQ(ReadFile(options.outDir + "/speaker.txt"), "1318 30\n0 0\n");
  machine->children->Run({"calc"});
  EXPECT_EQ(ReadFile(options.outDir + "/programs.txt"), "calc\n");
}

TEST(ClockTest, TodayOption) {
  std::optional<DateTime> leap = ParseTodayDate("2000-02-29");
  // Stops here if there is no date, since the lines below dereference it.
  ASSERT_TRUE(leap);
  EXPECT_EQ(leap->year, 2000);
  EXPECT_EQ(leap->month, 2);
  EXPECT_EQ(leap->day, 29);
  EXPECT_EQ(leap->hour, 9);
  // 1900 is divisible by 100 but not by 400, so it has no 29 February, while 2000 has. The fields
  // need their full width and dashes between them, and nothing but digits in them.
  for (const char* bad : {"1900-02-29", "1996-02-30", "1996-13-01", "1996-00-10", "96-05-17",
                          "1996/05/17", "1996-5-17", "1996-05-1x", ""}) {
    EXPECT_FALSE(ParseTodayDate(bad)) << bad;
  }
}

}  // namespace
}  // namespace qh::test
