// Change warnings against a real CHANFLAG table: which warnings the two
// watch lists show, the question, and the clearing of the flags.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "StartupTestSupport.h"
#include "startup/ChangeWarnings.h"

namespace qh {
namespace {

using test::CreateTable;
using test::HasRun;
using test::TableSpec;

constexpr uint8_t kSalesList[] = {5, 0, 1, 2, 255};
constexpr uint8_t kWorkList[] = {32, 0, 1, 2, 255};
const std::string kCleared(34, '0');
const std::string kAllChanged(40, '1');

// Flags "1" at the given positions among 34 "0".
std::string FlagsAt(std::initializer_list<int> positions) {
  std::string flags = kCleared;
  for (int p : positions) flags[p] = '1';
  return flags;
}

// The screen texts of the boxes, in screen coordinates: the box lies at
// (150, 200) and window text 8 pixels inside it.
constexpr int kLine1X = 208, kLine1Y = 228, kOwnTitleX = 264, kLine2Y = 256;
const char kChangedText[] = "的值已经被修改过";
// The question as read back (a trailing blank shows nothing).
const char kQuestion[] = "是否删除警告信息[y/n] ?";

class ChangeWarningsTest : public test::StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    std::strcpy(TableCatalog[40], "CHANFLAG");
  }

  // Records of subsystems 3, 8 and 9; only record 8 is this subsystem's.
  void CreateChangeFlags(const std::string& ownFlags) {
    CreateTable(
        "CHANFLAG",
        TableSpec{{"Subsystem", "Flags"},
                  {"S", "A40"},
                  {{int16_t{3}, kAllChanged}, {int16_t{8}, ownFlags}, {int16_t{9}, kAllChanged}}});
  }

  // The start-up sequence of the two watch lists.
  void RunStartupCheck() {
    ChangeWarnings* warnings = ChangeWarningsCreate(8);
    ASSERT_NE(warnings, nullptr);
    CheckWatchList(warnings, kSalesList);
    CheckWatchList(warnings, kWorkList);
    ChangeWarningsDestroy(warnings);
  }

  // Field 2 of each record, in record order.
  std::vector<std::string> StoredFlags() {
    std::vector<std::string> result;
    TableHandle table = 0;
    RecordHandle buffer = 0;
    EXPECT_EQ(TableOpen("CHANFLAG", &table), 0);
    EXPECT_EQ(RecordBufferOpen(table, &buffer), 0);
    for (ErrorCode rc = RecordFirst(table); rc == 0; rc = RecordNext(table)) {
      char flags[41] = {};
      EXPECT_EQ(RecordGet(table, buffer), 0);
      EXPECT_EQ(FieldGetText(buffer, 2, sizeof flags, flags), 0);
      result.emplace_back(flags);
    }
    EXPECT_EQ(RecordBufferClose(buffer), 0);
    EXPECT_EQ(TableClose(table), 0);
    return result;
  }

  // What each key wait showed: the changed table's title for a warning,
  // "?" for the question, "" for anything else.
  std::vector<std::string> Waits() {
    std::vector<std::string> waits;
    for (const auto& screen : Screens()) {
      std::string seen;
      if (screen.find(kChangedText) != std::string::npos) {
        for (int slot : {0, 1, 2}) {
          if (HasRun(screen, kLine1X, kLine1Y, 14, TableTitles[slot])) seen = TableTitles[slot];
        }
        EXPECT_TRUE(HasRun(screen, kOwnTitleX, kLine2Y, 14, "销售合同")) << screen;
      } else if (screen.find(kQuestion) != std::string::npos) {
        seen = "?";
      }
      waits.push_back(seen);
    }
    return waits;
  }
};

struct WarningCase {
  const char* name;
  std::string flags;
  std::vector<KeyCode> keys;
  std::vector<std::string> waits;
  std::string storedAfter;
};

void PrintTo(const WarningCase& c, std::ostream* os) {
  *os << c.name;
}

class WatchListTest : public ChangeWarningsTest,
                      public ::testing::WithParamInterface<WarningCase> {};

