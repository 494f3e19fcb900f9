// Entering and changing sales contracts through the built program in a demo
// installation: the header with its pick lists, goods lines in the grid,
// the save into the contract table, the contract list and the change
// flags, the number check, and saves that fail (an impossible date, an
// engine error half-way) leaving the stored contracts as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "ContractTablesSupport.h"
#include "EndToEndSupport.h"
#include "ShellTestSupport.h"
#include "demo/DemoLayout.h"
#include "platform/Charset.h"
#include "store/TableStore.h"

namespace qh {
namespace {

namespace F = ContractField;
using test::RebuildTable;
using test::RunAt;
using test::TextRun;
using test::U8;

Rows WithNumber(const Rows& rows, const std::string& number) {
  Rows found;
  for (const Row& row : rows) {
    if (FieldAt(row, F::Number) == number) found.push_back(row);
  }
  return found;
}

Rows WithoutNumber(const Rows& rows, const std::string& number) {
  Rows found;
  for (const Row& row : rows) {
    if (FieldAt(row, F::Number) != number) found.push_back(row);
  }
  return found;
}

Row HeaderOf(const Row& row) {
  return Row(row.begin(), row.begin() + F::Total);
}

bool Shows(const std::vector<TextRun>& runs, const std::string& text) {
  return std::any_of(runs.begin(), runs.end(),
                     [&](const TextRun& run) { return run.text.find(text) != std::string::npos; });
}

// The number the error box shows (the box at (160, 324), its number at
// (224, 350)); "" when no error is shown.
std::string ShownError(const std::vector<TextRun>& runs) {
  const auto run = RunAt(runs, 224, 350);
  return run && run->fg == 12 ? run->Trimmed() : "";
}

const std::string kEntry = "1\n1\n";
const std::string kChange = "1\n2\n";
const std::string kQuit = "Esc\n";

// The header of a new contract: the number typed, today's date kept, the
// staff member the staff list's first (0101), the signing method the
// method list's second (代理签订), the customer typed into its pick list,
// the signer typed.
std::string HeaderKeys(const std::string& number) {
  return "text " + number +
         "\nEnter\nEnter\n"
         "Ins\nEnter\nEnter\nEnter\n"
         "Ins\nEnter\nDown\nEnter\nEnter\n"
         "Ins\ntext KH005\nEnter\nEnter\n" +
         U8(u8"text 张三\n");
}

// Three goods lines added in the grid (after Tab): 01003 picked by typing
// into the goods pick list, 02009 typed into the field, and the goods
// list's second (01002) with a delivery place given by its abbreviation
// (BJ) and a delivery way not yet in its code table, added with y. The
// script is UTF-8 text.
const std::string kThreeLines =
    "Tab\n"
    "Ins\nIns\ntext 01003\nEnter\nEnter\ntext 1880\nEnter\ntext 10\nEnter\ntext 50\nEsc\ny\n"
    "Ins\ntext 02009\nEnter\ntext 45\nEnter\ntext 100\nEsc\ny\n"
    "Ins\nIns\nEnter\nDown\nEnter\nEnter\ntext 2980\nEnter\ntext 5\nEnter\nEnter\nEnter\n"
    "text BJ\nEnter\n" +
    U8(u8"text 船运\n") + "Esc\ny\ny\n";

// Esc in the grid or the header, and y to the save question.
const std::string kSave = "Esc\ny\n";

class ContractEntryTest : public EndToEndTest {
 protected:
  fs::path Data(const char* table) { return install_ / "DATA" / table; }
  Rows Lines() { return ReadTable(Data("SALECNTC")); }
  Rows List() { return ReadTable(Data("SALENAME")); }
  std::string FileBytes(const char* table) { return ReadFile(Data(table).string() + ".DB"); }

  // A contract of the list with at least `lines` goods lines.
  std::string StoredContract(size_t lines) {
    const Rows all = Lines();
    for (const Row& record : List()) {
      if (WithNumber(all, FieldAt(record, F::Number)).size() >= lines)
        return FieldAt(record, F::Number);
    }
    ADD_FAILURE() << "no contract with " << lines << " lines";
    return "";
  }

