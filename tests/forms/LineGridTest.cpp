// The line grid over small real tables: moving and paging over the lines,
// scrolling the columns both ways, adding, changing and deleting lines
// through the record form, registering completed quantities, and the keys
// each mode refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "forms/LineGrid.h"
#include "platform/Charset.h"
#include "platform/Machine.h"
#include "screen/KeyWait.h"
#include "screen/MessageBox.h"
#include "screen/ScreenText.h"
#include "startup/StartupTestSupport.h"
#include "store/TableCatalog.h"
#include "store/TableStore.h"

namespace qh {
namespace {

using test::HasRun;

// The catalogue slot that SetUp points at LINES and that OpenForm hands to FormOpen. Both must use
// the same number, or the form opens another table.
constexpr uint16_t kLineSlot = 38;
constexpr char kLineTable[] = "LINES";
// RecordingWaits stores the topic passed with each key wait. Tests pick out the grid's own waits
// by comparing it with kGridTopic.
constexpr uint16_t kGridTopic = 24, kFormTopic = 18;

// The contract screen's grid, and the form's window below it.
constexpr uint16_t kGridLeft = 144, kGridTop = 50, kGridRows = 5, kGridWidth = 488;
// With the values above, row texts start at y 76, headings at y 58 and the first column at x 152.
// Row n is 18 pixels further down for each step, so row 2 is at y 112.
constexpr int kRowY0 = kGridTop + 26, kHeadingY = kGridTop + 8, kColumnX0 = kGridLeft + 8;

// One table field with its dictionary caption.
struct Column {
  const char* name;
  const char* type;
  const char* caption;
};
using Records = std::vector<std::vector<std::string>>;

// What the grid looked like at one key wait.
struct Moment {
  // Stays 0 for a wait that came through ReadKey, which has no topic to pass.
  uint16_t topic = 0;
  std::string screen;  // the readout, GB2312
  // Copied from the grid at the wait. They stay 0 while the recorder has no grid.
  uint32_t topRecord = 0, gridCursor = 0, lineCount = 0;
  uint16_t firstColumn = 0, shownColumns = 0, usedWidth = 0;
  std::vector<uint16_t> columnX;
  // Indexed as rowPixels[row][x], with x counted from the left edge of the screen and not of the
  // grid.
  std::vector<std::vector<uint8_t>> rowPixels;  // the middle line of each grid row
  // Tones sounded since SetUp cleared the speaker, so the count is cumulative over the moments.
  // BeepsAt turns it into beeps.
  size_t tones = 0;
};

// Stands in for the key wait service and takes a snapshot before it reads the key. Moment i
// therefore shows the result of the keys before it, and the moment before a closing Esc shows the
// final state with the cursor bar still drawn.
class RecordingWaits : public KeyWaitService {
 public:
  // Null until OpenForm sets it. The object belongs to the fixture's grid_, so it must outlive the
  // waits that are recorded through this pointer.
  const LineGrid* grid = nullptr;
  // Read without a null check at each wait, so SetUp sets it before it installs the service.
  const test::RecordingSpeaker* speaker = nullptr;
  std::vector<Moment> moments;

