// The life of a contract after its entry, through the built program in a
// demo installation: put into force (moved whole from SALECNTC/SALENAME to
// SALEWORK/SALEWNAM), deliveries registered line by line, lines of a
// contract in force changed, contracts not in force deleted, and Del in
// every contract pick list. After each of them no table holds lines that no
// list names, and a move that the engine refuses half-way (a refused
// insert, a full disk) leaves all four tables as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "ContractTablesSupport.h"

namespace qh {
namespace {

using namespace test;
namespace F = ContractField;

// Ends the scripts of these tests from the main menu. A script that still has a list or grid open
// has to send its own Esc before this one.
const std::string kQuit = "Esc\n";

// Field numbers count from 1 while a Row counts from 0, so begin() + F::Total is one past the
// Total field and the copy includes it. The result serves as a SALENAME record, whose fields match
// the leading fields of a line. The row must hold at least F::Total fields.
Row HeaderOf(const Row& line) {
  return Row(line.begin(), line.begin() + F::Total);
}

// ---- Putting into force ("2.合同执行" / "1.合同正式执行").

TEST_F(LifeCycleTest, PuttingIntoForceMovesTheWholeContract) {
  MakeDemo();
  const std::string number = EnteredContract(2);
  const Rows lines = Lines(), list = List(), work = Work(), workList = WorkList();
  // The number must not be in force yet: otherwise the question would come a second time and
  // SALEWORK would hold more rows than those moved.
  ASSERT_TRUE(RowsOf(work, number).empty());

  ExpectRan(
      RunScript("2\n1\ndump pick\ntext " + number + "\nEnter\ndump ask\ny\ndump menu\n" + kQuit));
  EXPECT_TRUE(ShowsText(Dump("pick"), U8(u8"合同编号")));
  EXPECT_TRUE(ShowsText(Dump("ask"), U8(u8"是否确认合同运行 [y/n] ?")));
  EXPECT_EQ(ErrorShown(Dump("menu")), "");

  EXPECT_TRUE(RowsOf(Lines(), number).empty());
  EXPECT_TRUE(RowsOf(List(), number).empty());
  // Compared with the copies read before the run, so a row that is lost, doubled or altered on the
  // way shows up as a difference.
  EXPECT_EQ(RowsOf(Work(), number), RowsOf(lines, number));
  EXPECT_EQ(RowsOf(WorkList(), number), RowsOf(list, number));
  EXPECT_EQ(RowsWithout(Lines(), number), RowsWithout(lines, number));
  EXPECT_EQ(RowsWithout(List(), number), RowsWithout(list, number));
  // The contract had no rows in force before, so leaving it out must give back the whole earlier
  // table.
  EXPECT_EQ(RowsWithout(Work(), number), work);
  EXPECT_EQ(RowsWithout(WorkList(), number), workList);
  // An ASSERT, because the indexes 5 and 32 below need at least 33 flags; a shorter table ends the
  // test here.
  ASSERT_GT(Flags().size(), 32u);
  EXPECT_EQ(Flags()[5], '1');
  EXPECT_EQ(Flags()[32], '1');
  ExpectNoOrphanLines();
}

// The change flags cannot be set: that is shown, and the contract is in
// force all the same.
TEST_F(LifeCycleTest, AMissingChangeFlagTableNeverStopsPuttingIntoForce) {
  MakeDemo();
  const std::string number = EnteredContract(1);
  const Rows lines = RowsOf(Lines(), number);
  fs::remove(install_ / "SYSTEM" / "CHANFLAG.DB");
  fs::remove(install_ / "SYSTEM" / "CHANFLAG.PX");
  // The start-up's change warnings report the missing table first.
  ExpectRan(RunScript("Enter\n2\n1\ntext " + number + "\nEnter\ny\ndump error\nEnter\n" + kQuit));
  // This dump is taken after the y, so it shows a second report, not the one from start-up. The
  // Enter that follows it in the script closes the message before the final Esc.
  EXPECT_EQ(ErrorShown(Dump("error")), "120");
  EXPECT_TRUE(RowsOf(Lines(), number).empty());
  EXPECT_EQ(RowsOf(Work(), number), lines);
  ExpectNoOrphanLines();
}

TEST_F(LifeCycleTest, AnsweringNToPuttingIntoForceChangesNothing) {
  MakeDemo();
  const std::string number = EnteredContract(1);
  const auto tables = FourTables();
  ExpectRan(RunScript("2\n1\ntext " + number + "\nEnter\nn\n" + kQuit));
  ExpectFourTablesAsBefore(tables);
}

// A number already in force is entered again: the question comes once more,
// for the whole contract.
class NumberInForceTest : public LifeCycleTest {
 protected:
  // Builds the state on top of the demo: one number present in both the entered and the in-force
  // tables. The base SetUp has to run first, and the line is copied from a contract already in
  // force, so both sides share the same header.
  void SetUp() override {
    LifeCycleTest::SetUp();
    MakeDemo();
    number_ = ContractInForce(1);
    const Row line = RowsOf(Work(), number_).at(0);
    entered_ = {line, line};
    // Gives the second entered line its own quantity, so that the two copies can be told apart by
    // content and order. The - 1 turns the field number into a Row index.
    entered_[1][F::Quantity - 1] = "7";
    InsertRows(Data("SALECNTC"), entered_);
    // Without this list record the two rows above would be lines that no list names.
    InsertRows(Data("SALENAME"), {HeaderOf(line)});
  }
  std::string number_;
  // The rows put into SALECNTC, in insertion order; after a second y they are expected behind
  // those in force.
  Rows entered_;
};

TEST_F(NumberInForceTest, AnsweredNLeavesAllFourTablesAsTheyWere) {
  const auto tables = FourTables();
  // The first y answers the usual question; the dump then catches its repetition, and n answers
  // that one.
  ExpectRan(RunScript("2\n1\ntext " + number_ + "\nEnter\ny\ndump again\nn\n" + kQuit));
  EXPECT_TRUE(ShowsText(Dump("again"), U8(u8"是否确认合同运行 [y/n] ?")));
  ExpectFourTablesAsBefore(tables);
}

TEST_F(NumberInForceTest, AnsweredYAddsTheLinesBesideThoseInForce) {
  const Rows inForce = RowsOf(Work(), number_);
  const Rows listInForce = RowsOf(WorkList(), number_);
  ExpectRan(RunScript("2\n1\ntext " + number_ + "\nEnter\ny\ny\ndump menu\n" + kQuit));
  EXPECT_EQ(ErrorShown(Dump("menu")), "");
  Rows expected = inForce;
  // Rows are compared in order: the lines in force come first, then the entered ones as they were
  // inserted.
  expected.insert(expected.end(), entered_.begin(), entered_.end());
  EXPECT_EQ(RowsOf(Work(), number_), expected);
  // The list record already in force stays as it is and gets no twin, although the entered record
  // disappears from SALENAME.
  EXPECT_EQ(RowsOf(WorkList(), number_), listInForce);
  EXPECT_TRUE(RowsOf(Lines(), number_).empty());
  EXPECT_TRUE(RowsOf(List(), number_).empty());
  ExpectNoOrphanLines();
}

// ---- Registration ("2.合同执行登记") and change ("3.合同执行变更").

// A contract in force with a line not yet completely delivered: its
// number, the line's place among the contract's lines and what is left.
struct OpenLine {
  std::string number;
  // Counted from 0 within the rows of this contract alone, not within the whole table.
  size_t index = 0;
  double left = 0;
};

// Takes the first line with at least 2 left, so that delivering 1 does not complete it: quantity
// 10 with 8 done gives left = 2 and qualifies, with 9 done it does not.
OpenLine FindOpenLine(const Rows& work) {
  for (const Row& line : work) {
    const std::string& number = FieldOf(line, F::Number);
    const Rows lines = RowsOf(work, number);
    for (size_t i = 0; i < lines.size(); ++i) {
      const double left = NumberOf(lines[i], F::Quantity) - NumberOf(lines[i], F::DoneQuantity);
      if (left >= 2) return {number, i, left};
    }
  }
  // ASSERT macros need a void function, so the failure is recorded here and an empty OpenLine goes
  // back to the caller, which runs on.
  ADD_FAILURE() << "no line left to deliver";
  return {};
}

// The cursor starts on the first line, so index 0 needs no key; index 3 gives "Down x3".
std::string DownTo(size_t index) {
  return index == 0 ? "" : "Down x" + std::to_string(index) + "\n";
}

TEST_F(LifeCycleTest, ARegisteredDeliveryGrowsTheCompletedQuantityOfItsLine) {
  MakeDemo();
  const OpenLine open = FindOpenLine(Work());
  const Rows before = RowsOf(Work(), open.number);
  const Rows others = RowsWithout(Work(), open.number);

  ExpectRan(RunScript("2\n2\ntext " + open.number + "\nEnter\ndump grid\n" + DownTo(open.index) +
                      "Space\ndump box\ntext 1\nEnter\nEsc\ny\n" + kQuit));
  EXPECT_TRUE(ShowsText(Dump("grid"), U8(u8"合同编号:")));
  EXPECT_TRUE(ShowsText(Dump("grid"), open.number));
  EXPECT_TRUE(ShowsText(Dump("box"), U8(u8"输入这次完成数:")));

  const Rows after = RowsOf(Work(), open.number);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    for (uint16_t field = 1; field <= F::LineTableFields; ++field) {
      // The completed quantity is checked by value below; the completed amount and the total may
      // change with a delivery and are not compared.
      if (field == F::DoneQuantity || field == F::DoneAmount || field == F::Total) continue;
      EXPECT_EQ(FieldOf(after[i], field), FieldOf(before[i], field)) << i << " " << field;
    }
    // Only the chosen line grows, by the 1 typed into the box: 8 done becomes 9 there, and the
    // other lines of the contract keep their figure.
    const double grown = i == open.index ? 1 : 0;
    EXPECT_EQ(NumberOf(after[i], F::DoneQuantity), NumberOf(before[i], F::DoneQuantity) + grown);
  }
  EXPECT_EQ(RowsWithout(Work(), open.number), others);
  ASSERT_GT(Flags().size(), 32u);
  EXPECT_EQ(Flags()[32], '1');
  ExpectNoOrphanLines();
}

TEST_F(LifeCycleTest, ADeliveryBeyondTheLinesTotalIsNotTakenAndNSavesNothing) {
  MakeDemo();
  const OpenLine open = FindOpenLine(Work());
  const std::string work = Bytes("SALEWORK");
  // Cutting off the fraction and adding 1 always exceeds what is left: 5 gives 6, and 5.5 gives 6
  // as well.
  const std::string tooMuch = std::to_string(static_cast<int>(open.left) + 1);
  ExpectRan(RunScript("2\n2\ntext " + open.number + "\nEnter\n" + DownTo(open.index) +
                      "Space\ntext " + tooMuch + "\nEnter\ndump stays\nEsc\nIns\nDel\nEsc\n" +
                      "dump save\nn\n" + kQuit));
  // The box still asks after Enter, which shows that the quantity was refused. The next Esc closes
  // it, and the last one leaves the grid and brings up the save question.
  EXPECT_TRUE(ShowsText(Dump("stays"), U8(u8"输入这次完成数:")));
  EXPECT_TRUE(ShowsText(Dump("save"), U8(u8"编辑内容是否存盘 [y/n] ?")));
  // Compares the raw file, which is stricter than comparing rows. EXPECT_TRUE keeps a mismatch
  // from printing the whole table.
  EXPECT_TRUE(Bytes("SALEWORK") == work);
}

TEST_F(LifeCycleTest, ALineAddedToAContractInForceCarriesItsNumberAndHeader) {
  MakeDemo();
  const std::string number = ContractInForce(1);
  const Rows before = RowsOf(Work(), number);
  const Rows others = RowsWithout(Work(), number);
  ExpectRan(RunScript("2\n3\ntext " + number + "\nEnter\nTab\n" +
                      "Ins\ntext 02009\nEnter\ntext 45\nEnter\ntext 100\nEsc\ny\n" + "Esc\ny\n" +
                      kQuit));
  const Rows after = RowsOf(Work(), number);
  ASSERT_EQ(after.size(), before.size() + 1);
  double total = 0;
  // The total is worked out anew over old and new lines. Each line must carry this sum, so adding
  // one line also rewrites the others: amounts of 1000 and 4500 without freight put 5500 on both.
  for (const Row& line : after) total += NumberOf(line, F::Amount) + NumberOf(line, F::Freight);
  for (const Row& line : after) {
    EXPECT_EQ(Row(line.begin(), line.begin() + F::Signer),
              Row(before[0].begin(), before[0].begin() + F::Signer));
    EXPECT_EQ(NumberOf(line, F::Total), total);
  }
  EXPECT_EQ(FieldOf(after.back(), F::GoodsCode), "02009");
  // The 45 and 100 typed in the script, multiplied.
  EXPECT_EQ(NumberOf(after.back(), F::Amount), 4500);
  EXPECT_EQ(RowsWithout(Work(), number), others);
  ExpectNoOrphanLines();
}

// ---- Deletion ("1.合同登录" / "3.销售合同删除").

TEST_F(LifeCycleTest, DeletionRemovesTheWholeContractAndLeavesTheFlags) {
  MakeDemo();
  const std::string number = EnteredContract(2);
  const Rows lines = Lines(), list = List();
  const auto inForce = std::vector{Bytes("SALEWORK"), Bytes("SALEWNAM")};
  // Read as bytes, because a deletion must not touch the change flags, whereas putting into force
  // sets two of them.
  const std::string flags = ReadFile(install_ / "SYSTEM" / "CHANFLAG.DB");

  ExpectRan(RunScript("1\n3\ntext " + number + "\nEnter\ndump ask\ny\ndump menu\n" + kQuit));
  EXPECT_TRUE(ShowsText(Dump("ask"), U8(u8"是否决定删除[y/n] ?")));
  EXPECT_EQ(ErrorShown(Dump("menu")), "");
  EXPECT_TRUE(RowsOf(Lines(), number).empty());
  EXPECT_TRUE(RowsOf(List(), number).empty());
  EXPECT_EQ(Lines(), RowsWithout(lines, number));
  EXPECT_EQ(List(), RowsWithout(list, number));
  // The inner parentheses are needed: the preprocessor would otherwise split the macro argument at
  // the comma inside the braces.
  EXPECT_TRUE((std::vector{Bytes("SALEWORK"), Bytes("SALEWNAM")}) == inForce);
  EXPECT_TRUE(ReadFile(install_ / "SYSTEM" / "CHANFLAG.DB") == flags);
  ExpectNoOrphanLines();
}

TEST_F(LifeCycleTest, AnsweringNToTheDeletionDeletesNothing) {
  MakeDemo();
  const std::string number = EnteredContract(1);
  const auto tables = FourTables();
  ExpectRan(RunScript("1\n3\ntext " + number + "\nEnter\nn\n" + kQuit));
  ExpectFourTablesAsBefore(tables);
}

TEST_F(LifeCycleTest, DeletingAContractWithoutLinesRemovesOnlyItsListRecord) {
  MakeDemo();
  Row header = HeaderOf(Lines().at(0));
  header[F::Number - 1] = "XS-NOLINES";
  // Goes into SALENAME only, so the list names a contract for which SALECNTC has no rows. The
  // snapshots below are taken after this insert.
  InsertRows(Data("SALENAME"), {header});
  const Rows lines = Lines(), list = List();
  ExpectRan(RunScript("1\n3\ntext XS-NOLINES\nEnter\ny\ndump menu\n" + kQuit));
  EXPECT_EQ(ErrorShown(Dump("menu")), "");
  EXPECT_EQ(List(), RowsWithout(list, "XS-NOLINES"));
  EXPECT_EQ(Lines(), lines);
}

TEST_F(LifeCycleTest, AnUnknownNumberTypedForDeletionIsNotFound) {
  MakeDemo();
  const auto tables = FourTables();
  ExpectRan(RunScript("1\n3\ntext XS-NONE\nEnter\ndump error\nEnter\n" + kQuit));
  EXPECT_EQ(ErrorShown(Dump("error")), "89");
  ExpectFourTablesAsBefore(tables);
}

// Del and y on the first entry of every contract pick list.
struct Picker {
  // Becomes the last part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  // The keys from the main menu up to the open pick list.
  const char* keys;
  // Whether the list shows contracts in force; Del must then change nothing.
  bool inForce;
};

const Picker kPickers[] = {
    {"ContractChange", "1\n2\n", false},
    {"ContractDeletion", "1\n3\n", false},
    {"Activation", "2\n1\n", false},
    {"Registration", "2\n2\n", true},
    {"ExecutionChange", "2\n3\n", true},
    {"PrintEntered", "1\n4\nEnter\n", false},
    {"PrintInForce", "1\n4\nDown\nEnter\n", true},
};

// GoogleTest finds this through the namespace of Picker; without it a failing case would be shown
// as the raw bytes of the struct.
void PrintTo(const Picker& picker, std::ostream* out) {
  *out << picker.name;
}

class DelInPickerTest : public LifeCycleTest, public ::testing::WithParamInterface<Picker> {};

TEST_P(DelInPickerTest, DeletesAWholeEnteredContractOrNothingInForce) {
  MakeDemo();
  const Picker& picker = GetParam();
  const std::string first = FieldOf(List().at(0), F::Number);
  const Rows lines = Lines(), list = List();
  const auto tables = FourTables();
  // The same keys go to all the lists, y included. The dump comes before the Esc that closes the
  // list, so it shows what the list holds after Del.
  ExpectRan(RunScript(std::string(picker.keys) + "Tab\nDel\ny\ndump list\nEsc\n" + kQuit));
  EXPECT_TRUE(ShowsText(Dump("list"), U8(u8"合同编号")));
  if (picker.inForce) {
    EXPECT_TRUE(ShowsText(Dump("list"), FieldOf(WorkList().at(0), F::Number)));
    ExpectFourTablesAsBefore(tables);
  } else {
    EXPECT_FALSE(ShowsText(Dump("list"), first));
    EXPECT_EQ(Lines(), RowsWithout(lines, first));
    EXPECT_EQ(List(), RowsWithout(list, first));
    // FourTables keeps the order SALECNTC, SALENAME, SALEWORK, SALEWNAM, so 2 and 3 are the tables
    // in force.
    EXPECT_TRUE(Bytes("SALEWORK") == tables[2]);
    EXPECT_TRUE(Bytes("SALEWNAM") == tables[3]);
  }
  ExpectNoOrphanLines();
}

INSTANTIATE_TEST_SUITE_P(ContractPickers, DelInPickerTest, ::testing::ValuesIn(kPickers),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qh
