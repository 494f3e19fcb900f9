// The pick list over small keyed tables: its windows and captions, the two
// columns and the paging keys, incremental and exact search, the input
// line, deletion after the question, and the failures it reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "controls/DictionaryTestSupport.h"
#include "controls/PickList.h"
#include "screen/MessageBox.h"
#include "store/TableCatalog.h"

namespace qh {
namespace {

using test::CreateDictionary;
using test::CreateKeyedTable;
using test::Dictionary;
using test::FieldValue;
using test::HasRun;
using test::ShowsError;
using test::TableSpec;

constexpr char kTable[] = "CODES";
// Key, name, amount, date, count: every kind of value the list shows.
constexpr char kColumns[] = "\x01\x02\x03\x04\x05";
constexpr char kKeyOnly[] = "\x01";

// Where the standard pick list (10 rows, key of 3 cells) puts things: the
// list window at (136, 101), the detail window at (136, 329), window text
// 8 pixels inside.
constexpr int kLeftX = 136 + 8 + 8;
constexpr int kRightX = kLeftX + 3 * 8 + 10;
constexpr int kEntryY = 101 + 8 + 36;
constexpr int kDetailValueX = 136 + 8 + 88;
constexpr int kDetailY = 329 + 8;
constexpr int kSearchX = 136 + 8 + 3 * 8 + 16, kSearchY = 101 + 8 + 18;

int EntryY(int row) {
  return kEntryY + 18 * row;
}

// One run of the screen-text readout.
struct TextRun {
  int fg = 0, bg = -1;  // bg -1: transparent
  std::string text;     // trailing blanks dropped
};

// The run that starts at (x, y) on a readout (GB2312), if any.
std::optional<TextRun> RunAt(const std::string& screen, int x, int y) {
  std::istringstream lines(screen);
  std::string line;
  while (std::getline(lines, line)) {
    int rx = 0, ry = 0, fg = 0, used = 0;
    char bg[8] = {};
    if (std::sscanf(line.c_str(), "%d %d %d %7s %n", &rx, &ry, &fg, bg, &used) < 4) continue;
    if (rx != x || ry != y) continue;
    TextRun run{fg, bg[0] == '-' ? -1 : std::atoi(bg), line.substr(static_cast<size_t>(used))};
    run.text.erase(run.text.find_last_not_of(' ') + 1);
    return run;
  }
  return std::nullopt;
}

std::string TextAt(const std::string& screen, int x, int y) {
  auto run = RunAt(screen, x, y);
  return run ? run->text : std::string();
}

std::string Key(int i) {
  char key[16];
  std::snprintf(key, sizeof key, "K%02d", i);
  return key;
}

std::vector<FieldValue> Record(const std::string& key, int i) {
  return {key, "名称" + std::to_string(i), std::to_string(i) + ".5",
          "05/" + std::to_string(i % 28 + 1) + "/1996", static_cast<int16_t>(i)};
}

class PickListTest : public test::StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    std::strcpy(TableCatalog[34], "ENGCH");
    CreateDictionary(
        "ENGCH", {Dictionary("Amount", "", 0, "", "金额"), Dictionary("Code", "", 0, "", "代码"),
                  Dictionary("Count", "", 0, "", "数量"), Dictionary("Name", "", 0, "", "名称"),
                  Dictionary("Note", "", 0, "", "备注"), Dictionary("Signed", "", 0, "", "日期")});
    Beep();
    tuneLength_ = machine_.tones->tones.size();
    machine_.tones->tones.clear();
  }

  // A table keyed on Code with the given keys (record i + 1 for key i).
  void MakeTable(const std::vector<std::string>& keys, const char* keyType = "A3") {
    TableSpec spec{
        {"Code", "Name", "Amount", "Signed", "Count"}, {keyType, "A20", "N", "D", "S"}, {}};
    for (size_t i = 0; i < keys.size(); ++i) spec.records.push_back(Record(keys[i], int(i + 1)));
    CreateKeyedTable(kTable, spec);
  }
  void MakeNumbered(int count) {
    std::vector<std::string> keys;
    for (int i = 1; i <= count; ++i) keys.push_back(Key(i));
    MakeTable(keys);
  }

  std::unique_ptr<PickList> Open(const char* columns = kColumns, const char* caption = "编号") {
    auto pick = PickListCreate(10, kTable, columns, caption);
    EXPECT_NE(pick, nullptr);
    return pick;
  }

