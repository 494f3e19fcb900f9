// The customer pick list over the demo installation, as the contract header
// opens it: CLIENT's code with name, contact, city and post code, found by
// typing, paged to the end, and a customer deleted after the question.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "DemoTestSupport.h"
#include "controls/PickList.h"
#include "platform/Charset.h"
#include "screen/ScreenText.h"
#include "store/TableCatalog.h"
#include "support/TestMachine.h"

namespace qh::test {
namespace {

constexpr int kClientSlot = 1;
constexpr char kClientColumns[] = "\x01\x02\x05\x09\x0d";
// Table fields 2, 5, 9 and 13 in the detail rows.
constexpr uint16_t kDetailFields[] = {2, 5, 9, 13};

// The list window at (136, 101) with a key of 8 cells: entries 8 pixels in
// from the window text, the second column 8 * 8 + 10 further; the detail
// window at (136, 329), its values 88 pixels in.
constexpr int kLeftX = 152, kRightX = kLeftX + 74, kEntryY = 145;
constexpr int kValueX = 136 + 8 + 88, kDetailY = 337;

// Whether the readout (UTF-8) has a run at (x, y) in fg on bg (-1:
// transparent) whose text begins with `text` (GB2312).
bool ShowsAt(const std::string& screen, int x, int y, int fg, int bg, const std::string& text) {
  std::ostringstream head;
  head << x << ' ' << y << ' ' << fg << ' ';
  if (bg < 0) {
    head << '-';
  } else {
    head << bg;
  }
  head << ' ' << Gb2312ToUtf8(text);
  std::istringstream lines(screen);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(head.str(), 0) == 0) return true;
  }
  return false;
}

class PickListDemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    ASSERT_EQ(WriteDemoInstallation(directory_.path(), kDemoToday), 0);
    std::filesystem::current_path(directory_.path());
    ResetScreen();
    ResetTableCatalog();
    ASSERT_EQ(EngineInit(), 0);
    RegisterDemoPasswords(directory_.path());
    configFailed = 0;
    LoadConfiguration();
    ASSERT_EQ(configFailed, 0);
    clients_ = Clients();
    ASSERT_GT(clients_.size(), 20u) << "the paging cases need more than one screen";
  }
  void TearDown() override {
    EngineExit();
    ResetTableCatalog();
    std::filesystem::current_path(previous_);
  }

  static std::vector<std::vector<std::string>> Clients() {
    return OpenTable(TableCatalog[kClientSlot]).Rows();
  }
  std::unique_ptr<PickList> Open() {
    return PickListCreate(10, TableCatalog[kClientSlot], kClientColumns, "客户编号");
  }
  uint8_t RunWith(PickList& pick, const std::vector<KeyCode>& keys) {
    for (KeyCode key : keys) machine_.queue->Push(key);
    return pick.Run();
  }
  // The position of a customer code in CLIENT.
  int32_t IndexOf(const std::string& code) const {
    for (size_t i = 0; i < clients_.size(); ++i) {
      if (clients_[i][0] == code) return static_cast<int32_t>(i);
    }
    return -1;
  }
  // Whether the detail window shows the record at `index`, highlighted.
  void ExpectDetailOf(const std::string& screen, size_t index) const {
    for (size_t row = 0; row < 4; ++row) {
      const std::string& value = clients_[index][kDetailFields[row] - 1];
      EXPECT_TRUE(ShowsAt(screen, kValueX, kDetailY + 18 * static_cast<int>(row), 14, 2, value))
          << "row " << row << "\n"
          << screen;
    }
  }

  TestMachine machine_;
  TempDirectory directory_;
  std::filesystem::path previous_;
  std::vector<std::vector<std::string>> clients_;
};