  void ExpectSaved(const Outcome& run) { ASSERT_EQ(run.exitCode, 0) << run.errors; }
};

TEST_F(ContractEntryTest, ANewContractIsSavedIntoTheLinesTheListAndTheChangeFlags) {
  MakeDemo();
  const Rows linesBefore = Lines();
  const Rows listBefore = List();
  ExpectSaved(RunScript(kEntry + HeaderKeys("XS-TEST-001") + kThreeLines + "dump grid\n" + kSave +
                        "dump menu\n" + kQuit));

  const auto grid = Dump("grid");
  EXPECT_TRUE(Shows(grid, U8(u8"三防门锁")));
  EXPECT_TRUE(Shows(grid, U8(u8"石家庄冀中商场")));

  const Rows lines = WithNumber(Lines(), "XS-TEST-001");
  ASSERT_EQ(lines.size(), 3u);
  const Row header = {"XS-TEST-001",          "12/22/2026", U8(u8"代理签订"), "0101", "KH005",
                      U8(u8"石家庄冀中商场"), U8(u8"华北"), U8(u8"零售商"),   "B",    U8(u8"张三")};
  double sum = 0;
  for (const Row& line : lines) {
    EXPECT_EQ(Row(line.begin(), line.begin() + F::Signer), header);
    sum += NumberAt(line, F::Amount) + NumberAt(line, F::Freight);
  }
  EXPECT_EQ(NumberAt(lines[0], F::Total), sum);
  EXPECT_EQ(sum, 18800 + 50 + 4500 + 14900);

  struct Goods {
    const char8_t *code, *name, *spec;
    double price, quantity, amount;
  };
  const Goods goods[] = {{u8"01003", u8"彩色电视机", u8"21英寸", 1880, 10, 18800},
                         {u8"02009", u8"三防门锁", u8"AK-6", 45, 100, 4500},
                         {u8"01002", u8"彩色电视机", u8"25英寸", 2980, 5, 14900}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(FieldAt(lines[i], F::GoodsCode), U8(goods[i].code)) << i;
    EXPECT_EQ(FieldAt(lines[i], F::GoodsName), U8(goods[i].name)) << i;
    EXPECT_EQ(FieldAt(lines[i], F::GoodsSpec), U8(goods[i].spec)) << i;
    EXPECT_EQ(NumberAt(lines[i], F::Price), goods[i].price) << i;
    EXPECT_EQ(NumberAt(lines[i], F::Quantity), goods[i].quantity) << i;
    EXPECT_EQ(NumberAt(lines[i], F::Amount), goods[i].amount) << i;
    EXPECT_EQ(FieldAt(lines[i], F::DeliveryDate), "12/22/2026") << i;
  }
  EXPECT_EQ(FieldAt(lines[2], F::DeliveryPlace), U8(u8"北京"));
  EXPECT_EQ(FieldAt(lines[2], F::DeliveryWay), U8(u8"船运"));
  EXPECT_EQ(WithoutNumber(Lines(), "XS-TEST-001"), linesBefore);

  const Rows list = WithNumber(List(), "XS-TEST-001");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], HeaderOf(lines[0]));
  EXPECT_EQ(List().size(), listBefore.size() + 1);

  const Rows ways = ReadTable(install_ / "CODE" / "GGODSWAY");
  EXPECT_EQ(WithNumber(ways, U8(u8"船运")).size(), 1u);

  const Rows flags = ReadTable(install_ / "SYSTEM" / "CHANFLAG");
  ASSERT_FALSE(flags.empty());
  for (const Row& flag : flags) {
    ASSERT_GT(FieldAt(flag, 2).size(), 5u) << FieldAt(flag, 1);
    EXPECT_EQ(FieldAt(flag, 2)[5], '1') << FieldAt(flag, 1);
  }

  // Back at the menu with the work area cleared.
  const auto menu = Dump("menu");
  EXPECT_FALSE(Shows(menu, U8(u8"合同编号:")));
  EXPECT_FALSE(Shows(menu, U8(u8"石家庄冀中商场")));
}

TEST_F(ContractEntryTest, AContractWithoutGoodsLinesSavesOnlyItsListRecord) {
  MakeDemo();
  const Rows linesBefore = Lines();
  ExpectSaved(RunScript(kEntry + HeaderKeys("XS-EMPTY") + kSave + kQuit));
  EXPECT_EQ(Lines(), linesBefore);
  const Rows list = WithNumber(List(), "XS-EMPTY");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(NumberAt(list[0], F::Total), 0);
  EXPECT_EQ(FieldAt(list[0], F::ClientName), U8(u8"石家庄冀中商场"));
}