TEST_P(WatchListTest, WarnsAsksAndClears) {
  const WarningCase& c = GetParam();
  CreateChangeFlags(c.flags);
  Keys(c.keys);
  RunStartupCheck();

  EXPECT_EQ(Waits(), c.waits);
  EXPECT_TRUE(machine_.queue->keys.empty());
  EXPECT_TRUE(machine_.tones->tones.empty());
  // Only this subsystem's record is written.
  EXPECT_EQ(StoredFlags(), (std::vector<std::string>{kAllChanged, c.storedAfter, kAllChanged}));
  // Destroying the object closed the table.
  EXPECT_EQ(TableDelete("CHANFLAG"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    ChangeWarnings, WatchListTest,
    ::testing::Values(
        // Keys the question does not take are ignored before the y.
        WarningCase{"GoodsAndStaffYes",
                    FlagsAt({0, 2}),
                    {Key::Space, Key::Enter, 'x', Key::Enter, 'y'},
                    {"商品库", "职员库", "?", "?", "?"},
                    kCleared},
        // After a no the second list warns and asks again.
        WarningCase{"GoodsAndStaffNo",
                    FlagsAt({0, 2}),
                    {Key::Space, Key::Space, 'N', Key::Space, Key::Space, Key::Esc},
                    {"商品库", "职员库", "?", "商品库", "职员库", "?"},
                    FlagsAt({0, 2})},
        // The own contract table is not watched.
        WarningCase{"OwnTableOnly", FlagsAt({5}), {}, {}, FlagsAt({5})},
        // A yes clears every flag, the unwatched one too.
        WarningCase{
            "GoodsAndOwnTableYes", FlagsAt({0, 5}), {Key::Space, 'Y'}, {"商品库", "?"}, kCleared},
        // A flag text shorter than the watched positions.
        WarningCase{"ShortFlagText",
                    "01",
                    {Key::Space, 'n', Key::Space, 'n'},
                    {"客户库", "?", "客户库", "?"},
                    "01"}),
    [](const ::testing::TestParamInfo<WarningCase>& info) { return info.param.name; });

TEST_F(ChangeWarningsTest, WarningAndQuestionBoxTexts) {
  CreateChangeFlags(FlagsAt({2}));
  Keys({Key::Space, Key::Esc, Key::Space, Key::Esc});
  RunStartupCheck();

  // The staff title over the leading blanks, the own table's title in the gap.
  const std::string warning =
      "208 228 14 - 职员库\n"
      "288 228 15 - 的值已经被修改过\n"
      "208 256 15 - 请修改\n"
      "264 256 14 - 销售合同\n"
      "360 256 15 - 的信息!\n";
  const std::string question = "188 248 15 - 是否删除警告信息[y/n] ?\n";
  // Each box is gone once its key was read, so each wait shows one box.
  EXPECT_EQ(Screens(), (std::vector<std::string>{warning, question, warning, question}));
  EXPECT_EQ(ScreenTextReadout(), "");
}

struct EngineErrorCase {
  const char* name;
  bool createTable;
  const char* code;
  const char* message;
};

void PrintTo(const EngineErrorCase& c, std::ostream* os) {
  *os << c.name;
}

class ChangeFlagErrorTest : public ChangeWarningsTest,
                            public ::testing::WithParamInterface<EngineErrorCase> {};

TEST_P(ChangeFlagErrorTest, ShowsTheEngineErrorAndNoWarning) {
  const EngineErrorCase& c = GetParam();
  if (c.createTable) {
    CreateTable("CHANFLAG", TableSpec{{"Subsystem", "Flags"},
                                      {"S", "A40"},
                                      {{int16_t{3}, kAllChanged}, {int16_t{9}, kAllChanged}}});
  }
  Keys({Key::Enter});
  RunStartupCheck();

  ASSERT_EQ(Screens().size(), 1u);
  EXPECT_NE(Screens()[0].find(c.code), std::string::npos) << Screens()[0];
  EXPECT_NE(Screens()[0].find(c.message), std::string::npos) << Screens()[0];
  EXPECT_EQ(machine_.tones->tones.size(), 12u);
  if (c.createTable) {
    EXPECT_EQ(TableDelete("CHANFLAG"), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    ChangeWarnings, ChangeFlagErrorTest,
    ::testing::Values(EngineErrorCase{"NoChangeFlagTable", false, "120", "未找到该数据表"},
                      EngineErrorCase{"NoRecordForSubsystem", true, "89", "记录没有找到"}),
    [](const ::testing::TestParamInfo<EngineErrorCase>& info) { return info.param.name; });

}  // namespace
}  // namespace qh