  // Runs the list with the keys queued; the last key must end the run.
  uint8_t RunWith(PickList& pick, const std::vector<KeyCode>& keys) {
    Keys(keys);
    return pick.Run();
  }

  size_t Beeps() const { return machine_.tones->tones.size() / tuneLength_; }
  static std::string Screen() { return Utf8ToGb2312(ScreenTextReadout()); }

  // The keys of the table in order, read afresh.
  static std::vector<std::string> TableKeys() {
    std::vector<std::string> keys;
    TableHandle table = 0;
    RecordHandle buffer = 0;
    EXPECT_EQ(TableOpen(kTable, &table), 0);
    EXPECT_EQ(RecordBufferOpen(table, &buffer), 0);
    for (ErrorCode e = RecordFirst(table); e == 0; e = RecordNext(table)) {
      char key[16] = {};
      RecordGet(table, buffer);
      FieldGetText(buffer, 1, sizeof key, key);
      keys.push_back(key);
    }
    RecordBufferClose(buffer);
    TableClose(table);
    return keys;
  }

  size_t tuneLength_ = 1;
};

TEST_F(PickListTest, WindowWidthsFollowTheKeyFieldAndTheWidestField) {
  struct Case {
    const char* keyType;
    const char* columns;
    uint16_t listWidth, detailWidth, detailHeight;
  };
  const Case cases[] = {
      // A short key takes 8 cells; the widest field (A20) sets the detail window.
      {"A3", kColumns, 8 * 8 + 48, (20 + 10) * 8 + 32, 5 * 18},
      // A key wider than 3 takes twice its width, however wide the other fields.
      {"A8", kColumns, 16 * 8 + 48, (20 + 10) * 8 + 32, 5 * 18},
      {"A8", kKeyOnly, 16 * 8 + 48, (16 + 2) * 8 + 32, 18},
      {"A3", kKeyOnly, 8 * 8 + 48, (8 + 2) * 8 + 32, 18},
      // A short-number key shows 6 cells.
      {"S", kKeyOnly, 12 * 8 + 48, (12 + 2) * 8 + 32, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keyType) + (c.columns == kKeyOnly ? " key only" : " five fields"));
    TableDelete(kTable);
    TableSpec spec{
        {"Code", "Name", "Amount", "Signed", "Count"}, {c.keyType, "A20", "N", "D", "S"}, {}};
    CreateKeyedTable(kTable, spec);
    auto pick = Open(c.columns);
    ASSERT_FALSE(pick->Failed());
    const ScreenWindow* list = pick->ListWindow();
    const ScreenWindow* detail = pick->DetailWindow();
    EXPECT_EQ(list->x, 136);
    EXPECT_EQ(list->y, 101);
    EXPECT_EQ(list->width, c.listWidth);
    EXPECT_EQ(list->height, 10 * 18 + 52);
    EXPECT_EQ(list->style, 0x83);
    EXPECT_EQ(list->colour, 7);
    EXPECT_EQ(detail->x, 136);
    EXPECT_EQ(detail->y, 10 * 18 + 149);
    EXPECT_EQ(detail->width, c.detailWidth);
    EXPECT_EQ(detail->height, c.detailHeight);
  }
}

TEST_F(PickListTest, RowsAreKeptToWhatTheScreenCanShow) {
  MakeNumbered(30);
  struct Case {
    uint16_t asked, rows;
  };
  // 32768 rows would make a cache of no entries at all.
  for (const Case& c : {Case{0, 1}, Case{23, 22}, Case{32768, 22}}) {
    SCOPED_TRACE(c.asked);
    auto pick = PickListCreate(c.asked, kTable, kColumns, "编号");
    ASSERT_FALSE(pick->Failed());
    EXPECT_EQ(pick->ListWindow()->height, c.rows * 18 + 52);
    ASSERT_EQ(RunWith(*pick, {Key::Tab, Key::End, Key::Enter}), 1);
    EXPECT_EQ(pick->CursorIndex(), std::min(2 * c.rows, 30) - 1);
    EXPECT_STREQ(pick->Text(), "K30");
  }
}