TEST_F(ContractEntryTest, ChangingAContractWithoutGoodsLinesKeepsItsHeader) {
  MakeDemo();
  ExpectSaved(RunScript(kEntry + HeaderKeys("XS-EMPTY") + kSave + kQuit));
  const Rows listBefore = WithNumber(List(), "XS-EMPTY");
  ASSERT_EQ(listBefore.size(), 1u);

  // Opened for a change and saved as it is.
  ExpectSaved(RunScript(kChange + "text XS-EMPTY\nEnter\ndump header\n" + kSave + kQuit));
  const auto header = Dump("header");
  EXPECT_TRUE(Shows(header, U8(u8"石家庄冀中商场")));
  EXPECT_TRUE(Shows(header, U8(u8"代理签订")));
  EXPECT_EQ(WithNumber(List(), "XS-EMPTY"), listBefore);
}

// The lines being edited live in the instance's own scratch table, made
// from the contract table's structure; the installation's SALETEMP is
// neither needed nor touched, and nothing of the run's scratch is left.
TEST_F(ContractEntryTest, TheScratchTableIsTheInstancesOwnAndGoesWithIt) {
  MakeDemo();
  const std::string installed = ReadFile(install_ / "SALETEMP.DB");
  ExpectSaved(RunScript(kEntry + HeaderKeys("XS-SCRATCH") + kThreeLines + kSave + kQuit));
  EXPECT_EQ(WithNumber(Lines(), "XS-SCRATCH").size(), 3u);
  EXPECT_EQ(ReadFile(install_ / "SALETEMP.DB"), installed);
  EXPECT_TRUE(fs::is_empty(install_ / ".qiheng-scratch"));
}

TEST_F(ContractEntryTest, AnsweringNToTheSaveQuestionSavesNothing) {
  MakeDemo();
  const std::string lines = FileBytes("SALECNTC"), list = FileBytes("SALENAME");
  ExpectSaved(RunScript(kEntry + HeaderKeys("XS-TEST-002") + kThreeLines + "Esc\nn\n" + kQuit));
  EXPECT_EQ(FileBytes("SALECNTC"), lines);
  EXPECT_EQ(FileBytes("SALENAME"), list);
}

TEST_F(ContractEntryTest, ChangingAContractReplacesItsLinesAndItsListRecord) {
  MakeDemo();
  const std::string number = StoredContract(3);
  const Rows before = WithNumber(Lines(), number);
  const Rows othersBefore = WithoutNumber(Lines(), number);
  const Rows listBefore = WithNumber(List(), number);
  ASSERT_EQ(listBefore.size(), 1u);

  // Line 1: the unit price replaced (Del clears the field); line 2 deleted.
  ExpectSaved(RunScript(kChange + "text " + number + "\nEnter\ndump header\nTab\n" +
                        "Space\nEnter\nDel x12\ntext 100\nEsc\ny\n"
                        "Down\nDel\ny\n" +
                        kSave + kQuit));
  const auto header = Dump("header");
  EXPECT_TRUE(Shows(header, FieldAt(listBefore[0], F::ClientName)));

  const Rows after = WithNumber(Lines(), number);
  ASSERT_EQ(after.size(), before.size() - 1);
  Row changed = before[0];
  changed[F::Price - 1] = "100";
  changed[F::Amount - 1] = std::to_string(static_cast<int>(100 * NumberAt(before[0], F::Quantity)));
  Rows expected = {changed};
  expected.insert(expected.end(), before.begin() + 2, before.end());
  double total = 0;
  for (Row& line : expected) total += NumberAt(line, F::Amount) + NumberAt(line, F::Freight);
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(NumberAt(after[i], F::Total), total) << i;
    for (uint16_t field = 1; field <= F::LineTableFields; ++field) {
      if (field == F::Total) continue;
      EXPECT_EQ(FieldAt(after[i], field), FieldAt(expected[i], field))
          << "line " << i << " field " << field;
    }
  }
  EXPECT_EQ(WithoutNumber(Lines(), number), othersBefore);

  const Rows list = WithNumber(List(), number);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], HeaderOf(after[0]));
}

// The "cursor x y width" and "compose x y text" lines of a readout file.
std::string ReadoutLine(const std::string& readout, const std::string& kind) {
  std::istringstream in(readout);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(kind + " ", 0) == 0) return line.substr(kind.size() + 1);
  }
  return "<none>";
}

