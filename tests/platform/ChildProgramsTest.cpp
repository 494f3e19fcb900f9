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
  children->Run("calculat.com");
  EXPECT_EQ(ReadFile(Log()), "path\n");

  WriteScript(Cwd() + "/calculat.com", "here", Log());
  EXPECT_EQ(FindProgram("calculat.com"), "./calculat.com");
  children->Run("calculat.com");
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

TEST_F(ChildProgramsTest, TheProgramGetsNoArgumentsAndAMissingOneIsIgnored) {
  WriteFile(Cwd() + "/args.com", "#!/bin/sh\necho $# \"$0\" >> " + Log() + "\n");
  chmod((Cwd() + "/args.com").c_str(), 0755);
  auto children = MakeSpawningChildPrograms();
  children->Run("args.com");
  EXPECT_EQ(ReadFile(Log()), "0 ./args.com\n");
  children->Run("no-such-program.com");
  EXPECT_EQ(FindProgram("no-such-program.com"), "");
}

TEST(HeadlessChildProgramsTest, RequestsAreRecorded) {
  TempDir dir;
  HeadlessChildPrograms children(dir.File("programs.txt"));
  children.Run("calculat.com");
  children.Run("calendar.com");
  EXPECT_EQ(children.Requests(), (std::vector<std::string>{"calculat.com", "calendar.com"}));
  EXPECT_EQ(ReadFile(dir.File("programs.txt")), "calculat.com\ncalendar.com\n");
}

}  // namespace
}  // namespace qh::test