TEST_F(PickListTest, DetailWindowTooWideForTheScreenStaysOnIt) {
  const char* names[] = {"Code", "Note"};
  const char* types[] = {"A3", "A80"};
  ASSERT_EQ(TableCreate(kTable, 2, names, types, 1), 0);
  auto pick = Open("\x01\x02");
  ASSERT_FALSE(pick->Failed());
  const ScreenWindow* detail = pick->DetailWindow();
  // 90 cells would be 752 pixels: the window is cut to the screen less its shadow.
  EXPECT_EQ(detail->x + detail->width + 8, 640);
  EXPECT_EQ(detail->x, 0);
}

TEST_F(PickListTest, CaptionsComeFromTheKeyCaptionOrTheDictionary) {
  MakeNumbered(3);
  struct Case {
    const char* keyCaption;
    const char* shown;
  };
  for (const Case& c : {Case{"编号", "编号"}, Case{"A", "代码"}}) {
    SCOPED_TRACE(c.keyCaption);
    auto pick = Open(kColumns, c.keyCaption);
    const std::string screen = Screen();
    EXPECT_TRUE(HasRun(screen, 136 + 8 + 8, 101 + 8, 12, c.shown)) << screen;
    const char* detail[] = {"名称", "金额", "日期", "数量"};
    for (int i = 0; i < 4; ++i) {
      EXPECT_TRUE(HasRun(screen, 136 + 8 + 4, kDetailY + 18 * i, 12, detail[i])) << i;
      EXPECT_TRUE(HasRun(screen, 136 + 8 + 68, kDetailY + 18 * i, 12, ":")) << i;
    }
  }
}

TEST_F(PickListTest, FirstScreenShowsTwoColumnsAndTheInputLine) {
  MakeNumbered(25);
  auto pick = Open();
  ASSERT_FALSE(pick->Failed());
  EXPECT_FALSE(pick->ListMode());
  EXPECT_EQ(pick->RecordCount(), 25);
  const std::string screen = Screen();
  for (int row = 0; row < 10; ++row) {
    auto left = RunAt(screen, kLeftX, EntryY(row));
    auto right = RunAt(screen, kRightX, EntryY(row));
    ASSERT_TRUE(left && right) << row;
    EXPECT_EQ(left->text, Key(row + 1));
    EXPECT_EQ(right->text, Key(row + 11));
    EXPECT_EQ(left->fg, 8);
    EXPECT_EQ(left->bg, 3);
  }
  // Nothing is highlighted while the input line has the keys.
  EXPECT_EQ(TextAt(screen, kDetailValueX, kDetailY), "");
  // The input line's cursor at (list x + 16, list y + 36) rounded to the cell grid.
  EXPECT_NE(screen.find("cursor 152 142 8"), std::string::npos) << screen;
}

TEST_F(PickListTest, HighlightShowsTheRecordInTheDetailWindow) {
  MakeNumbered(25);
  TableHandle table = 0;
  RecordHandle buffer = 0;
  ASSERT_EQ(TableOpen(kTable, &table), 0);
  ASSERT_EQ(RecordBufferOpen(table, &buffer), 0);
  ASSERT_EQ(RecordGoto(table, 2), 0);
  ASSERT_EQ(RecordGet(table, buffer), 0);
  for (uint16_t field : {3, 4, 5}) ASSERT_EQ(FieldPutText(buffer, field, ""), 0);  // blanks
  ASSERT_EQ(RecordUpdate(table, buffer), 0);
  RecordBufferClose(buffer);
  TableClose(table);

  auto pick = Open();
  ASSERT_EQ(RunWith(*pick, {Key::Tab, Key::End, Key::Enter}), 1);
  std::string screen = Screen();
  auto entry = RunAt(screen, kRightX, EntryY(9));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->text, "K25");
  EXPECT_EQ(entry->fg, 15);
  EXPECT_EQ(entry->bg, 2);
  const char* values[] = {"名称25", "25.5", "1996.5.26", "25"};
  for (int i = 0; i < 4; ++i) {
    auto value = RunAt(screen, kDetailValueX, kDetailY + 18 * i);
    ASSERT_TRUE(value) << i;
    EXPECT_EQ(value->text, values[i]);
    EXPECT_EQ(value->fg, 14);
    EXPECT_EQ(value->bg, 2);
  }

  ASSERT_EQ(RunWith(*pick, {Key::Home, Key::Down, Key::Enter}), 1);
  screen = Screen();
  EXPECT_EQ(TextAt(screen, kDetailValueX, kDetailY), "名称2");
  for (int row : {1, 2, 3})
    EXPECT_EQ(TextAt(screen, kDetailValueX, kDetailY + 18 * row), "") << "a blank shows nothing";
  EXPECT_EQ(RunAt(screen, kRightX, EntryY(9))->fg, 8) << "the old highlight is undone";
}