// The text of the number field (15 on 1, left of the date) in the row at y,
// its cells joined.
std::string FieldText(const std::vector<test::TextRun>& runs, int y) {
  std::string text;
  for (const test::TextRun& run : test::RunsIn(runs, 15, 1)) {
    if (run.y == y && run.x < 400) text += run.text;
  }
  const size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

TEST_F(ContractEntryTest, ComposedTextShowsAtTheCursorAndReachesTheFieldOnlyWhenCommitted) {
  MakeDemo();
  ExpectSaved(RunScript(kEntry +
                        U8(u8"text HT\ncompose zhong\ncompose 中文\ndump composing\n"
                           u8"commit 中文\ndump committed\ncommit 喆\ndump refused\n") +
                        "Esc\nn\n" + kQuit));
  const std::string composing = OutFile("composing.txt");
  std::istringstream cursor(ReadoutLine(composing, "cursor"));
  int x = 0, y = 0;
  cursor >> x >> y;
  EXPECT_EQ(ReadoutLine(composing, "compose"),
            std::to_string(x) + " " + std::to_string(y - 16) + U8(u8" 中文"));
  // The field still holds only what was typed.
  EXPECT_EQ(FieldText(Dump("composing"), y - 16), "HT");
  const std::string committed = OutFile("committed.txt");
  EXPECT_EQ(ReadoutLine(committed, "compose"), "<none>");
  EXPECT_EQ(FieldText(Dump("committed"), y - 16), U8(u8"HT中文"));
  // A character outside GB2312 sounds the refusal (one tune of twelve
  // steps, the only one of the run) and types nothing.
  EXPECT_EQ(ReadoutLine(OutFile("refused.txt"), "cursor"), ReadoutLine(committed, "cursor"));
  EXPECT_EQ(FieldText(Dump("refused"), y - 16), U8(u8"HT中文"));
  const std::string tones = OutFile("speaker.txt");
  EXPECT_EQ(std::count(tones.begin(), tones.end(), '\n'), 12) << tones;
}

TEST_F(ContractEntryTest, EscInTheContractPickListChangesNothing) {
  MakeDemo();
  const std::string lines = FileBytes("SALECNTC"), list = FileBytes("SALENAME");
  ExpectSaved(RunScript(kChange + "dump pick\nEsc\ndump menu\n" + kQuit));
  EXPECT_TRUE(Shows(Dump("pick"), U8(u8"合同编号")));
  EXPECT_FALSE(Shows(Dump("menu"), U8(u8"合同编号")));
  EXPECT_EQ(FileBytes("SALECNTC"), lines);
  EXPECT_EQ(FileBytes("SALENAME"), list);
}

TEST_F(ContractEntryTest, AnExistingNumberIsReplacedOnlyWhenTheUserSaysSo) {
  MakeDemo();
  const std::string number = StoredContract(1);
  const Rows linesBefore = Lines();
  const Rows listBefore = List();
  const std::string newLine =
      "Tab\nIns\ntext 02009\nEnter\ntext 45\nEnter\ntext 100\nEsc\ny\n" + kSave;

  // n and no new number: nothing is saved.
  ExpectSaved(RunScript(kEntry + HeaderKeys(number) + newLine + "dump asked\nn\ndump newnumber\n" +
                        "Enter\n" + kQuit));
  EXPECT_TRUE(Shows(Dump("asked"), U8(u8"记录已存在是否覆盖[y/n] ?")));
  EXPECT_TRUE(Shows(Dump("newnumber"), U8(u8"请输入新的编号:")));
  EXPECT_EQ(Lines(), linesBefore);
  EXPECT_EQ(List(), listBefore);

  // n and a new number that is free: the contract is saved under it, the
  // whole 16 characters of it.
  ExpectSaved(RunScript(kEntry + HeaderKeys(number) + newLine +
                        "n\ntext XS-NEW-2026-0016\nEnter\n" + kQuit));
  EXPECT_EQ(WithNumber(Lines(), "XS-NEW-2026-0016").size(), 1u);
  EXPECT_EQ(WithNumber(List(), "XS-NEW-2026-0016").size(), 1u);
  EXPECT_EQ(WithNumber(Lines(), number), WithNumber(linesBefore, number));

  // y: the stored contract of that number is replaced by the new one.
  ExpectSaved(RunScript(kEntry + HeaderKeys(number) + newLine + "y\n" + kQuit));
  const Rows replaced = WithNumber(Lines(), number);
  ASSERT_EQ(replaced.size(), 1u);
  EXPECT_EQ(FieldAt(replaced[0], F::GoodsCode), "02009");
  EXPECT_EQ(FieldAt(replaced[0], F::Signer), U8(u8"张三"));
  const Rows list = WithNumber(List(), number);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], HeaderOf(replaced[0]));
  EXPECT_EQ(WithoutNumber(WithoutNumber(Lines(), number), "XS-NEW-2026-0016"),
            WithoutNumber(linesBefore, number));
}

