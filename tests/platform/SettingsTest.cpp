// The settings file: every key, the defaults, and lines that cannot be read
// (reported with file and line, default kept, secrets never shown).
#include <gtest/gtest.h>

#include "platform/PlatformTestSupport.h"
#include "platform/Settings.h"

namespace qh::test {
namespace {

// Runs LoadSettings and SaveWindowPlace over small ini files in a temporary directory. Load writes
// the text, reads it into a default Settings, and hands back the struct together with what went to
// stderr, so a test can see that a good line is silent and a bad one is named by its number. A
// refused or absent key shows as a field that still has its default. The save test compares the
// whole file and then loads it again, so writing and reading must agree. Load replaces the message
// string at each call, so one string can serve several.
Settings Load(const TempDir& dir, const std::string& text, std::string* messages) {
  std::string path = dir.File("qiheng-sales.ini");
  WriteFile(path, text);
  Settings settings;
  testing::internal::CaptureStderr();
  LoadSettings(path, settings);
  *messages = testing::internal::GetCapturedStderr();
  return settings;
}

TEST(SettingsTest, EveryKeyIsRead) {
  TempDir dir;
  std::string messages;
  // The text mixes the forms that must be accepted: section names and keys in either case, CR LF
  // line ends, a comment, values with and without quotes, and a drive letter with or without its
  // colon.
  Settings s = Load(dir,
                    "; the suite's settings\n"
                    "[display]\nscale = 2\n"
                    "[Printer]\r\ntarget = |lp -d raw\r\n"
                    "[programs]\ncalculator = xcalc\nCalendar=\"cal ender\"\n"
                    "[tables]\nseed1 = abcdefgh\nseed2 = \" bcdefgh \"\n"
                    "[drives]\nC = /srv/suite\nd: = /mnt/backup\n",
                    &messages);
  EXPECT_EQ(messages, "");
  EXPECT_EQ(s.windowScale, 2);
  EXPECT_EQ(s.printerTarget, "|lp -d raw");
  EXPECT_EQ(s.calculatorProgram, "xcalc");
  EXPECT_EQ(s.calendarProgram, "cal ender");
  EXPECT_EQ(s.passwordSeed1, "abcdefgh");
  // Quotes keep the outer blanks, which count here: a blank, seven letters and a blank make the 9
  // characters this seed needs, against 8 for the first.
  EXPECT_EQ(s.passwordSeed2, " bcdefgh ");
  // Drive letters are stored in upper case and without the colon, so "d:" is found under 'D'.
  EXPECT_EQ(s.driveMap, (std::map<char, std::string>{{'C', "/srv/suite"}, {'D', "/mnt/backup"}}));
}

TEST(SettingsTest, TheWindowPlaceIsRead) {
  TempDir dir;
  std::string messages;
  // A negative x is valid, as a window may stand left of the main screen; a width or height of
  // zero or less is refused below.
  Settings s = Load(dir, "[Window]\nx = -1200\ny=30\nwidth = 1280\nheight = 960\nfullscreen = 1\n",
                    &messages);
  EXPECT_EQ(messages, "");
  EXPECT_EQ(s.windowPlace, (WindowPlace{-1200, 30, 1280, 960, true}));
  for (const char* bad : {"width = 0", "height = -5", "x = 1e3", "fullscreen = yes", "x ="}) {
    Settings t = Load(dir, std::string("[window]\n") + bad + "\n", &messages);
    EXPECT_NE(messages.find(":2: "), std::string::npos) << bad;
    EXPECT_EQ(t.windowPlace, WindowPlace{}) << bad;
  }
}

TEST(SettingsTest, SavingTheWindowPlaceKeepsEveryOtherLine) {
  TempDir dir;
  const std::string path = dir.File("qiheng-sales.ini");
  const WindowPlace place{10, 20, 1280, 960, false};
  // A new section goes to the end, after a blank line if the file has content. In the last case
  // the old width gives way to the new keys, the heading is rewritten in lower case, and the note
  // stays behind them.
  const struct {
    std::string before, after;
  } cases[] = {
      {"", "[window]\nx = 10\ny = 20\nwidth = 1280\nheight = 960\nfullscreen = 0\n"},
      {"; mine\n[tables]\nseed1 = abcdefgh\n",
       "; mine\n[tables]\nseed1 = abcdefgh\n\n[window]\nx = 10\ny = 20\nwidth = 1280\nheight = "
       "960\nfullscreen = 0\n"},
      // An earlier section is replaced where it stands, with what else it held.
      {"[WINDOW]\nwidth = 640\n; note\n[display]\nscale = 0\n",
       "[window]\nx = 10\ny = 20\nwidth = 1280\nheight = 960\nfullscreen = 0\n; note\n"
       "[display]\nscale = 0\n"},
  };
  for (const auto& c : cases) {
    // Removing the file keeps the cases apart. An empty "before" writes none, so that case also
    // shows that saving creates the file.
    std::filesystem::remove(path);
    if (!c.before.empty()) WriteFile(path, c.before);
    ASSERT_TRUE(SaveWindowPlace(path, place)) << c.before;
    EXPECT_EQ(ReadFile(path), c.after) << c.before;
    Settings read;
    std::string messages;
    // Load writes the same text back to the same path, so this reads what was saved and adds no
    // second file to the directory counted below.
    read = Load(dir, ReadFile(path), &messages);
    EXPECT_EQ(read.windowPlace, place);
  }
  // No temporary file stays behind; a directory in the way is refused.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                          std::filesystem::directory_iterator()),
            1);
  EXPECT_FALSE(SaveWindowPlace(dir.Path().string(), place));
}

TEST(SettingsTest, AMissingFileKeepsTheDefaultsSilently) {
  TempDir dir;
  Settings settings;
  testing::internal::CaptureStderr();
  LoadSettings(dir.File("none.ini"), settings);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(settings.windowScale, 0);
  // No target: one PDF per print run in print/.
  EXPECT_EQ(settings.printerTarget, "");
  // No child program named: the shell looks for one on the desktop.
  EXPECT_EQ(settings.calculatorProgram, "");
  EXPECT_EQ(settings.calendarProgram, "");
  // Known() is false for the default place, which lets a caller tell that no place was stored.
  EXPECT_FALSE(settings.windowPlace.Known());
  EXPECT_TRUE(settings.driveMap.empty());
}

// An empty target is refused although the default is empty too, so the default is had only by
// leaving the key out. The key CD is reported as "cd" because keys are put in lower case before
// they are looked up.
TEST(SettingsTest, BadLinesAreReportedAndKeepTheDefault) {
  const struct {
    const char* text;
    const char* message;  // what the message must say, after "FILE:LINE: "
  } cases[] = {
      {"[display]\nscale = big\n", ":2: scale must be"},
      {"[display]\nscale = 17\n", ":2: scale must be"},
      {"[display]\nscale = -1\n", ":2: scale must be"},
      {"[display]\nzoom = 2\n", ":2: unknown key \"zoom\""},
      {"[display]\nscale 2\n", ":2: cannot read this line"},
      {"scale = 2\n", ":1: key \"scale\" stands before any [section]"},
      {"[screen]\nscale = 2\n", ":1: unknown section [screen]"},
      {"[display\nscale = 2\n", ":1: cannot read this section heading"},
      {"[printer]\ntarget =\n", ":2: target must not be empty"},
      {"[drives]\nCD = /x\n", ":2: unknown key \"cd\""},
      {"[drives]\nC =\n", ":2: drive C needs a directory"},
      {"[display]\n= 2\n", ":2: a value without a key"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::string messages;
    Settings s = Load(dir, c.text, &messages);
    // The path is joined directly to the text, so the file name, the line number and the reason
    // must follow each other without a gap.
    EXPECT_NE(messages.find(dir.File("qiheng-sales.ini") + c.message), std::string::npos)
        << c.text << " -> " << messages;
    // Comparing with a fresh Settings instead of fixed values keeps the test right if a default
    // changes.
    Settings defaults;
    EXPECT_EQ(s.windowScale, defaults.windowScale) << c.text;
    EXPECT_EQ(s.printerTarget, defaults.printerTarget) << c.text;
    EXPECT_TRUE(s.driveMap.empty()) << c.text;
  }
}

TEST(SettingsTest, AGoodLineAfterABadOneStillCounts) {
  TempDir dir;
  std::string messages;
  Settings s = Load(dir, "[display]\nscale = x\nscale = 3\n[nowhere]\nscale = 4\n", &messages);
  EXPECT_EQ(s.windowScale, 3);
  EXPECT_NE(messages.find(":2: "), std::string::npos) << messages;
  EXPECT_NE(messages.find(":4: "), std::string::npos) << messages;
  // Keys under an unknown section are not reported one by one.
  EXPECT_EQ(messages.find(":5: "), std::string::npos) << messages;
}

TEST(SettingsTest, ASeedOfTheWrongLengthIsRefusedWithoutShowingIt) {
  TempDir dir;
  std::string messages;
  // The first seed is one character short (7 of 8) and the second one too long (10 of 9). Neither
  // is padded or cut to fit; both fields stay empty.
  Settings s = Load(dir, "[tables]\nseed1 = secret7\nseed2 = topsecret!\n", &messages);
  EXPECT_EQ(s.passwordSeed1, "");
  EXPECT_EQ(s.passwordSeed2, "");
  EXPECT_NE(messages.find(":2: seed1 must be 8 characters"), std::string::npos) << messages;
  EXPECT_NE(messages.find(":3: seed2 must be 9 characters"), std::string::npos) << messages;
  EXPECT_EQ(messages.find("secret7"), std::string::npos);
  // Searching without the "!" also catches a message that shows only part of the value.
  EXPECT_EQ(messages.find("topsecret"), std::string::npos);
}

// Malformed lines of [tables] are reported by line number only: a seed
// typed without its "=" in the right place may stand in the key.
TEST(SettingsTest, AMalformedLineOfTheTablesSectionIsReportedWithoutItsText) {
  TempDir dir;
  std::string messages;
  // The seed stands in a different place on each line: within the key, alone without "=", after a
  // missing key, and as the value of an unknown key. Elsewhere an unknown key is quoted in the
  // message, which here would print the seed. As all four lines use the same text, one search at
  // the end covers them.
  Load(dir, "[tables]\nseed1 abcdefgh = \nabcdefgh\n= abcdefgh\nseed3 = abcdefgh\n", &messages);
  for (const char* line : {":2: ", ":3: ", ":4: ", ":5: "}) {
    EXPECT_NE(messages.find(line), std::string::npos) << line << messages;
  }
  EXPECT_EQ(messages.find("abcdefgh"), std::string::npos) << messages;
}

}  // namespace
}  // namespace qh::test