// Position (cache top, cursor) after list keys on a table of 25 records,
// and how many of the keys were refused with the alert tune.
struct MoveCase {
  const char* name;
  std::vector<KeyCode> keys;
  int32_t top, cursor;
  size_t beeps;
};

class PickListMoveTest : public PickListTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(PickListMoveTest, ListKeysMoveTheHighlight) {
  const MoveCase& c = GetParam();
  MakeNumbered(25);
  auto pick = Open();
  std::vector<KeyCode> keys{Key::Tab};
  keys.insert(keys.end(), c.keys.begin(), c.keys.end());
  keys.push_back(Key::Enter);
  ASSERT_EQ(RunWith(*pick, keys), 1);
  EXPECT_EQ(pick->CacheTop(), c.top);
  EXPECT_EQ(pick->CursorIndex(), c.cursor);
  EXPECT_EQ(Beeps(), c.beeps);
  EXPECT_EQ(pick->Record(), c.top + c.cursor);
  EXPECT_EQ(pick->Text(), Key(c.top + c.cursor + 1));
}

// The keys followed by `times` presses of one more key.
std::vector<KeyCode> Then(std::vector<KeyCode> keys, KeyCode key, size_t times) {
  keys.insert(keys.end(), times, key);
  return keys;
}

INSTANTIATE_TEST_SUITE_P(
    TwentyFiveRecords, PickListMoveTest,
    ::testing::Values(
        MoveCase{"UpAtTheStart", {Key::Up}, 0, 0, 1},
        MoveCase{"HomeAtTheStart", {Key::Home}, 0, 0, 1},
        MoveCase{"LeftAtTheStart", {Key::Left}, 0, 0, 1},
        MoveCase{"PgUpAtTheStart", {Key::PgUp}, 0, 0, 1},
        MoveCase{"Down", {Key::Down, Key::Down}, 0, 2, 0},
        MoveCase{"DownPastTheCache", std::vector<KeyCode>(20, Key::Down), 1, 19, 0},
        MoveCase{"UpAtTheCacheTopScrolls", Then({Key::End}, Key::Up, 20), 4, 0, 0},
        MoveCase{"PgDnShowsTheLastFive", {Key::PgDn}, 20, 0, 0},
        MoveCase{"SecondPgDnGoesToTheLast", {Key::PgDn, Key::PgDn}, 20, 4, 0},
        MoveCase{"PgDnAtTheEnd", {Key::PgDn, Key::PgDn, Key::PgDn}, 20, 4, 1},
        MoveCase{"PgDnStopsAtTheLastRecord", {Key::Right, Key::Down, Key::PgDn}, 20, 4, 0},
        MoveCase{"EndHighlightsTheLast", {Key::End}, 5, 19, 0},
        MoveCase{"DownAtTheEnd", {Key::End, Key::Down}, 5, 19, 1},
        MoveCase{"EndTwice", {Key::End, Key::End}, 5, 19, 1},
        MoveCase{"EndWithTheLastCached", {Key::PgDn, Key::End}, 20, 4, 0},
        MoveCase{"HomeFromTheEnd", {Key::End, Key::Home}, 0, 0, 0},
        MoveCase{"PgUpKeepsTheColumnPlace", {Key::End, Key::PgUp}, 0, 19, 0},
        MoveCase{"PgUpOnTheFirstPage", {Key::Down, Key::PgUp}, 0, 0, 0},
        MoveCase{"LeftInTheSecondColumn", {Key::End, Key::Left}, 5, 9, 0},
        MoveCase{"LeftScrollsBackAColumn", {Key::End, Key::Left, Key::Left}, 0, 9, 0},
        MoveCase{"RightToTheSecondColumn", {Key::Right}, 0, 10, 0},
        MoveCase{"RightFromTheSecondColumnScrolls", {Key::Right, Key::Right}, 10, 10, 0},
        MoveCase{
            "RightWhenTheLastIsInTheSecondColumn", {Key::Right, Key::Right, Key::Right}, 10, 10, 1},
        // From record 20 a column on would be 30: it stops on 25.
        MoveCase{"RightStopsAtTheLastRecord", Then(Then({}, Key::Down, 9), Key::Right, 2), 10, 14,
                 0},
        MoveCase{"RightBeyondTheLast", {Key::PgDn, Key::Right}, 20, 0, 1}),
    [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

TEST_F(PickListTest, PgDnShowsTheLastRecordsWithTheRightColumnBlank) {
  MakeNumbered(25);
  auto pick = Open();
  ASSERT_EQ(RunWith(*pick, {Key::Tab, Key::PgDn, Key::Enter}), 1);
  const std::string screen = Screen();
  for (int row = 0; row < 10; ++row) {
    EXPECT_EQ(TextAt(screen, kLeftX, EntryY(row)), row < 5 ? Key(row + 21) : "") << row;
    EXPECT_EQ(TextAt(screen, kRightX, EntryY(row)), "") << row;
  }
  EXPECT_EQ(RunAt(screen, kLeftX, EntryY(0))->bg, 2);
}

TEST_F(PickListTest, TypingInTheListFindsTheFirstKeyWithThePrefix) {
  MakeTable({"101", "102", "115"});
  auto pick = Open();
  Keys({Key::Tab, '1', '1'});
  Keys({'9', Key::Enter});
  ASSERT_EQ(pick->Run(), 1);
  EXPECT_EQ(pick->CursorIndex(), 2);
  EXPECT_STREQ(pick->Text(), "115");
  EXPECT_EQ(pick->Record(), 2);
  EXPECT_EQ(Beeps(), 0u) << "a key that matches nothing is dropped silently";
  // At the wait for 9 the prefix 11 was shown; after it still 11.
  auto before = RunAt(Screens()[3], kSearchX, kSearchY);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->text, "11");
  EXPECT_EQ(before->fg, 12);
  EXPECT_EQ(before->bg, 2);
  EXPECT_EQ(TextAt(Screen(), kSearchX, kSearchY), "11");
}

TEST_F(PickListTest, SearchBeyondTheCacheShowsTheFoundRecordFirst) {
  MakeNumbered(30);
  auto pick = Open();
  ASSERT_EQ(RunWith(*pick, {Key::Tab, 'K', '3', Key::Enter}), 1);
  EXPECT_EQ(pick->CacheTop(), 29);
  EXPECT_EQ(pick->CursorIndex(), 0);
  EXPECT_STREQ(pick->Text(), "K30");
  // A move forgets the prefix: 0 then starts again from nothing and finds nothing.
  ASSERT_EQ(RunWith(*pick, {Key::Home, '0', 'K', '0', '5', Key::Enter}), 1);
  EXPECT_STREQ(pick->Text(), "K05");
}

TEST_F(PickListTest, ChineseKeysAreSearchedByCharacter) {
  // In key order (GB2312 bytes) 甲二 comes before 甲一.
  MakeTable({"甲二", "甲一", "乙一"}, "A4");
  auto pick = Open();
  Keys({Key::Tab});
  machine_.queue->Type("甲一乙");
  ASSERT_EQ(RunWith(*pick, {Key::Enter}), 1);
  EXPECT_STREQ(pick->Text(), "甲一") << "the prefix is full at the key width";
  EXPECT_EQ(pick->CursorIndex(), 1);
}

TEST_F(PickListTest, TabBackToTheInputLineClearsTheSearchText) {
  MakeTable({"101", "102", "115"});
  auto pick = Open();
  ASSERT_EQ(RunWith(*pick, {Key::Tab, '1', '1', Key::Tab, Key::Tab, '1', Key::Enter}), 1);
  // With 11 kept, 111 would have matched nothing and 115 stayed.
  EXPECT_STREQ(pick->Text(), "101");
  // At the second Tab's wait the input line has the keys and the prefix is gone.
  EXPECT_EQ(TextAt(Screens()[4], kSearchX, kSearchY), "");
  EXPECT_EQ(TextAt(Screens()[4], kLeftX, EntryY(2)), "115");
  EXPECT_EQ(RunAt(Screens()[4], kLeftX, EntryY(2))->bg, 3) << "no highlight in input mode";
}

TEST_F(PickListTest, EnterOnTheEmptyInputLineSwitchesToTheList) {
  MakeTable({"101", "102", "115"});
  auto pick = Open();
  ASSERT_EQ(RunWith(*pick, {Key::Enter, Key::Down, Key::Enter}), 1);
  EXPECT_TRUE(pick->ListMode());
  EXPECT_EQ(pick->Record(), 1);
  EXPECT_STREQ(pick->Text(), "102");
}

TEST_F(PickListTest, EnterOnATypedKeyEndsTheRunWithItsRecordNumber) {
  MakeTable({"101", "102", "115"});
  struct Case {
    const char* typed;
    int32_t record;
  };
  for (const Case& c : {Case{"115", 3}, Case{"101", 1}, Case{"116", -1}, Case{"11", -1}}) {
    SCOPED_TRACE(c.typed);
    auto pick = Open();
    machine_.queue->Type(c.typed);
    ASSERT_EQ(RunWith(*pick, {Key::Enter}), 1);
    EXPECT_FALSE(pick->ListMode());
    EXPECT_STREQ(pick->Text(), c.typed);
    EXPECT_EQ(pick->Record(), c.record);
  }
}

TEST_F(PickListTest, ShortNumberKeysAreFoundByTheirNumber) {
  TableSpec spec{{"Code", "Name"}, {"S", "A20"}, {}};
  for (int16_t code : {7, 12, 40}) spec.records.push_back({code, std::string("x")});
  CreateKeyedTable(kTable, spec);
  auto pick = Open("\x01\x02");
  machine_.queue->Type("12");
  ASSERT_EQ(RunWith(*pick, {Key::Enter}), 1);
  EXPECT_EQ(pick->Record(), 2);
  // In the list a letter is no number: it matches nothing and is dropped.
  ASSERT_EQ(
      RunWith(*pick, {Key::Backspace, Key::Backspace, Key::Tab, Key::End, 'a', '7', Key::Enter}),
      1);
  EXPECT_FALSE(pick->Failed());
  EXPECT_STREQ(pick->Text(), "7");
}

TEST_F(PickListTest, EscLeavesWithNothingChosenAndBlanksThePrompt) {
  MakeNumbered(3);
  auto pick = Open();
  ASSERT_EQ(RunWith(*pick, {Key::Tab, Key::Esc}), 0);
  const auto prompt = RunAt(Screens()[0], 8, 146);
  ASSERT_TRUE(prompt);
  EXPECT_EQ(prompt->text, "请输入(上)或选择");
  EXPECT_EQ(prompt->fg, 9);
  EXPECT_EQ(prompt->bg, 7);
  EXPECT_EQ(TextAt(Screen(), 8, 146), "");
}

// The owner's next step may show nothing of its own (a typed number that
// is not found, a deletion answered n): the pick list's prompt must not
// stay behind in the prompt panel whichever way a choice was made.
TEST_F(PickListTest, AChoiceBlanksThePromptInTheListAndInTheInputLine) {
  MakeTable({"101", "102", "115"});
  const std::vector<std::vector<KeyCode>> ways = {
      {Key::Tab, Key::Enter}, {'1', '1', '5', Key::Enter}, {'9', Key::Enter}};
  for (const auto& keys : ways) {
    SCOPED_TRACE(keys.size());
    auto pick = Open();
    ASSERT_EQ(RunWith(*pick, keys), 1);
    EXPECT_EQ(TextAt(Screen(), 8, 146), "");
  }
}

TEST_F(PickListTest, DeleteAsksAndRemovesOnlyAfterYes) {
  MakeNumbered(25);
  {
    auto pick = Open();
    ASSERT_EQ(RunWith(*pick, {Key::Tab, Key::Down, Key::Del, 'x', 'n', Key::Enter}), 1);
    // The question at the wait for x, in the red box at (150, 200).
    EXPECT_TRUE(HasRun(Screens()[3], 150 + 8 + 30, 200 + 8 + 40, 15, "是否决定删除[y/n] ?"))
        << Screens()[3];
    EXPECT_EQ(pick->RecordCount(), 25);
    EXPECT_STREQ(pick->Text(), "K02");
  }
  EXPECT_EQ(TableKeys().size(), 25u);
  {
    auto pick = Open();
    ASSERT_EQ(RunWith(*pick, {Key::Tab, Key::Down, Key::Del, 'Y', Key::Enter}), 1);
    EXPECT_EQ(pick->RecordCount(), 24);
    EXPECT_STREQ(pick->Text(), "K03");
    const std::string screen = Screen();
    EXPECT_EQ(TextAt(screen, kLeftX, EntryY(1)), "K03");
    EXPECT_EQ(TextAt(screen, kRightX, EntryY(9)), "K21");
    EXPECT_EQ(TextAt(screen, 188, 248), "") << "the question box is gone";
  }
  const std::vector<std::string> keys = TableKeys();
  ASSERT_EQ(keys.size(), 24u);
  EXPECT_EQ(keys[0], "K01");
  EXPECT_EQ(keys[1], "K03");
}

TEST_F(PickListTest, DeletingTheLastRecordMovesTheHighlightBack) {
  struct Case {
    int records;
    int32_t top, cursor;
  };
  // With the last record at the bottom the list scrolls back one; with
  // the whole table on the screen the highlight goes up one.
  for (const Case& c : {Case{25, 4, 19}, Case{3, 0, 1}, Case{1, 0, 0}}) {
    SCOPED_TRACE(c.records);
    TableDelete(kTable);
    MakeNumbered(c.records);
    auto pick = Open();
    ASSERT_EQ(RunWith(*pick, {Key::Tab, Key::End, Key::Del, 'y', Key::Enter}), 1);
    EXPECT_EQ(pick->RecordCount(), c.records - 1);
    EXPECT_EQ(pick->CacheTop(), c.top);
    EXPECT_EQ(pick->CursorIndex(), c.cursor);
    EXPECT_EQ(pick->Record(), c.records > 1 ? c.top + c.cursor : -1);
    pick.reset();
    EXPECT_EQ(TableKeys().size(), size_t(c.records - 1));
  }
}

TEST_F(PickListTest, DeleteOfATypedKey) {
  MakeTable({"101", "102", "115"});
  {
    auto pick = Open();
    machine_.queue->Type("102");
    ASSERT_EQ(RunWith(*pick, {Key::Enter}), 1);
    Keys({Key::Esc});
    EXPECT_EQ(pick->Delete(), 0) << "Esc keeps the record";
    Keys({'y'});
    EXPECT_EQ(pick->Delete(), 1);
    Keys({'y'});
    EXPECT_EQ(pick->Delete(), 0) << "no second record of that key, and no error box";
    EXPECT_FALSE(pick->Failed());
  }
  EXPECT_EQ(TableKeys(), (std::vector<std::string>{"101", "115"}));
}

TEST_F(PickListTest, EmptyTable) {
  MakeTable({});
  auto pick = Open();
  ASSERT_EQ(RunWith(*pick, {Key::Tab, Key::Down, Key::End, '1', Key::Del}), 1);
  EXPECT_EQ(Beeps(), 2u);
  EXPECT_EQ(pick->Record(), -1);
  EXPECT_STREQ(pick->Text(), "");
}

TEST_F(PickListTest, MissingTableShowsTheErrorAndRunsNot) {
  Keys({Key::Enter});  // for the error box
  auto pick = PickListCreate(10, "NOSUCH", kColumns, "编号");
  ASSERT_NE(pick, nullptr);
  EXPECT_TRUE(pick->Failed());
  ASSERT_EQ(Screens().size(), 1u);
  EXPECT_TRUE(ShowsError(Screens()[0], 120)) << Screens()[0];
  EXPECT_EQ(pick->ListWindow(), nullptr) << "nothing is shown";
  EXPECT_EQ(pick->Run(), 0);
  EXPECT_EQ(pick->Record(), -1);
  EXPECT_EQ(pick->Delete(), 0);
  EXPECT_EQ(Screens().size(), 1u) << "no key is awaited after the error";
}

TEST_F(PickListTest, FieldMissingFromTheDictionaryFails) {
  const char* names[] = {"Code", "Unknown"};
  const char* types[] = {"A3", "A8"};
  ASSERT_EQ(TableCreate(kTable, 2, names, types, 1), 0);
  Keys({Key::Enter});
  auto pick = Open("\x01\x02");
  EXPECT_TRUE(pick->Failed());
  EXPECT_TRUE(ShowsError(Screens()[0], 89));
  EXPECT_EQ(pick->Run(), 0);
}

}  // namespace
}  // namespace qh