TEST_F(ContractEntryTest, AnImpossibleDateStopsTheSaveWithTheEnginesError) {
  MakeDemo();
  const std::string lines = FileBytes("SALECNTC"), list = FileBytes("SALENAME");
  // The date field keeps 29 February 1900 (every fourth year counts as a
  // leap year there); the engine does not.
  ExpectSaved(RunScript(kEntry + "text XS-TEST-003\nEnter\ntext 19000229\n" + kSave +
                        "dump error\nEnter\n" + kQuit));
  EXPECT_EQ(ShownError(Dump("error")), "73");
  EXPECT_EQ(FileBytes("SALECNTC"), lines);
  EXPECT_EQ(FileBytes("SALENAME"), list);
}

// A save of a changed contract that the engine refuses half-way.
struct FailingSave {
  const char* name;
  // Makes the installation refuse the save.
  void (*prepare)(const fs::path& data);
  // The keys in the editor, from the contract picked to the save question.
  std::string (*edit)(const Rows& oldLines);
  const char* error;
};

const FailingSave kFailingSaves[] = {
    // The contract table keyed on the header, which every line of a contract
    // repeats, and the goods code: a contract cannot hold the same goods
    // twice, so a new last line with the goods of the first is refused after
    // the old lines were deleted and the others written.
    {"RepeatedGoodsLine",
     [](const fs::path& data) { RebuildTable(data / "SALECNTC", F::GoodsCode); },
     [](const Rows& oldLines) {
       return "Tab\nIns\ntext " + FieldAt(oldLines[0], F::GoodsCode) +
              "\nEnter\ntext 10\nEnter\ntext 1\nEsc\ny\n" + kSave;
     },
     "97"},
    // A contract list whose total is text: every line is written and the old
    // list record deleted before the new one is refused.
    {"ListRecordRefused",
     [](const fs::path& data) { RebuildTable(data / "SALENAME", 1, F::Total, "A20"); },
     [](const Rows&) { return kSave; }, "30"},
    // A contract table whose amount is text (the scratch table made from
    // it): the total cannot be summed, and nothing has been changed yet.
    {"AmountNotANumber",
     [](const fs::path& data) { RebuildTable(data / "SALECNTC", 0, F::Amount, "A20"); },
     [](const Rows&) { return kSave; }, "30"},
};

void PrintTo(const FailingSave& save, std::ostream* out) {
  *out << save.name;
}

class FailingSaveTest : public ContractEntryTest,
                        public ::testing::WithParamInterface<FailingSave> {};

TEST_P(FailingSaveTest, LeavesTheStoredContractWhole) {
  MakeDemo();
  GetParam().prepare(install_ / "DATA");
  const std::string number = StoredContract(2);
  const Rows lines = Lines();
  const Rows list = List();
  ASSERT_EQ(WithNumber(list, number).size(), 1u);

  ExpectSaved(RunScript(kChange + "text " + number + "\nEnter\n" +
                        GetParam().edit(WithNumber(lines, number)) + "dump error\nEnter\n" +
                        "dump menu\n" + kQuit));
  EXPECT_EQ(ShownError(Dump("error")), GetParam().error);
  EXPECT_EQ(ShownError(Dump("menu")), "");
  // Put back, the contract's lines may stand at the end of the table.
  EXPECT_EQ(WithNumber(Lines(), number), WithNumber(lines, number));
  EXPECT_EQ(WithoutNumber(Lines(), number), WithoutNumber(lines, number));
  EXPECT_EQ(List(), list);
}

INSTANTIATE_TEST_SUITE_P(ContractEntry, FailingSaveTest, ::testing::ValuesIn(kFailingSaves),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qh
