// Starting the outside programs: the current directory is searched before
// PATH, the program runs to its end before Run returns, and a missing
// program is no failure.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/ChildProgramRunners.h"
#include "platform/PlatformTestSupport.h"

namespace qh::test {
namespace {

// Runs the test in `dir` as the current directory with PATH = `path`.
class ChildProgramsTest : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(work_.Path() / "bin");
    std::filesystem::create_directories(work_.Path() / "cwd");
    oldDir_ = std::filesystem::current_path();
    std::filesystem::current_path(work_.Path() / "cwd");
    const char* path = getenv("PATH");
    oldPath_ = path ? path : "";
    setenv("PATH", ("/nonexistent::" + Bin()).c_str(), 1);
  }
  void TearDown() override {
    std::filesystem::current_path(oldDir_);
    setenv("PATH", oldPath_.c_str(), 1);
  }
  std::string Bin() const { return (work_.Path() / "bin").string(); }
  std::string Cwd() const { return (work_.Path() / "cwd").string(); }
  std::string Log() const { return work_.File("ran.txt"); }

  TempDir work_;
  std::filesystem::path oldDir_;
  std::string oldPath_;
};

TEST_F(ChildProgramsTest, TheCurrentDirectoryComesBeforePath) {
  WriteScript(Bin() + "/calculat.com", "path", Log());
  EXPECT_EQ(FindProgram("calculat.com"), Bin() + "/calculat.com");
  auto children = MakeSpawningChildPrograms();
  children->Run({"calculat.com"});
  EXPECT_EQ(ReadFile(Log()), "path\n");

  WriteScript(Cwd() + "/calculat.com", "here", Log());
  EXPECT_EQ(FindProgram("calculat.com"), "./calculat.com");
  children->Run({"calculat.com"});
  EXPECT_EQ(ReadFile(Log()), "path\nhere\n");
}

TEST_F(ChildProgramsTest, OnlyExecutableFilesCount) {
  WriteScript(Bin() + "/calendar.com", "path", Log());
  // Not executable here, and a directory of the name: both passed over.
  WriteFile(Cwd() + "/calendar.com", "#!/bin/sh\necho here >> " + Log() + "\n");
  std::filesystem::create_directories(work_.Path() / "cwd" / "calculat.com");
  EXPECT_EQ(FindProgram("calendar.com"), Bin() + "/calendar.com");
  EXPECT_EQ(FindProgram("calculat.com"), "");
}

TEST_F(ChildProgramsTest, TheProgramGetsItsArgumentsAndAMissingOneIsIgnored) {
  WriteFile(Cwd() + "/args.com", "#!/bin/sh\necho $# \"$0\" \"$@\" >> " + Log() + "\n");
  chmod((Cwd() + "/args.com").c_str(), 0755);
  auto children = MakeSpawningChildPrograms();
  EXPECT_TRUE(children->Exists("args.com"));
  children->Run({"args.com"});
  children->Run({"args.com", "-e", "two words"});
  EXPECT_EQ(ReadFile(Log()), "0 ./args.com\n2 ./args.com -e two words\n");
  EXPECT_FALSE(children->Exists("no-such-program.com"));
  children->Run({"no-such-program.com"});
  children->Run({});
}

TEST_F(ChildProgramsTest, TheScreenIsKeptShownUntilTheChildEnds) {
  WriteFile(Cwd() + "/slow.com", "#!/bin/sh\n/bin/sleep 0.3\necho done >> " + Log() + "\n");
  chmod((Cwd() + "/slow.com").c_str(), 0755);
  int calls = 0;
  auto children = MakeSpawningChildPrograms([&] {
    ++calls;
    usleep(20000);
  });
  children->Run({"slow.com"});
  EXPECT_EQ(ReadFile(Log()), "done\n");
  // Called all the time the child ran (about 15 times at 20 ms), and the
  // run ended soon after the child did.
  EXPECT_GE(calls, 5);
  EXPECT_LE(calls, 200);
}

TEST(HeadlessChildProgramsTest, RequestsAreRecorded) {
  TempDir dir;
  HeadlessChildPrograms children(dir.File("programs.txt"));
  children.Run({"calculat.com"});
  children.Run({"xterm", "-e", "cal"});
  EXPECT_EQ(children.Requests(), (std::vector<std::string>{"calculat.com", "xterm -e cal"}));
  EXPECT_EQ(ReadFile(dir.File("programs.txt")), "calculat.com\nxterm -e cal\n");
}

}  // namespace
}  // namespace qh::test
