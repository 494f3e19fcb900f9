// The built program run headless in a demo installation with key scripts:
// start-up, the main screen, the menu loop, the help window, the tools,
// the exit codes and the command line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "EndToEndSupport.h"
#include "ShellTestSupport.h"
#include "demo/HelpText.h"
#include "platform/Charset.h"

namespace qh {
namespace {

namespace fs = std::filesystem;
using test::RunAt;
using test::TextRun;
using test::U8;

// The fixed start of every help line compared here, up to the item's own text. Its leading blank
// belongs to the expected text, so HelpLine has to return the line with that blank still in place.
const std::string kHelpLead = U8(u8" F1帮助 F2计算器 ‖");

// Joins the runs drawn in colour 14 on 2 with "|". With a pull-down open this gives the bar item
// and the pull-down's item, such as "a|b"; with none open the bar item stands alone. One
// comparison thus also tells whether a pull-down item is highlighted.
std::string Highlighted(const std::vector<TextRun>& runs) {
  std::string texts;
  for (const TextRun& run : test::RunsIn(runs, 14, 2)) {
    texts += (texts.empty() ? "" : "|") + run.Trimmed();
  }
  return texts;
}

std::string TextAt(const std::vector<TextRun>& runs, int x, int y) {
  const auto run = RunAt(runs, x, y);
  return run ? run->text : "<none>";
}

// Text at the right place but not in colour 1 on 7 counts as no help line, so each comparison with
// the result checks the colours as well.
std::string HelpLine(const std::vector<TextRun>& runs) {
  const auto run = RunAt(runs, 8, 426);
  if (!run || run->fg != 1 || run->bg != 7) return "<no help line>";
  return run->Trimmed();
}

TEST_F(EndToEndTest, TheMainScreenAtStartUp) {
  MakeDemo();
  const Outcome run = RunScript("dump main\nEsc\n");
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const auto runs = Dump("main");

  const auto title = RunAt(runs, 128, 5);
  ASSERT_TRUE(title.has_value());
  EXPECT_EQ(title->text, U8(u8"启衡商务管理系统【销售合同管理子系统】"));
  EXPECT_EQ(title->fg, 0);
  EXPECT_EQ(title->bg, -1);

  // MakeDemo and RunScript are called without a day here, so this line rests on their default,
  // 2026-12-22, a Tuesday.
  const auto date = RunAt(runs, 432, 5);
  ASSERT_TRUE(date.has_value());
  EXPECT_EQ(date->text, U8(u8"2026年12月22日  星期二"));
  EXPECT_EQ(date->fg, 12);
  EXPECT_EQ(date->bg, 7);

  for (const auto& [x, y, caption] :
       {std::tuple{32, 62, U8(u8"系统状态")}, std::tuple{32, 128, U8(u8"提示信息")}}) {
    const auto run = RunAt(runs, x, y);
    ASSERT_TRUE(run.has_value()) << caption;
    EXPECT_EQ(run->text, caption);
    EXPECT_EQ(run->fg, 0);
    EXPECT_EQ(run->bg, 7);
  }

  const char8_t* bar[] = {u8"1.合同登录", u8"2.合同执行", u8"3.合同查询",
                          u8"4.合同统计", u8"5.数据维护", u8"6.附加功能"};
  for (int i = 0; i < 6; ++i) {
    // The captions stand 88 apart from x = 12, which puts the sixth at 12 + 88 * 5 = 452. Only the
    // first is highlighted at start-up.
    const auto item = RunAt(runs, 12 + 88 * i, 30);
    ASSERT_TRUE(item.has_value()) << i;
    EXPECT_EQ(item->text, U8(bar[i]));
    EXPECT_EQ(item->fg, i == 0 ? 14 : 0);
    EXPECT_EQ(item->bg, i == 0 ? 2 : 7);
  }
  EXPECT_EQ(HelpLine(runs), kHelpLead + U8(u8"  商品销售合同的添加、修改、删除操作"));
}

TEST_F(EndToEndTest, MovingAlongTheBarAndThroughThePullDowns) {
  MakeDemo();
  // Left from the first item wraps to the sixth, and Right wraps back. Once Down has opened a
  // pull-down, Left and Right carry the open state to the neighbour. Up on the first item wraps to
  // the last one, and Down wraps back. The first Esc closes only the pull-down, the second ends
  // the program.
  const Outcome run = RunScript(
      "Left\ndump left\n"
      "Right\nDown\nLeft\ndump last\n"
      "Right\ndump first\n"
      "Up\ndump up\n"
      "Down\ndump down\n"
      "Esc\ndump closed\n"
      "Esc\n");
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(Highlighted(Dump("left")), U8(u8"6.附加功能"));
  EXPECT_EQ(Highlighted(Dump("last")), U8(u8"6.附加功能|1.日        历"));
  EXPECT_EQ(HelpLine(Dump("last")), kHelpLead + U8(u8"  万年历功能方便您查询日期"));
  EXPECT_EQ(Highlighted(Dump("first")), U8(u8"1.合同登录|1.销售合同录入"));
  EXPECT_EQ(Highlighted(Dump("up")), U8(u8"1.合同登录|4.销售合同打印"));
  EXPECT_EQ(Highlighted(Dump("down")), U8(u8"1.合同登录|1.销售合同录入"));
  const auto closed = Dump("closed");
  EXPECT_EQ(Highlighted(closed), U8(u8"1.合同登录"));
  EXPECT_EQ(HelpLine(closed), kHelpLead + U8(u8"  商品销售合同的添加、修改、删除操作"));
  // The first pull-down has its text at x = 8, y = 54, so a run still found there would mean that
  // it was not cleared away.
  EXPECT_FALSE(RunAt(closed, 8, 54).has_value());
}

TEST_F(EndToEndTest, EscInAPullDownPutsTheScreenBack) {
  MakeDemo();
  // Every pull-down, among them the one whose items hold blanks.
  std::string script;
  // Each round dumps the screen, opens and closes the pull-down of item i, dumps again and moves
  // on to the next item. After the last round the bar is active with no pull-down open, so the
  // single Esc added below ends the program.
  for (int i = 0; i < 6; ++i) {
    const std::string n = std::to_string(i);
    script += "dump before" + n + "\nDown\nEsc\ndump after" + n + "\nRight\n";
  }
  const Outcome run = RunScript(script + "Esc\n");
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  for (int i = 0; i < 6; ++i) {
    const std::string n = std::to_string(i);
    // Whole dumps are compared, so a text or colour that changed anywhere on the screen shows up,
    // not just one under the pull-down.
    EXPECT_EQ(OutFile("before" + n + ".txt"), OutFile("after" + n + ".txt")) << "pull-down " << i;
  }
}

TEST_F(EndToEndTest, HotKeysOpenAPullDownAndRunItsItemAtOnce) {
  MakeDemo();
  // "3" opens the third pull-down and "2" runs its second item without Enter. "9" matches none of
  // the six bar items and must change nothing, hence the equal dumps ran and nine. Enter then
  // opens the pull-down again with the item run last still highlighted. Of the last two Esc, one
  // closes it and one ends the program.
  const Outcome run = RunScript(
      "3\ndump three\n"
      // The free query: Esc leaves its field choice with none ticked and
      // its display choice with none shown, which ends it.
      "2\nEsc\nEsc\ndump ran\n"
      "9\ndump nine\n"
      "Enter\ndump reopened\n"
      "Esc\nEsc\n");
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(Highlighted(Dump("three")), U8(u8"3.合同查询|1.合同条件查询"));
  const auto ran = Dump("ran");
  EXPECT_EQ(Highlighted(ran), U8(u8"3.合同查询"));
  // Pull-down texts move with their bar item by 88, so the third one starts at 8 + 2 * 88 = 184.
  EXPECT_FALSE(RunAt(ran, 184, 54).has_value()) << "the pull-down is still open";
  // The status panel shows its marks with the names blanked again.
  EXPECT_EQ(TextAt(ran, 8, 80), U8(u8"★"));
  EXPECT_EQ(TextAt(ran, 24, 96), U8(u8"●"));
  const auto barName = RunAt(ran, 24, 80);
  ASSERT_TRUE(barName.has_value());
  EXPECT_EQ(barName->Trimmed(), "");
  EXPECT_EQ(OutFile("ran.txt"), OutFile("nine.txt"));
  EXPECT_EQ(Highlighted(Dump("reopened")), U8(u8"3.合同查询|2.合同万能查询"));
}

TEST_F(EndToEndTest, F1AtTheBarShowsTheMenuTopicOfTheHelpFile) {
  MakeDemo();
  const Outcome run =
      RunScript("F1\ndump help\nEsc\ndump closed\nF1\nDown\nPgDn\ndump refused\nEsc\nEsc\n");
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  std::vector<std::string> lines;
  {
    // The expected rows are taken from the installed help file itself. It is GB2312 text with CR
    // LF: getline cuts at the LF, the CR is dropped by hand, and each line is converted to UTF-8
    // to match the dumps.
    std::istringstream help(ReadFile(install_ / "SWHELP.DOC"));
    std::string line;
    while (std::getline(help, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(Gb2312ToUtf8(line));
    }
  }
  // The rows below read lines[113] to lines[116], so at least 117 lines must be there before they
  // are indexed.
  ASSERT_GE(lines.size(), 117u);
  for (const char* name : {"help", "refused"}) {
    const auto runs = Dump(name);
    const auto title = RunAt(runs, 96, 188);
    ASSERT_TRUE(title.has_value()) << name;
    EXPECT_EQ(title->text, U8(u8"帮助信息窗口  【Esc 键退出】"));
    for (int i = 0; i < 4; ++i) {
      const auto row = RunAt(runs, 32, 214 + 18 * i);
      ASSERT_TRUE(row.has_value()) << name << " row " << i;
      EXPECT_EQ(row->Trimmed(), lines[113 + i]) << name;
      EXPECT_EQ(row->fg, 10);
      EXPECT_EQ(row->bg, 3);
    }
  }
  // Closing the help window puts the main screen back as it was.
  const std::string closed = OutFile("closed.txt");
  // A second run supplies the untouched main screen. The dump "closed" is read before it, so
  // whatever that run does to the output directory cannot affect the comparison.
  ASSERT_EQ(RunScript("dump start\nEsc\n").exitCode, 0);
  EXPECT_EQ(closed, OutFile("start.txt"));
}

TEST_F(EndToEndTest, RefusedScrollingInTheHelpWindowSoundsTheTune) {
  MakeDemo();
  ASSERT_EQ(RunScript("F1\nEsc\nEsc\n").exitCode, 0);
  EXPECT_EQ(OutFile("speaker.txt"), "");
  ASSERT_EQ(RunScript("F1\nDown\nEsc\nEsc\n").exitCode, 0);
  const std::string oneBeep = OutFile("speaker.txt");
  EXPECT_NE(oneBeep, "");
  // The file is removed so that the next run's sound is measured alone. Down and PgDn are both
  // refused there, which must give exactly the single tune twice.
  fs::remove(out_ / "speaker.txt");
  ASSERT_EQ(RunScript("F1\nDown\nPgDn\nEsc\nEsc\n").exitCode, 0);
  EXPECT_EQ(OutFile("speaker.txt"), oneBeep + oneBeep);
}

// One day in the form the --today option takes, and the text the title band must show for it.
struct DateCase {
  const char* today;
  const char8_t* line;
};

class DateLineEndToEndTest : public EndToEndTest, public ::testing::WithParamInterface<DateCase> {};

TEST_P(DateLineEndToEndTest, TheTitleBandShowsToday) {
  // The same day goes to the demo and to the run, so the demo's data and the program agree on what
  // today is.
  MakeDemo(GetParam().today);
  const Outcome run = RunScript("dump main\nEsc\n", GetParam().today);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const auto date = RunAt(Dump("main"), 432, 5);
  ASSERT_TRUE(date.has_value());
  EXPECT_EQ(date->text, U8(GetParam().line));
}

INSTANTIATE_TEST_SUITE_P(Dates, DateLineEndToEndTest,
                         ::testing::Values(DateCase{"2027-01-01", u8"2027年01月01日  星期五"},
                                           DateCase{"2026-03-01", u8"2026年03月01日  星期日"}),
                         [](const auto& info) {
                           std::string name = info.param.today;
                           // A gtest name may hold only letters, digits and underscores, so the
                           // dashes go: 2027-01-01 becomes Day20270101.
                           std::erase(name, '-');
                           return "Day" + name;
                         });

TEST_F(EndToEndTest, TheToolsRunAsChildPrograms) {
  MakeDemo();
  for (const char* tool : {"calculat.com", "calendar.com"}) {
    std::ofstream(install_ / tool) << "#!/bin/sh\n";
    fs::permissions(install_ / tool, fs::perms::owner_all);
  }
  // F2 starts the calculator straight from the menu bar. "6" opens the last pull-down and "1" runs
  // its first item, the calendar, so programs.txt must name the calculator first.
  const Outcome run = RunScript("F2\n6\n1\nEsc\n");
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const std::string programs = OutFile("programs.txt");
  EXPECT_NE(programs.find("calculat.com"), std::string::npos) << programs;
  EXPECT_NE(programs.find("calendar.com"), std::string::npos) << programs;
  EXPECT_LT(programs.find("calculat.com"), programs.find("calendar.com"));
}

TEST_F(EndToEndTest, WithoutAnyCalculatorF2ShowsTheErrorBoxNamingTheSetting) {
  MakeDemo();
  const fs::path keys = root_ / "keys.txt";
  std::ofstream(keys) << "F2\ndump nocalc\nEnter\ndump menu\nEsc\n";
  // Run through RunBinary because the program needs its own environment: PATH names just one
  // directory under root_, so a calculator installed on the test machine is not found. Enter
  // closes the error box, and the dump "menu" shows that it is gone.
  const Outcome run = RunBinary(
      install_,
      {"--headless", "--keys", keys.string(), "--out", out_.string(), "--today", "2026-12-22"},
      "env PATH=" + Quote((root_ / "empty").string()));
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(TextAt(Dump("nocalc"), 224, 350), "170");
  EXPECT_EQ(TextAt(Dump("nocalc"), 280, 350), U8(u8"找不到计算器程序 [programs] calculator"));
  EXPECT_EQ(TextAt(Dump("menu"), 224, 350), "<none>");
  EXPECT_FALSE(fs::exists(out_ / "programs.txt"));
}

TEST_F(EndToEndTest, ExitCodes) {
  MakeDemo();
  // The fifth item of the sixth pull-down leaves the program in the same way as Esc at the bar,
  // with 0.
  EXPECT_EQ(RunScript("6\n5\n").exitCode, 0);
  EXPECT_EQ(RunScript("Esc\n").exitCode, 0);
  // A script that runs out ends the program with 3.
  EXPECT_EQ(RunScript("Right\nDown\n").exitCode, 3);
}

TEST_F(EndToEndTest, WithoutConfigStartUpStillReachesTheMenu) {
  // No MakeDemo here: the directory holds the help file alone, without configuration or tables.
  fs::create_directories(install_);
  std::ofstream(install_ / "SWHELP.DOC", std::ios::binary) << DemoHelpText();
  // The configuration reports the missing CONFIG table (120) and the change
  // warnings their unconfigured table path (99), each in a box that waits
  // for a key; then the menu bar takes the keys.
  const Outcome run = RunScript("dump config\nEnter\ndump warnings\nEnter\ndump main\nEsc\n");
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(TextAt(Dump("config"), 224, 350), "120");
  EXPECT_EQ(TextAt(Dump("warnings"), 224, 350), "99");
  const auto runs = Dump("main");
  EXPECT_EQ(Highlighted(runs), U8(u8"1.合同登录"));
  EXPECT_EQ(TextAt(runs, 128, 5), U8(u8"启衡商务管理系统【销售合同管理子系统】"));
  EXPECT_EQ(HelpLine(runs), kHelpLead + U8(u8"  商品销售合同的添加、修改、删除操作"));
}

TEST_F(EndToEndTest, WithoutADisplayTheWindowCannotOpenError160) {
  MakeDemo();
  // Without --headless the program has to open a real window. SDL is bound to X11 while no display
  // is named, so opening it must fail whatever desktop the test runs on.
  const Outcome run =
      RunBinary(install_, {}, "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.errors.find(U8(u8"error 160: 初始化图形系统错误")), std::string::npos)
      << run.errors;
}

TEST_F(EndToEndTest, TheDemoOptionWritesTheHelpFile) {
  MakeDemo();
  EXPECT_EQ(ReadFile(install_ / "SWHELP.DOC"), DemoHelpText());
}

TEST_F(EndToEndTest, BadArgumentsGiveTheUsageAndExitCode2) {
  const std::string dir = (root_ / "d").string();
  // Each command line is wrong in one way: an unknown option, a missing value or partner option,
  // options that exclude each other, a bad value, or a file that cannot serve as what it is named
  // for.
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},
      {"--demo"},
      {"--headless"},
      {"--headless", "--keys", "k.txt"},
      {"--demo", dir, "--headless"},
      {"--demo", dir, "--keys", "k.txt"},
      {"--demo", dir, "--today", "2026-13-01"},
      {"--demo", dir, "--lines", "many"},
      {"--force"},
      {"--help", "--demo", dir},
      {"--settings", (root_ / "missing.ini").string()},
      {"--headless", "--keys", (root_ / "missing.txt").string(), "--out", dir},
      // A device that never ends and a directory are no key scripts.
      {"--headless", "--keys", "/dev/zero", "--out", dir},
      {"--headless", "--keys", root_.string(), "--out", dir},
  };
  for (const auto& args : cases) {
    const Outcome run = RunBinary(root_, args);
    // Some cases have a single argument, so args[1] is read only after its presence is checked.
    EXPECT_EQ(run.exitCode, 2) << args[0] << " " << (args.size() > 1 ? args[1] : "");
    EXPECT_NE(run.errors, "") << args[0];
  }
  // None of the refused command lines may have created the directory. With "--demo" and a bad
  // "--today" or "--lines" this means that the values are checked before anything is written.
  EXPECT_FALSE(fs::exists(dir));
}

TEST_F(EndToEndTest, HelpPrintsTheUsageAndExitsZero) {
  const fs::path out = root_ / "help.txt";
  // Both output streams go into one file, so the checks below see everything the program prints.
  const std::string command = Quote(QIHENG_BINARY) + " --help >" + Quote(out.string()) + " 2>&1";
  const int status = std::system(command.c_str());
  // The exit status has a meaning only when the program ended by itself and not by a signal, hence
  // this test first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string usage = ReadFile(out);
  // rfind with position 0 can match only at the very start, so nothing may be printed ahead of the
  // usage.
  EXPECT_EQ(usage.rfind("usage:", 0), 0u) << usage;
  EXPECT_NE(usage.find("--demo DIR"), std::string::npos) << usage;
  EXPECT_EQ(usage.find("unknown"), std::string::npos) << usage;
}

TEST_F(EndToEndTest, TheDemoIsNeverWrittenOverAnInstallationUnlessForced) {
  MakeDemo();
  // A saved contract stands for the user's work in the installation.
  const std::string marker = "the user's own contracts";
  // Opening the stream empties the demo's table, so the file then holds the marker alone. It must
  // survive the refused run unchanged and be gone after the forced one.
  std::ofstream(install_ / "DATA" / "SALECNTC.DB", std::ios::binary) << marker;
  const Outcome refused = RunBinary(root_, {"--demo", install_.string()});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.errors.find("already holds an installation"), std::string::npos)
      << refused.errors;
  EXPECT_EQ(ReadFile(install_ / "DATA" / "SALECNTC.DB"), marker);

  const Outcome forced = RunBinary(root_, {"--demo", install_.string(), "--force"});
  EXPECT_EQ(forced.exitCode, 0) << forced.errors;
  EXPECT_NE(ReadFile(install_ / "DATA" / "SALECNTC.DB"), marker);
}

}  // namespace
}  // namespace qh