TEST_F(PickListDemoTest, CustomerFoundByTyping) {
  const std::string wanted = "KH012";
  const int32_t index = IndexOf(wanted);
  ASSERT_GE(index, 0);
  auto pick = Open();
  ASSERT_NE(pick, nullptr);
  ASSERT_FALSE(pick->Failed());
  EXPECT_EQ(pick->ListWindow()->width, 16 * 8 + 48);
  EXPECT_EQ(pick->DetailWindow()->width, (32 + 10) * 8 + 32);

  machine_.queue->Push(Key::Tab);
  machine_.queue->Type(wanted);
  ASSERT_EQ(RunWith(*pick, {Key::Enter}), 1);
  EXPECT_STREQ(pick->Text(), wanted.c_str());
  EXPECT_EQ(pick->Record(), index);

  const std::string screen = ScreenTextReadout();
  EXPECT_TRUE(ShowsAt(screen, 152, 109, 12, -1, "客户编号")) << screen;
  // The other captions from the dictionary, each with its colon.
  const char* captions[] = {"客户名称", "联系人", "所在城市", "邮政编码"};
  for (int row = 0; row < 4; ++row) {
    EXPECT_TRUE(ShowsAt(screen, 148, kDetailY + 18 * row, 12, -1, captions[row])) << row;
    EXPECT_TRUE(ShowsAt(screen, 212, kDetailY + 18 * row, 12, -1, ":")) << row;
  }
  // The typed prefix beside the input line, and the customer highlighted.
  EXPECT_TRUE(ShowsAt(screen, 136 + 8 + 8 * 8 + 16, 127, 12, 2, wanted)) << screen;
  const int32_t cursor = index - pick->CacheTop();
  const int x = cursor < 10 ? kLeftX : kRightX;
  EXPECT_TRUE(ShowsAt(screen, x, kEntryY + 18 * (cursor % 10), 15, 2, wanted)) << screen;
  ExpectDetailOf(screen, static_cast<size_t>(index));
}

TEST_F(PickListDemoTest, PagedToTheEnd) {
  const auto n = static_cast<int32_t>(clients_.size());
  auto pick = Open();
  ASSERT_NE(pick, nullptr);
  ASSERT_EQ(RunWith(*pick, {Key::Tab, Key::PgDn, Key::Enter}), 1);
  EXPECT_EQ(pick->CacheTop(), 20);
  EXPECT_EQ(pick->CursorIndex(), 0);
  std::string screen = ScreenTextReadout();
  for (int32_t i = 0; i < 20; ++i) {
    const int x = i < 10 ? kLeftX : kRightX, y = kEntryY + 18 * (i % 10);
    if (20 + i < n) {
      EXPECT_TRUE(ShowsAt(screen, x, y, i == 0 ? 15 : 8, i == 0 ? 2 : 3, clients_[20 + i][0]))
          << i << "\n"
          << screen;
    } else {
      EXPECT_TRUE(ShowsAt(screen, x, y, 8, 3, "        ")) << i;
    }
  }
  ExpectDetailOf(screen, 20);

  ASSERT_EQ(RunWith(*pick, {Key::End, Key::Enter}), 1);
  EXPECT_EQ(pick->Record(), n - 1);
  EXPECT_EQ(pick->Text(), clients_.back()[0]);
  screen = ScreenTextReadout();
  const int32_t cursor = pick->CursorIndex();
  EXPECT_TRUE(ShowsAt(screen, cursor < 10 ? kLeftX : kRightX, kEntryY + 18 * (cursor % 10), 15, 2,
                      clients_.back()[0]))
      << screen;
  ExpectDetailOf(screen, clients_.size() - 1);
  EXPECT_EQ(machine_.tones->tones.size(), 0u);
  // One more End, and Down, are refused.
  ASSERT_EQ(RunWith(*pick, {Key::End, Key::Down, Key::Enter}), 1);
  EXPECT_FALSE(machine_.tones->tones.empty());
  EXPECT_EQ(pick->Record(), n - 1);
}

TEST_F(PickListDemoTest, CustomerDeletedAfterYesKeptAfterNo) {
  const std::vector<std::vector<std::string>> before = clients_;
  {
    auto pick = Open();
    ASSERT_NE(pick, nullptr);
    ASSERT_EQ(RunWith(*pick, {Key::Tab, Key::Down, Key::Del, 'n', Key::Enter}), 1);
    EXPECT_EQ(pick->Text(), before[1][0]);
  }
  EXPECT_EQ(Clients(), before);
  {
    auto pick = Open();
    ASSERT_NE(pick, nullptr);
    ASSERT_EQ(RunWith(*pick, {Key::Tab, Key::Down, Key::Del, 'y', Key::Enter}), 1);
    EXPECT_EQ(pick->RecordCount(), static_cast<int32_t>(before.size()) - 1);
    EXPECT_EQ(pick->Text(), before[2][0]);
    const std::string screen = ScreenTextReadout();
    EXPECT_TRUE(ShowsAt(screen, kLeftX, kEntryY + 18, 15, 2, before[2][0])) << screen;
    EXPECT_TRUE(ShowsAt(screen, kRightX, kEntryY + 18 * 9, 8, 3, before[20][0])) << screen;
    ExpectDetailOf(screen, 2);
  }
  std::vector<std::vector<std::string>> expected = before;
  expected.erase(expected.begin() + 1);
  EXPECT_EQ(Clients(), expected);
}

}  // namespace
}  // namespace qh::test