  // Goes through the same recording as a wait with a topic. Topic 0 keeps these moments out of
  // GridMoments, while MomentsShowing still counts them.
  KeyCode ReadKey() override { return ReadKeyWithHelp(0); }
  KeyCode ReadKeyWithHelp(uint16_t topic) override {
    Moment m;
    m.topic = topic;
    // The readout is UTF-8. It is converted once here so that the tests can compare it with
    // captions and prompts in GB2312.
    m.screen = Utf8ToGb2312(ScreenTextReadout());
    m.tones = speaker->tones.size();
    if (grid != nullptr) {
      m.topRecord = grid->topRecord;
      m.gridCursor = grid->gridCursor;
      m.lineCount = grid->lineCount;
      m.firstColumn = grid->firstColumn;
      m.shownColumns = grid->shownColumns;
      m.usedWidth = grid->usedWidth;
      // Copies only the columns laid out at this moment, so columnX.size() equals shownColumns.
      m.columnX.assign(grid->columnX, grid->columnX + grid->shownColumns);
      for (int row = 0; row < kGridRows; ++row) {
        // Rows are 18 pixels apart and the sample lies 8 below the top of the text: y 84 for row
        // 0, 102 for row 1. Raw pixels are kept because the exclusive-or bar changes colours that
        // the text readout cannot report.
        const int y = kRowY0 + 18 * row + 8;
        std::vector<uint8_t> line;
        for (int x = 0; x < kScreenWidth; ++x) line.push_back(TheMachine().screen.At(x, y));
        m.rowPixels.push_back(std::move(line));
      }
    }
    moments.push_back(std::move(m));
    // The key is read only after the snapshot is stored. Reading first would let the moment miss
    // the state that the user saw while waiting.
    return ReadBiosKeyCode();
  }
};

// The text of the opaque run that starts at (x, y) in fg on bg; none when
// no run starts there.
std::optional<std::string> RawRunAt(const std::string& screen, int x, int y, int fg, int bg) {
  // Each run is a line "x y fg bg text". The blank at the end of the head keeps background 1 from
  // matching 14.
  const std::string head = std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(fg) +
                           " " + std::to_string(bg) + " ";
  size_t at = 0;
  while ((at = screen.find(head, at)) != std::string::npos) {
    // A match counts only at the start of a line. Without this, a search for x 52 would also find
    // the tail of "152 76 14 1 ".
    if (at == 0 || screen[at - 1] == '\n') {
      const size_t start = at + head.size();
      // On the last line find gives npos. The length is then larger than what is left, and substr
      // cuts it to the end of the text.
      return screen.substr(start, screen.find('\n', start) - start);
    }
    // Steps past the rejected match, since searching again from the same place would find it
    // forever.
    ++at;
  }
  return std::nullopt;
}

// The same, leading and trailing blanks removed.
std::optional<std::string> OpaqueRunAt(const std::string& screen, int x, int y, int fg, int bg) {
  std::optional<std::string> text = RawRunAt(screen, x, y, fg, bg);
  // No run and a blank run stay different results: nullopt means nothing readable starts there, an
  // empty string means the cells are drawn but blank. The cursor bar tests depend on the
  // difference.
  if (!text) return text;
  const size_t first = text->find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  return text->substr(first, text->find_last_not_of(' ') - first + 1);
}

// The prompt panel's lines joined, trailing blanks removed.
std::string PromptText(const std::string& screen) {
  // Reads at most 15 lines, 18 pixels apart from y 146, and stops at the first place where no run
  // starts. A prompt broken over several panel lines comes back as one string.
  std::string text;
  for (int line = 0; line < 15; ++line) {
    std::optional<std::string> piece = RawRunAt(screen, 8, 146 + 18 * line, 9, 7);
    if (!piece) break;
    text += *piece;
  }
  // If the panel is all blanks, find_last_not_of gives npos, and npos + 1 wraps to 0. The result
  // is then the empty string, as it is when no line was found.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The prompt expected in mode 0, which offers adding, deleting, changing and Tab. The registration
// test expects the shorter kBrowsePrompt in mode 2.
const char kEditPrompt[] =
    "请用↑、↓、←、→键上下左右移动，PageUp、PageDn键上下翻页，Ins 键增加，Del 键删除，"
    "空格键修改，Tab 键与上面切换，Esc 退出";
const char kBrowsePrompt[] = "请用↑、↓、←、→键上下左右移动，PageUp、PageDn键上下翻页，Esc 退出。";

// columnX is relative to the first column, as in LineGrid::columnX, and row counts the rows on the
// screen and not the lines of the table. Gives nullopt for the row under the cursor bar, because
// the bar changes the colours being looked for.
std::optional<std::string> CellText(const std::string& screen, int row, uint16_t columnX) {
  return OpaqueRunAt(screen, kColumnX0 + columnX, kRowY0 + 18 * row, 14, 1);
}

class LineGridTest : public test::StartupTest {
 protected:
  void SetUp() override {
    // The base fixture comes first, since the lines below already use its machine_.
    StartupTest::SetUp();
    waits_.speaker = machine_.tones;
    InstallKeyWaitService(&waits_);
    // MakeTables creates tables under these same names: ENGCH for the field dictionary and
    // CODETRAN for the code translations. A name changed in one place must be changed in the
    // other.
    std::strcpy(TableCatalog[34], "ENGCH");
    std::strcpy(TableCatalog[16], "CODETRAN");
    std::strcpy(TableCatalog[kLineSlot], kLineTable);
    // Sounds one beep to learn how many tones it is made of, then clears them. Tests can then
    // count beeps without knowing the tone sequence, and start from zero.
    Beep();
    tonesPerBeep_ = machine_.tones->tones.size();
    machine_.tones->tones.clear();
  }
  void TearDown() override {
    grid_.reset();  // closes the form's tables while the engine runs
    StartupTest::TearDown();
  }

  static void CreateTable(const char* path, const std::vector<const char*>& names,
                          const std::vector<const char*>& types, uint16_t keyFields,
                          const Records& records) {
    // The ASSERT macros need a void function and leave only this function when they fail. The
    // calling test would go on after a failed creation.
    ASSERT_EQ(TableCreate(path, static_cast<uint16_t>(names.size()), names.data(), types.data(),
                          keyFields),
              0);
    TableHandle table = 0;
    RecordHandle buffer = 0;
    ASSERT_EQ(TableOpen(path, &table), 0);
    ASSERT_EQ(RecordBufferOpen(table, &buffer), 0);
    for (const auto& record : records) {
      // Empties the buffer so that a record with fewer values than the table has fields does not
      // inherit the rest from the record before it.
      ASSERT_EQ(RecordBufferClear(buffer), 0);
      for (size_t i = 0; i < record.size(); ++i) {
        // Engine fields are numbered from 1, the values in the vector from 0.
        ASSERT_EQ(FieldPutText(buffer, static_cast<uint16_t>(i + 1), record[i].c_str()), 0);
      }
      ASSERT_EQ(RecordInsert(table, buffer), 0);
    }
    ASSERT_EQ(RecordBufferClose(buffer), 0);
    ASSERT_EQ(TableClose(table), 0);
  }

  // The line table with plain (unkinded) fields, its dictionary entries and
  // an empty code-translation table.
  void MakeTables(const std::vector<Column>& columns, const Records& records) {
    // Holds pointers borrowed from columns, which must stay alive until the line table has been
    // created.
    std::vector<const char*> names, types;
    Records dictionary;
    for (const Column& c : columns) {
      names.push_back(c.name);
      types.push_back(c.type);
      // The order follows the fields of ENGCH below: name, empty kind, code slot 0, empty lookup,
      // caption. The caption field is A8, so a caption has at most 8 bytes, which is four Chinese
      // characters in GB2312.
      dictionary.push_back({c.name, "", "0", "", c.caption});
    }
    CreateTable("ENGCH", {"Name", "Kind", "CodeSlot", "Lookup", "Caption"},
                {"A25", "A1", "S", "A6", "A8"}, 1, dictionary);
    CreateTable("CODETRAN", {"Code", "Text"}, {"A8", "A40"}, 1, {});
    // The line table is created with 0 key fields, while the two helper tables have 1.
    CreateTable(kLineTable, names, types, 0, records);
  }

  // Opens the form on the line table; the grid is not shown yet.
  void OpenForm(uint16_t gridWidth = kGridWidth) {
    // A new grid for each call. The form's window and rows are set before FormOpen, the grid's own
    // frame after it. GridShow is left to the caller, so a test can change the layout fields
    // first.
    grid_ = std::make_unique<LineGrid>();
    grid_->left = 144;
    grid_->top = 226;
    grid_->width = 488;
    grid_->height = 194;
    grid_->windowRows = 10;
    grid_->FormOpen(kLineSlot, false);
    ASSERT_EQ(grid_->failed, 0);
    grid_->gridLeft = kGridLeft;
    grid_->gridTop = kGridTop;
    // This is the width of the frame. GridShow takes 16 pixels off it for the columns, so 488
    // becomes 472 and the 216 of the scrolling test becomes 200.
    grid_->gridWidth = gridWidth;
    grid_->gridRows = kGridRows;
    // From here on, each recorded wait also copies the grid's state.
    waits_.grid = grid_.get();
  }

  void ShowGrid(uint16_t gridWidth = kGridWidth) {
    OpenForm(gridWidth);
    grid_->GridShow();
    ASSERT_EQ(grid_->failed, 0);
  }

  // Runs GridEdit on the keys, which must all be read.
  uint8_t Edit(uint8_t mode, const std::vector<KeyCode>& keys) {
    // All keys are queued beforehand because GridEdit runs its whole loop inside the call. The
    // list must therefore contain the key that ends the loop, normally Esc or Tab.
    for (KeyCode key : keys) machine_.queue->Push(key);
    // The tests use mode 0 for editing, 1 for browsing and 2 for registering completed quantities.
    // Esc and an engine error both give 0, Tab gives 1, so after a 0 the failed field tells the
    // first two apart.
    const uint8_t result = grid_->GridEdit(mode);
    EXPECT_TRUE(machine_.queue->keys.empty()) << "keys left unread";
    return result;
  }

  // Beeps since SetUp. The division is exact as long as beeps are the only sounds made.
  size_t Beeps() const { return machine_.tones->tones.size() / tonesPerBeep_; }
  size_t BeepsAt(const Moment& m) const { return m.tones / tonesPerBeep_; }

  std::vector<Moment> GridMoments() const {
    // Keeps the waits in their order. The registration box waits under the grid's topic too, so
    // its moments are included and a test with a box must count them.
    std::vector<Moment> result;
    for (const Moment& m : waits_.moments) {
      if (m.topic == kGridTopic) result.push_back(m);
    }
    return result;
  }
  size_t MomentsShowing(const std::string& text) const {
    size_t n = 0;
    // Adds 1 for each wait that has the text on the screen, however often it appears there. A
    // question that stays open over three keys counts three times.
    for (const Moment& m : waits_.moments) n += m.screen.find(text) != std::string::npos;
    return n;
  }
  std::string Screen() const { return Utf8ToGb2312(ScreenTextReadout()); }

  // Every record of the line table, every field as text.
  static Records Stored() {
    // Opens the table a second time with its own handle and buffer, so the grid's position is not
    // touched and the result shows what was really stored. EXPECT is used because ASSERT cannot
    // stand in a function that returns a value.
    Records result;
    TableHandle table = 0;
    RecordHandle buffer = 0;
    EXPECT_EQ(TableOpen(kLineTable, &table), 0);
    EXPECT_EQ(RecordBufferOpen(table, &buffer), 0);
    uint16_t count = 0;
    EXPECT_EQ(FieldCount(table, &count), 0);
    int32_t records = 0;
    EXPECT_EQ(TableRecordCount(table, &records), 0);
    // Record numbers start at 1, as field numbers do, so the loop includes the count itself.
    for (int32_t n = 1; n <= records; ++n) {
      EXPECT_EQ(RecordGoto(table, n), 0);
      EXPECT_EQ(RecordGet(table, buffer), 0);
      std::vector<std::string> record;
      for (uint16_t f = 1; f <= count; ++f) {
        char text[64] = {};
        EXPECT_EQ(FieldGetText(buffer, f, sizeof text, text), 0);
        record.emplace_back(text);
      }
      result.push_back(record);
    }
    EXPECT_EQ(RecordBufferClose(buffer), 0);
    EXPECT_EQ(TableClose(table), 0);
    return result;
  }

  RecordingWaits waits_;
  std::unique_ptr<LineGrid> grid_;
  // SetUp replaces this with the measured number. It is a divisor in Beeps and BeepsAt and must
  // not be 0.
  size_t tonesPerBeep_ = 1;
};

// Goods lines: a code, a name and a quantity.
const std::vector<Column> kGoods = {
    {"Code", "A8", "编号"}, {"Name", "A12", "名称"}, {"Qty", "N", "数量"}};

// Gives L01, L02 and so on, with the line number as the quantity. A code thus tells which line a
// grid row shows, and count 0 gives an empty table.
Records NumberedLines(int count) {
  Records records;
  for (int i = 1; i <= count; ++i) {
    char code[16];
    std::snprintf(code, sizeof code, "L%02d", i);
    records.push_back({code, "货物", std::to_string(i)});
  }
  return records;
}

const char kSaveQuestion[] = "编辑内容是否存盘";
const char kDeleteQuestion[] = "是否确定删除这个记录 [y/n] ?";

TEST_F(LineGridTest, ShowDrawsHeadingsAndRowsAndCountsTheLines) {
  MakeTables(kGoods, NumberedLines(3));
  ShowGrid();
  EXPECT_EQ(grid_->lineCount, 3u);
  EXPECT_EQ(grid_->gridWidth, kGridWidth - 16);
  // Columns 8, 12 and 10 cells wide with 8-pixel gaps.
  ASSERT_EQ(grid_->shownColumns, 3);
  // 8 cells of 8 pixels and a gap of 8 put the second column at 72. 12 more cells and a gap put
  // the third at 72 + 96 + 8 = 176. The quantity takes 10 cells, and usedWidth includes the gap
  // after it: 176 + 80 + 8 = 264.
  EXPECT_EQ(grid_->columnX[1], 72);
  EXPECT_EQ(grid_->columnX[2], 176);
  EXPECT_EQ(grid_->usedWidth, 264);
  const std::string screen = Screen();
  EXPECT_EQ(OpaqueRunAt(screen, kColumnX0, kHeadingY, 12, 2), "编号");
  EXPECT_EQ(OpaqueRunAt(screen, kColumnX0 + 176, kHeadingY, 12, 2), "数量");
  EXPECT_EQ(CellText(screen, 0, 0), "L01");
  EXPECT_EQ(CellText(screen, 2, 72), "货物");
  EXPECT_EQ(CellText(screen, 2, 176), "3");
  EXPECT_EQ(CellText(screen, 3, 0), "");  // past the last line: blank cells
  // Right-aligned in the column's cells.
  EXPECT_TRUE(screen.find("\n152 76 14 1      L01\n") != std::string::npos);
}

TEST_F(LineGridTest, TheCursorBarIsExclusiveOrAndLeavesWithTheLoop) {
  MakeTables(kGoods, NumberedLines(3));
  ShowGrid();
  // Two keys give two moments: the first before Down with the bar on row 0, the second before Tab
  // with the bar on row 1.
  EXPECT_EQ(Edit(0, {Key::Down, Key::Tab}), 1);
  const std::vector<Moment> moments = GridMoments();
  ASSERT_EQ(moments.size(), 2u);
  // While waiting, the bar hides the cursor row's texts, and only those.
  EXPECT_EQ(CellText(moments[0].screen, 0, 0), std::nullopt);
  EXPECT_EQ(CellText(moments[0].screen, 1, 0), "L02");
  EXPECT_EQ(CellText(moments[1].screen, 0, 0), "L01");
  EXPECT_EQ(CellText(moments[1].screen, 1, 0), std::nullopt);
  // Colour 4 by exclusive-or from x 148, usedWidth (264) wide: over the
  // green edge, the blue band of a blank cell and the gap after the last
  // column, and no further.
  const std::vector<uint8_t>& barRow = moments[1].rowPixels[1];
  EXPECT_EQ(barRow[kGridLeft + 4], 2 ^ 4);
  EXPECT_EQ(barRow[kColumnX0], 1 ^ 4);
  EXPECT_EQ(barRow[kGridLeft + 4 + 263], 2 ^ 4);
  EXPECT_EQ(barRow[kGridLeft + 4 + 264], 2);
  // Row 0 has its plain blue again, so moving the bar also took it off the row it left.
  EXPECT_EQ(moments[1].rowPixels[0][kColumnX0], 1);
  // Tab removes the bar: every row is readable again.
  EXPECT_EQ(CellText(Screen(), 1, 0), "L02");
  // The pixel that was 2 ^ 4 under the bar is 2 again, as a second exclusive-or with 4 restores
  // it.
  EXPECT_EQ(TheMachine().screen.At(kGridLeft + 4, kRowY0 + 18 + 8), 2);
  // The edit prompt while waiting; the panel blanked afterwards.
  EXPECT_EQ(PromptText(moments[0].screen), kEditPrompt);
  EXPECT_EQ(PromptText(Screen()), "");
}

TEST_F(LineGridTest, AnEmptyTableRefusesMovingAndDeleting) {
  MakeTables(kGoods, {});
  ShowGrid();
  EXPECT_EQ(Edit(0, {Key::Up, Key::Down, Key::PgUp, Key::PgDn, Key::Del, Key::Esc}), 0);
  // One beep for each of the five refused keys; the closing Esc is silent.
  EXPECT_EQ(Beeps(), 5u);
  EXPECT_EQ(MomentsShowing(kDeleteQuestion), 0u);
  EXPECT_EQ(grid_->topRecord, 0u);
  EXPECT_EQ(grid_->gridCursor, 0u);
  EXPECT_EQ(grid_->failed, 0);
}

TEST_F(LineGridTest, SpaceOnAnEmptyTableAddsALine) {
  MakeTables(kGoods, {});
  ShowGrid();
  // Space opens the form on a new line. Down moves from the code to the name and on to the
  // quantity. The first Esc brings up the save question, y stores the line, and the last Esc
  // leaves the grid.
  std::vector<KeyCode> keys = {Key::Space, 'A', '1',      Key::Down, 'B',
                               Key::Down,  '7', Key::Esc, 'y',       Key::Esc};
  EXPECT_EQ(Edit(0, keys), 0);
  EXPECT_EQ(grid_->lineCount, 1u);
  EXPECT_EQ(Stored(), (Records{{"A1", "B", "7"}}));
  EXPECT_EQ(CellText(Screen(), 0, 0), "A1");
  EXPECT_EQ(CellText(Screen(), 0, 176), "7");
  EXPECT_EQ(Beeps(), 0u);
}

TEST_F(LineGridTest, SpaceChangesTheLineUnderTheCursor) {
  MakeTables(kGoods, NumberedLines(3));
  ShowGrid();
  // The code field comes loaded with L02, its cursor on the first byte.
  std::vector<KeyCode> keys = {Key::Down, Key::Space, Key::Del, Key::Del,
                               'X',       Key::Esc,   'y',      Key::Esc};
  EXPECT_EQ(Edit(0, keys), 0);
  EXPECT_EQ(grid_->lineCount, 3u);
  Records expected = NumberedLines(3);
  // The two Del keys take L and 0 from L02, and X goes in before the 2 that remains.
  expected[1][0] = "X2";
  EXPECT_EQ(Stored(), expected);
  EXPECT_EQ(CellText(Screen(), 1, 0), "X2");
}

struct SaveAnswerCase {
  const char* name;
  std::vector<KeyCode> answers;    // after typing A1 and Esc in the line form
  std::vector<std::string> codes;  // field 1 of the stored lines
  // The number of waits with the save question on the screen. Each answer here is a single key, so
  // it equals the number of times the question was asked.
  size_t questions;
};
// GoogleTest finds this by argument-dependent lookup and prints the name of the case in messages.
// Without it, the parameter would appear as raw bytes.
void PrintTo(const SaveAnswerCase& c, std::ostream* os) {
  *os << c.name;
}

class LineGridSaveAnswerTest : public LineGridTest,
                               public ::testing::WithParamInterface<SaveAnswerCase> {};

TEST_P(LineGridSaveAnswerTest, OnlyEscAtTheQuestionLeavesWithoutStoring) {
  MakeTables(kGoods, {});
  ShowGrid();
  // Each case starts with the same new line, A1, and stops at the first save question. The answers
  // of the case follow, then one Esc for the grid itself.
  std::vector<KeyCode> keys = {Key::Ins, 'A', '1', Key::Esc};
  keys.insert(keys.end(), GetParam().answers.begin(), GetParam().answers.end());
  keys.push_back(Key::Esc);
  EXPECT_EQ(Edit(0, keys), 0);
  std::vector<std::string> codes;
  for (const auto& record : Stored()) codes.push_back(record[0]);
  EXPECT_EQ(codes, GetParam().codes);
  EXPECT_EQ(grid_->lineCount, GetParam().codes.size());
  EXPECT_EQ(MomentsShowing(kSaveQuestion), GetParam().questions);
}

// In NoTwiceThenYes the first n returns to the form and Esc asks again. After the second n, B goes
// in before A1, the next Esc asks a third time, and Y stores BA1. Capital Y is thus accepted like
// y.
INSTANTIATE_TEST_SUITE_P(
    Answers, LineGridSaveAnswerTest,
    ::testing::Values(SaveAnswerCase{"Yes", {'y'}, {"A1"}, 1},
                      SaveAnswerCase{"EscAtTheQuestion", {Key::Esc}, {}, 1},
                      // n goes back to the form with the text kept; Esc there asks again.
                      SaveAnswerCase{"NoThenEsc", {'n', Key::Esc, Key::Esc}, {}, 2},
                      SaveAnswerCase{"NoThenYes", {'n', Key::Esc, 'y'}, {"A1"}, 2},
                      // The form opens again on the first field, its cursor on the first byte.
                      SaveAnswerCase{
                          "NoTwiceThenYes", {'n', Key::Esc, 'n', 'B', Key::Esc, 'Y'}, {"BA1"}, 3}),
    [](const auto& info) { return std::string(info.param.name); });

struct MoveCase {
  const char* name;
  int lines;
  std::vector<KeyCode> keys;
  // topRecord is the line on row 0, counted from 0, and gridCursor is the row of the bar. The line
  // under the bar is their sum: 10 and 1 mean the twelfth line.
  uint32_t topRecord, gridCursor;
  size_t beeps;
};
void PrintTo(const MoveCase& c, std::ostream* os) {
  *os << c.name;
}

class LineGridMoveTest : public LineGridTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(LineGridMoveTest, MovesAndPagesOverTheLines) {
  const MoveCase& c = GetParam();
  MakeTables(kGoods, NumberedLines(c.lines));
  ShowGrid();
  std::vector<KeyCode> keys = c.keys;
  keys.push_back(Key::Esc);
  // Browse mode, so no key can change the lines while the moves are tested.
  EXPECT_EQ(Edit(1, keys), 0);
  EXPECT_EQ(grid_->topRecord, c.topRecord);
  EXPECT_EQ(grid_->gridCursor, c.gridCursor);
  EXPECT_EQ(Beeps(), c.beeps);
  // The rows show the lines from topRecord on, blank past the last one.
  const std::string screen = Screen();
  for (int row = 0; row < kGridRows; ++row) {
    // Codes count from 1 and topRecord from 0. With topRecord 10 and 12 lines, rows 0 and 1 show
    // L11 and L12, and rows 2 to 4 are blank.
    const uint32_t line = c.topRecord + row + 1;
    char code[16] = "";
    if (line <= static_cast<uint32_t>(c.lines)) std::snprintf(code, sizeof code, "L%02u", line);
    EXPECT_EQ(CellText(screen, row, 0), std::string(code)) << "row " << row;
  }
  // The bar stood on the cursor row at the last wait.
  const std::vector<Moment> moments = GridMoments();
  const Moment& last = moments.back();
  EXPECT_EQ(CellText(last.screen, static_cast<int>(c.gridCursor), 0), std::nullopt);
}

using K = std::vector<KeyCode>;
// K(4, Key::Down) is the vector constructor for four equal keys; with braces it would be a list of
// two. Five rows over 12 lines give the numbers: the first PgDn goes to top 5 and row 4, the
// second to top 10 and row 1, the last line. UpScrollsBackByOne needs four Up keys to reach row 0,
// and the fifth moves the top from 5 to 4.
INSTANTIATE_TEST_SUITE_P(
    Keys, LineGridMoveTest,
    ::testing::Values(
        MoveCase{"DownToTheLastRow", 12, K(4, Key::Down), 0, 4, 0},
        MoveCase{"DownScrollsByOne", 12, K(5, Key::Down), 1, 4, 0},
        MoveCase{"DownToTheLastLine", 12, K(11, Key::Down), 7, 4, 0},
        MoveCase{"DownPastTheLastLineBeeps", 12, K(12, Key::Down), 7, 4, 1},
        MoveCase{"UpScrollsBackByOne",
                 12,
                 {Key::PgDn, Key::Up, Key::Up, Key::Up, Key::Up, Key::Up},
                 4,
                 0,
                 0},
        MoveCase{"UpAtTheFirstLineBeeps", 12, {Key::Up}, 0, 0, 1},
        MoveCase{"PageDownKeepsTheCursorOnTheLastRow", 12, {Key::PgDn}, 5, 4, 0},
        MoveCase{"PageDownStopsAtTheLastLine", 12, {Key::PgDn, Key::PgDn}, 10, 1, 0},
        MoveCase{"PageDownAtTheLastLineBeeps", 12, {Key::PgDn, Key::PgDn, Key::PgDn}, 10, 1, 1},
        MoveCase{
            "PageDownWithinTheLastPage", 12, {Key::PgDn, Key::PgDn, Key::Up, Key::PgDn}, 10, 1, 0},
        MoveCase{"PageDownOnAShortTable", 3, {Key::PgDn}, 0, 2, 0},
        MoveCase{"PageUpGoesBackAPage", 12, {Key::PgDn, Key::PgDn, Key::PgUp}, 5, 0, 0},
        MoveCase{"PageUpNotBelowTheFirstLine",
                 12,
                 {Key::Down, Key::Down, Key::Down, Key::Down, Key::Down, Key::Down, Key::PgUp},
                 0,
                 0,
                 0},
        MoveCase{
            "PageUpOnTheFirstPageGoesToRowZero", 12, {Key::Down, Key::Down, Key::PgUp}, 0, 0, 0},
        MoveCase{"PageUpAtTheTopBeeps", 12, {Key::PgUp}, 0, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct DeleteCase {
  const char* name;
  int lines;
  std::vector<KeyCode> keys;  // moves, then Del and the answers
  uint32_t topRecord, gridCursor;
  // The codes expected in the table afterwards, in order. Their number is also the expected
  // lineCount.
  std::vector<std::string> codesLeft;
};
void PrintTo(const DeleteCase& c, std::ostream* os) {
  *os << c.name;
}

class LineGridDeleteTest : public LineGridTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(LineGridDeleteTest, DeletesTheLineUnderTheCursorOnYes) {
  const DeleteCase& c = GetParam();
  MakeTables(kGoods, NumberedLines(c.lines));
  ShowGrid();
  std::vector<KeyCode> keys = c.keys;
  keys.push_back(Key::Esc);
  EXPECT_EQ(Edit(0, keys), 0);
  EXPECT_EQ(grid_->failed, 0);
  std::vector<std::string> codes;
  for (const auto& record : Stored()) codes.push_back(record[0]);
  EXPECT_EQ(codes, c.codesLeft);
  EXPECT_EQ(grid_->lineCount, c.codesLeft.size());
  EXPECT_EQ(grid_->topRecord, c.topRecord);
  EXPECT_EQ(grid_->gridCursor, c.gridCursor);
  const std::string screen = Screen();
  for (int row = 0; row < kGridRows; ++row) {
    // An index into codes, which starts at 0, so no 1 is added here as in the move test.
    const size_t line = c.topRecord + row;
    EXPECT_EQ(CellText(screen, row, 0), line < codes.size() ? codes[line] : "") << "row " << row;
  }
  // Looks through all the waits, because the question is gone from the screen when GridEdit
  // returns. The cases that answer n or Esc must have shown it as well.
  bool asked = false;
  for (const Moment& m : waits_.moments)
    asked = asked || HasRun(m.screen, 188, 248, 15, kDeleteQuestion);
  EXPECT_TRUE(asked);
}

// In TheLastLineAloneOnRowZero, PgDn over six lines puts L06 on row 0 with top 5. Once it is
// deleted, line index 5 no longer exists, so the top goes back to 4 and the bar stands on L05.
// With room above, as in TheLastLineMovesTheCursorUp, only the bar moves, from row 2 to row 1.
INSTANTIATE_TEST_SUITE_P(
    Answers, LineGridDeleteTest,
    ::testing::Values(
        DeleteCase{"TheOnlyLine", 1, {Key::Del, 'y'}, 0, 0, {}},
        DeleteCase{"NoKeepsIt", 1, {Key::Del, 'n'}, 0, 0, {"L01"}},
        DeleteCase{"EscKeepsIt", 1, {Key::Del, Key::Esc}, 0, 0, {"L01"}},
        DeleteCase{"OtherKeysAreIgnored", 1, {Key::Del, 'x', Key::Enter, 'Y'}, 0, 0, {}},
        DeleteCase{"AMiddleLine", 3, {Key::Down, Key::Del, 'y'}, 0, 1, {"L01", "L03"}},
        DeleteCase{"TheLastLineMovesTheCursorUp",
                   3,
                   {Key::Down, Key::Down, Key::Del, 'y'},
                   0,
                   1,
                   {"L01", "L02"}},
        // PgDn leaves the last line alone on row 0: the lines scroll back.
        DeleteCase{"TheLastLineAloneOnRowZero",
                   6,
                   {Key::PgDn, Key::Del, 'y'},
                   4,
                   0,
                   {"L01", "L02", "L03", "L04", "L05"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Five columns of 80, 160, 64, 120 and 64 pixels in a grid 200 wide.
const std::vector<Column> kWide = {{"C1", "A10", "C1"},
                                   {"C2", "A20", "C2"},
                                   {"C3", "A8", "C3"},
                                   {"C4", "A15", "C4"},
                                   {"C5", "A8", "C5"}};
// The 200 pixels for the columns plus the 16 that GridShow takes off.
constexpr uint16_t kWideFrame = 216;
// Widths without the gap, 8 pixels for each character of the field. The order must match kWide.
constexpr int kWidePixels[] = {80, 160, 64, 120, 64};

TEST_F(LineGridTest, ColumnsScrollRightAndLeftWithinTheGrid) {
  MakeTables(kWide, {{"v1", "v2", "v3", "v4", "v5"}, {"w1", "w2", "w3", "w4", "w5"}});
  ShowGrid(kWideFrame);
  ASSERT_EQ(grid_->gridWidth, 200);
  EXPECT_EQ(Edit(1, {Key::Right, Key::Right, Key::Right, Key::Right, Key::Left, Key::Left,
                     Key::Left, Key::Left, Key::Esc}),
            0);
  struct Expected {
    uint16_t first, shown, used;
    size_t beeps;
  };
  // Entry i is the state at wait i, before key i is read; the last one is seen just before Esc.
  // The beeps are cumulative. At the start C1 uses 80 + 8 = 88, and C2 would end at 88 + 160 =
  // 248, beyond 200.
  const Expected expected[] = {
      {0, 1, 88, 0},   // start: C2 does not fit beside C1
      {1, 1, 168, 0},  // Right: C2 alone
      {2, 2, 200, 0},  // Right: C3 and C4 fill the width exactly
      {3, 2, 200, 0},  // Right: C5 visible, C3 gone
      {3, 2, 200, 1},  // Right at the last column beeps
      {2, 2, 200, 1},  // Left: C3 back
      {1, 1, 168, 1},  // Left: C2 back
      {0, 1, 88, 1},   // Left: C1 back
      {0, 1, 88, 2},   // Left at the first column beeps
  };
  const std::vector<Moment> moments = GridMoments();
  // Must hold before the loop, which uses the same index for both lists.
  ASSERT_EQ(moments.size(), std::size(expected));
  const int rightEdge = kColumnX0 + 200;
  for (size_t i = 0; i < moments.size(); ++i) {
    SCOPED_TRACE("after key " + std::to_string(i));
    const Moment& m = moments[i];
    EXPECT_EQ(m.firstColumn, expected[i].first);
    ASSERT_EQ(m.shownColumns, expected[i].shown);
    EXPECT_EQ(m.usedWidth, expected[i].used);
    EXPECT_EQ(BeepsAt(m), expected[i].beeps);
    // Adds up widths and gaps independently of the grid, to give the start expected for each
    // column.
    int x = 0;
    for (uint16_t c = 0; c < m.shownColumns; ++c) {
      const int field = m.firstColumn + c;
      EXPECT_EQ(m.columnX[c], x);
      EXPECT_LE(m.columnX[c] + kWidePixels[field], 200);
      EXPECT_EQ(OpaqueRunAt(m.screen, kColumnX0 + m.columnX[c], kHeadingY, 12, 2),
                kWide[field].caption);
      EXPECT_EQ(CellText(m.screen, 1, m.columnX[c]), "w" + std::to_string(field + 1));
      EXPECT_EQ(CellText(m.screen, 4, m.columnX[c]), "");
      x += kWidePixels[field] + 8;
    }
    // Nothing of the column bands beyond the right edge.
    for (int px = rightEdge; px < kGridLeft + kWideFrame; ++px) {
      EXPECT_NE(m.rowPixels[4][px], 1) << "x " << px;
    }
    // The columns scrolled out must have lost their headings too. The search includes the heading
    // colours, 12 on 2, so other texts on the screen do not match.
    for (int field = 0; field < 5; ++field) {
      if (field >= m.firstColumn && field < m.firstColumn + m.shownColumns) continue;
      EXPECT_EQ(m.screen.find(std::string(" 12 2 ") + kWide[field].caption), std::string::npos)
          << "caption " << field << " shown";
    }
  }
  EXPECT_EQ(CellText(Screen(), 0, 0), "v1");
}

struct LayoutCase {
  const char* name;
  uint16_t gridWidth, firstColumn;
  // What GridLayout must leave behind: the corrected first column, the number of columns shown and
  // their width with the gaps.
  uint16_t laidFirst, shown, used;
};
void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << c.name;
}

class LineGridLayoutTest : public LineGridTest, public ::testing::WithParamInterface<LayoutCase> {};

// Four columns of 64 pixels (72 with the gap).
TEST_P(LineGridLayoutTest, TheFirstColumnMovesBackWhileThereIsRoom) {
  const LayoutCase& c = GetParam();
  MakeTables({{"D1", "A8", "D1"}, {"D2", "A8", "D2"}, {"D3", "A8", "D3"}, {"D4", "A8", "D4"}}, {});
  // The grid is not shown, so the width set below reaches GridLayout as it is, without the 16
  // pixels being taken off. The table can be empty because the layout depends only on the fields.
  OpenForm();
  grid_->gridWidth = c.gridWidth;
  grid_->firstColumn = c.firstColumn;
  grid_->GridLayout();
  EXPECT_EQ(grid_->firstColumn, c.laidFirst);
  EXPECT_EQ(grid_->shownColumns, c.shown);
  EXPECT_EQ(grid_->usedWidth, c.used);
  for (uint16_t i = 0; i < grid_->shownColumns; ++i) {
    EXPECT_EQ(grid_->columnX[i], 72 * i);
    // The column itself must fit, but not the gap after it. That is why usedWidth can be 216 in a
    // grid 208 wide.
    EXPECT_LE(grid_->columnX[i] + 64, c.gridWidth);
  }
}

// Three columns need 72 + 72 + 64 = 208. Starting from the last column, a width of 200 has room
// for one more before it (136), so the layout goes back to column 2; a width of 208 lets it go
// back to column 1. At 60 not even one column of 64 fits, and nothing is shown.
INSTANTIATE_TEST_SUITE_P(Widths, LineGridLayoutTest,
                         ::testing::Values(LayoutCase{"AllFit", 300, 0, 0, 4, 288},
                                           LayoutCase{"CutAtTheEdge", 200, 0, 0, 2, 144},
                                           LayoutCase{"ExactlyToTheEdge", 208, 0, 0, 3, 216},
                                           LayoutCase{"BackOneColumn", 200, 3, 2, 2, 144},
                                           LayoutCase{"BackTwoColumnsToTheExactEdge", 208, 3, 1, 3,
                                                      216},
                                           LayoutCase{"NoRoomToGoBack", 200, 1, 1, 2, 144},
                                           LayoutCase{"NarrowerThanAColumn", 60, 0, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// An execution line: form field 5 the total, 14 the completed quantity, 15
// the field multiplied by the new completed quantity.
std::vector<Column> ExecutionColumns() {
  static const char* const kNames[] = {"Code", "F2",  "F3",  "F4",  "Total", "F6",   "F7",    "F8",
                                       "F9",   "F10", "F11", "F12", "F13",   "Done", "Amount"};
  std::vector<Column> columns;
  for (int i = 0; i < 15; ++i) {
    // Indexes 4, 13 and 14 are form fields 5, 14 and 15, the numeric ones. The others are only
    // there to bring these to their positions.
    const bool number = i == 4 || i == 13 || i == 14;
    columns.push_back({kNames[i], number ? "N" : "A4", kNames[i]});
  }
  return columns;
}

Records ExecutionLine(const char* done, const char* amount) {
  // One record with 15 values: the total is fixed at 100 in field 5, the completed quantity is in
  // field 14 and the amount in field 15.
  return {{"G1", "", "", "", "100", "", "", "", "", "", "", "", "", done, amount}};
}

struct RegisterCase {
  const char* name;
  std::vector<KeyCode> keys;  // in the box
  const char* done;
  const char* amount;
  // The number of keys read while the box is open, the closing one included.
  size_t boxWaits;
};
void PrintTo(const RegisterCase& c, std::ostream* os) {
  *os << c.name;
}

class LineGridRegisterTest : public LineGridTest,
                             public ::testing::WithParamInterface<RegisterCase> {};

TEST_P(LineGridRegisterTest, AddsTheQuantityNeverBeyondTheTotal) {
  const RegisterCase& c = GetParam();
  MakeTables(ExecutionColumns(), ExecutionLine("30", "2"));
  ShowGrid();
  // Space opens the box in mode 2. The keys of the case must close it again, since the Esc added
  // at the end is meant for the grid.
  std::vector<KeyCode> keys = {Key::Space};
  keys.insert(keys.end(), c.keys.begin(), c.keys.end());
  keys.push_back(Key::Esc);
  EXPECT_EQ(Edit(2, keys), 0);
  EXPECT_EQ(grid_->failed, 0);
  EXPECT_EQ(Stored(), ExecutionLine(c.done, c.amount));
  EXPECT_EQ(MomentsShowing("输入这次完成数:"), c.boxWaits);
  // The box must be off the screen once the loop has ended.
  EXPECT_EQ(Screen().find("输入这次完成数:"), std::string::npos);
  EXPECT_EQ(Beeps(), 0u);
}

// The line starts with 30 of 100 done and an amount of 2. Typing 50 gives 30 + 50 = 80 done and 2
// * 80 = 160. Typing 70 reaches exactly 100, which is still accepted, while 80 would make 110 and
// leaves the box open. In TooLargeThenCorrected all eight keys go to the same box, hence eight
// waits.
INSTANTIATE_TEST_SUITE_P(
    Quantities, LineGridRegisterTest,
    ::testing::Values(
        RegisterCase{"Accepted", {'5', '0', Key::Enter}, "80", "160", 3},
        RegisterCase{"UpToTheTotal", {'7', '0', Key::Enter}, "100", "200", 3},
        // Too large: the box stays until Esc; nothing is stored.
        RegisterCase{"TooLarge", {'8', '0', Key::Enter, Key::Esc}, "30", "2", 4},
        RegisterCase{"TooLargeThenCorrected",
                     {'8', '0', Key::Enter, Key::Backspace, Key::Backspace, '7', '0', Key::Enter},
                     "100",
                     "200",
                     8},
        RegisterCase{"NegativeIgnored", {'-', '5', Key::Enter, Key::Esc}, "30", "2", 4},
        RegisterCase{"EscLeavesTheLine", {Key::Esc}, "30", "2", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LineGridTest, RegistrationBoxShowsTheTotalAndTheCompletedQuantity) {
  MakeTables(ExecutionColumns(), ExecutionLine("30", "2"));
  ShowGrid();
  EXPECT_EQ(Edit(2, {Key::Space, Key::Esc, Key::Esc}), 0);
  const std::vector<Moment> moments = GridMoments();
  // One wait in the grid, one in the box and one in the grid again.
  ASSERT_EQ(moments.size(), 3u);
  const std::string& box = moments[1].screen;  // the box is at (150, 200)
  EXPECT_TRUE(HasRun(box, 188, 228, 15, "总数:"));
  EXPECT_NE(box.find("已完成数:"), std::string::npos);
  EXPECT_EQ(OpaqueRunAt(box, 228, 228, 14, 4), "100");
  EXPECT_EQ(OpaqueRunAt(box, 380, 228, 14, 4), "30");
  EXPECT_TRUE(HasRun(box, 188, 256, 15, "输入这次完成数:"));
  // The number field's ten cells at (312, 252), its cursor in the first.
  EXPECT_EQ(OpaqueRunAt(box, 312, 252, 12, 1), "");
  EXPECT_NE(box.find("cursor 312 268 8"), std::string::npos);
  EXPECT_EQ(PromptText(moments[0].screen), kBrowsePrompt);
  EXPECT_EQ(PromptText(moments[2].screen), kBrowsePrompt);  // shown again after the box
}

struct RefusedKeysCase {
  const char* name;
  uint8_t mode;
  std::vector<KeyCode> keys;
};
void PrintTo(const RefusedKeysCase& c, std::ostream* os) {
  *os << c.name;
}

class LineGridRefusedKeysTest : public LineGridTest,
                                public ::testing::WithParamInterface<RefusedKeysCase> {};

TEST_P(LineGridRefusedKeysTest, BeepAndChangeNothing) {
  MakeTables(kGoods, NumberedLines(3));
  ShowGrid();
  std::vector<KeyCode> keys = GetParam().keys;
  keys.push_back(Key::Esc);
  EXPECT_EQ(Edit(GetParam().mode, keys), 0);
  // Exactly one beep for each key of the case. The Esc added above makes no sound.
  EXPECT_EQ(Beeps(), GetParam().keys.size());
  EXPECT_EQ(Stored(), NumberedLines(3));
  // A wait under another topic would mean that a refused key had opened something else that asks
  // for keys.
  for (const Moment& m : waits_.moments) EXPECT_EQ(m.topic, kGridTopic);
}

// The last case uses the goods table, which has three fields and so lacks fields 5, 14 and 15.
// Space has nothing to register there and is refused.
INSTANTIATE_TEST_SUITE_P(
    Modes, LineGridRefusedKeysTest,
    ::testing::Values(RefusedKeysCase{"BrowseInsDelSpace", 1, {Key::Ins, Key::Del, Key::Space}},
                      RefusedKeysCase{"ExecutionInsDel", 2, {Key::Ins, Key::Del}},
                      // Mode 2 without the execution fields.
                      RefusedKeysCase{"ExecutionWithoutQuantities", 2, {Key::Space}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LineGridTest, AnEngineErrorEndsTheLoop) {
  MakeTables(kGoods, NumberedLines(2));
  ShowGrid();
  // The lines go away behind the grid's back: changing one fails.
  TableHandle other = 0;
  ASSERT_EQ(TableOpen(kLineTable, &other), 0);
  ASSERT_EQ(RecordDelete(other), 0);
  ASSERT_EQ(RecordDelete(other), 0);
  ASSERT_EQ(TableClose(other), 0);
  // Space, then one key for the error box; the loop ends without more.
  EXPECT_EQ(Edit(0, {Key::Space, Key::Enter}), 0);
  // The result 0 is the same as after Esc, so only this field shows that the loop ended on an
  // error.
  EXPECT_EQ(grid_->failed, 1);
  EXPECT_EQ(GridMoments().size(), 1u);
  // The queue is empty here, so the call must return without waiting for a key.
  EXPECT_EQ(grid_->GridEdit(0), 0);  // a failed grid returns at once
}

}  // namespace
}  // namespace qh
