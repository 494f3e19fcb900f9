// The built program in an installation it may not write, without a runtime
// directory to fall back on: the contract editor and the statistics, which
// need their scratch tables, show the write protection (124 "磁盘有写保护")
// rather than a bad directory name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "ContractTablesSupport.h"

namespace qh::test {
namespace {

class ReadOnlyInstallationTest : public ContractTablesTest {
 protected:
  void SetUp() override {
    ContractTablesTest::SetUp();
    MakeDemo();
    fs::create_directories(out_);
    fs::permissions(out_, fs::perms::all);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(install_, fs::perms::owner_all, ignored);
    ContractTablesTest::TearDown();
  }

  // Plays the script in the installation made read-only; root, which may
  // write anywhere, is given up for an ordinary user.
  Outcome RunReadOnly(const std::string& script) {
    const fs::path keys = root_ / "keys.txt";
    std::ofstream(keys, std::ios::binary) << script;
    fs::permissions(install_,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const std::string user =
        geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    const Outcome run = RunBinary(
        install_,
        {"--headless", "--keys", keys.string(), "--out", out_.string(), "--today", "2026-12-22"},
        user + "env -u XDG_RUNTIME_DIR");
    fs::permissions(install_, fs::perms::owner_write, fs::perm_options::add);
    return run;
  }
};

TEST_F(ReadOnlyInstallationTest, TheEditorsAndTheStatisticsShowTheWriteProtection) {
  if (geteuid() == 0 && std::system("command -v setpriv >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "setpriv (util-linux) is not there to give up root";
  }
  struct Case {
    const char* what;
    std::string keys;
  };
  const Case cases[] = {
      {"contract entry", "1\n1\n"},
      {"registration of a contract in force", "2\n2\n"},
      {"statistics",
       "4\n2\nDown x9\nEnter\nDown x3\nEnter\nEnter\nDown x3\nEnter\n"
       "2\n0\n2\n6\n1\n1\n0\n1\nEnter\nn\nEnter\n"},
  };
  for (const Case& c : cases) {
    const Outcome run = RunReadOnly(c.keys + "dump error\nEnter\nEsc\nEsc\nEsc\n");
    EXPECT_NE(run.exitCode, -1) << c.what << ": " << run.errors;
    EXPECT_EQ(ErrorShown(Dump("error")), "124") << c.what;
    EXPECT_TRUE(ShowsText(Dump("error"), U8(u8"磁盘有写保护"))) << c.what;
  }
  EXPECT_FALSE(fs::exists(install_ / ".qiheng-scratch"));
}

}  // namespace
}  // namespace qh::test
