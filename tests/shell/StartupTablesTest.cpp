// Start-up against the installation's tables, end to end: the directories
// of CONFIG written the DOS way and the change warnings with both answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "EndToEndSupport.h"
#include "ShellTestSupport.h"
#include "store/TableStore.h"

namespace qh {
namespace {

using test::TextRun;
using test::U8;

// Opens one table of the installation in this process, for setting up a
// case and for checking what the program left.
class Table {
 public:
  explicit Table(const fs::path& path) {
    started_ = EngineInit() == 0;
    EXPECT_EQ(TableOpen(path.c_str(), &table_), 0) << path;
    EXPECT_EQ(RecordBufferOpen(table_, &buffer_), 0);
  }
  ~Table() {
    RecordBufferClose(buffer_);
    EXPECT_EQ(TableClose(table_), 0);
    if (started_) EngineExit();
  }
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // A field of record n as text.
  std::string Text(int32_t record, uint16_t field) {
    char text[64] = {};
    EXPECT_EQ(RecordGoto(table_, record), 0);
    EXPECT_EQ(RecordGet(table_, buffer_), 0);
    EXPECT_EQ(FieldGetText(buffer_, field, sizeof text, text), 0);
    return text;
  }
  void SetText(int32_t record, uint16_t field, const std::string& text) {
    ASSERT_EQ(RecordGoto(table_, record), 0);
    ASSERT_EQ(RecordGet(table_, buffer_), 0);
    ASSERT_EQ(FieldPutText(buffer_, field, text.c_str()), 0);
    ASSERT_EQ(RecordUpdate(table_, buffer_), 0);
  }
  // The record whose short field 1 holds the value.
  int32_t FindShort(int16_t value) {
    EXPECT_EQ(FieldPutShort(buffer_, 1, value), 0);
    EXPECT_EQ(FieldSearch(table_, buffer_, 1, 0), 0);
    int32_t number = 0;
    EXPECT_EQ(RecordNumber(table_, &number), 0);
    return number;
  }

 private:
  bool started_ = false;
  TableHandle table_ = 0;
  RecordHandle buffer_ = 0;
};

bool Shows(const std::vector<TextRun>& runs, const std::string& text) {
  for (const TextRun& run : runs) {
    if (run.text.find(text) != std::string::npos) return true;
  }
  return false;
}

const std::string kChangedTail = U8(u8"的值已经被修改过");
const std::string kQuestion = U8(u8"是否删除警告信息[y/n] ?");

class StartupTablesTest : public EndToEndTest {
 protected:
  // Sets this subsystem's change flags in the installation's CHANFLAG.
  void SetFlags(const fs::path& systemDir, const std::string& flags) {
    Table chanflag(systemDir / "CHANFLAG");
    chanflag.SetText(chanflag.FindShort(8), 2, flags);
  }
  std::string Flags(const fs::path& systemDir) {
    Table chanflag(systemDir / "CHANFLAG");
    return chanflag.Text(chanflag.FindShort(8), 2);
  }
  // A warning box on the screen: the changed table's title and the own one.
  void ExpectWarning(const std::string& dump, const char8_t* title) {
    const auto runs = Dump(dump);
    EXPECT_TRUE(Shows(runs, kChangedTail)) << dump;
    EXPECT_TRUE(Shows(runs, U8(title))) << dump;
    EXPECT_TRUE(Shows(runs, U8(u8"请修改"))) << dump;
    EXPECT_TRUE(Shows(runs, U8(u8"销售合同"))) << dump;
  }
  void ExpectMenu(const std::string& dump) {
    const auto runs = Dump(dump);
    const auto first = test::RunAt(runs, 12, 30);
    ASSERT_TRUE(first.has_value()) << dump;
    EXPECT_EQ(first->fg, 14);
    EXPECT_FALSE(Shows(runs, kChangedTail)) << dump;
    EXPECT_FALSE(Shows(runs, U8(u8"错误"))) << dump;
  }
};

// CONFIG names the directories as a DOS installation does, with
// backslashes; the tables are found there and the flags are read from the
// system directory's CHANFLAG.
TEST_F(StartupTablesTest, DosDirectoriesFromConfigAreFollowed) {
  MakeDemo();
  fs::rename(install_ / "SYSTEM", install_ / "D1");
  fs::rename(install_ / "CODE", install_ / "D2");
  fs::rename(install_ / "DATA", install_ / "D3");
  {
    Table config(install_ / "CONFIG");
    config.SetText(3, 2, "D1\\");
    config.SetText(4, 2, "D2\\");
    config.SetText(5, 2, "d3\\");
  }
  SetFlags(install_ / "D1", "100");
  const Outcome run = RunScript(
      "dump warning\nEnter\ndump question\nn\ndump again\nEnter\n"
      "n\ndump main\nEsc\n");
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  ExpectWarning("warning", u8"商品库");
  EXPECT_TRUE(Shows(Dump("question"), kQuestion));
  ExpectWarning("again", u8"商品库");
  ExpectMenu("main");
}

TEST_F(StartupTablesTest, TwoWarningsClearedWithYes) {
  MakeDemo();
  SetFlags(install_ / "SYSTEM", "1010010");
  const Outcome run = RunScript(
      "dump goods\nEnter\ndump staff\nEnter\ndump question\ny\n"
      "dump main\nEsc\n");
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  ExpectWarning("goods", u8"商品库");
  ExpectWarning("staff", u8"职员库");
  EXPECT_TRUE(Shows(Dump("question"), kQuestion));
  // The second list finds nothing left and the menu follows at once.
  ExpectMenu("main");
  EXPECT_EQ(Flags(install_ / "SYSTEM"), std::string(34, '0'));
}

TEST_F(StartupTablesTest, TwoWarningsKeptWithNoAreShownForBothLists) {
  MakeDemo();
  SetFlags(install_ / "SYSTEM", "1010010");
  const Outcome run = RunScript(
      "dump goods\nEnter\ndump staff\nEnter\nn\n"
      "dump goods2\nEnter\ndump staff2\nEnter\ndump question2\nn\n"
      "dump main\nEsc\n");
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  ExpectWarning("goods", u8"商品库");
  ExpectWarning("staff", u8"职员库");
  ExpectWarning("goods2", u8"商品库");
  ExpectWarning("staff2", u8"职员库");
  EXPECT_TRUE(Shows(Dump("question2"), kQuestion));
  ExpectMenu("main");
  EXPECT_EQ(Flags(install_ / "SYSTEM"), "1010010");
}

}  // namespace
}  // namespace qh
