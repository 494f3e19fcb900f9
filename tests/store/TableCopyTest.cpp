// Copying a table file by file: the copy is byte for byte what writing the
// table whole under the target's name gives (but for the time of writing in
// the header), reads back alike in pxlib and the engine, names the target
// inside its files, and a copy killed at any step leaves the target old or
// new.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "store/CrashTestSupport.h"
#include "store/ParadoxFileTestSupport.h"
#include "store/internal/ParadoxFile.h"
#include "store/internal/ParadoxFileBlocks.h"
#include "store/internal/ParadoxFileFormat.h"

namespace qh::test {
namespace {

// Builds sample tables in memory, writes them to scratch directories and checks what
// CopyTableFiles makes of them. The first tests compare a finished copy with a reference table
// written directly under the target's name, then cover an older target, a source that is not
// copied and errors of the source. The last test repeats the copy over a freshly restored target,
// killing it one step later each round, and reduces the directory to a TargetState that must equal
// the old or the new one. Sources and targets lie in separate directories, so listing the target's
// directory shows only what the copy left there.
const std::vector<FieldSpec> kFields = {
    {"Number", 'A', 10}, {"Amount", 'N', 8}, {"Day", 'D', 4}, {"Cnt", 'S', 2}, {"Money", '$', 8}};
const std::vector<std::string> kPasswords = {"secret"};

// With keyFields 0 the table has no index file, and with an empty password it is unprotected.
// Equal arguments must give equal records, since tests build the same table a second time to
// compare with.
TableImage Table(uint16_t keyFields, size_t records, const char* password = "") {
  TableImage image = MakeImage(kFields, keyFields);
  image.password = password;
  FillSampleRecords(image, records);
  return image;
}

// The header's time of writing left out, which differs from write to write.
std::vector<uint8_t> WithoutWriteTime(std::vector<uint8_t> bytes) {
  // Input too short to hold the four bytes comes back unchanged, so nothing is written past its
  // end and a cut-off file still shows up as a difference.
  if (bytes.size() >= paradox::at::updateTime + 4) {
    std::fill_n(bytes.begin() + paradox::at::updateTime, 4, 0);
  }
  return bytes;
}

// Searches the raw bytes, so a name is found wherever a file keeps it, in the table as well as in
// the index.
bool Holds(const std::vector<uint8_t>& bytes, const std::string& text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

struct CopyCase {
  const char* name;
  uint16_t keyFields;
  size_t records;
  const char* password;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in messages
// instead of the struct's raw bytes.
void PrintTo(const CopyCase& c, std::ostream* os) {
  *os << c.name;
}

class TableFileCopy : public ::testing::TestWithParam<CopyCase> {};

TEST_P(TableFileCopy, IsTheTableWrittenWholeUnderTheTargetName) {
  const CopyCase& c = GetParam();
  const TableImage image = Table(c.keyFields, c.records, c.password);
  // The reference gets the same image as the source but under the target's name, so every byte
  // that depends on the name must agree with the copy.
  TableDir from, to, reference;
  ASSERT_EQ(WriteTableFile(from.File("SOURCE.DB"), image), 0);
  ASSERT_EQ(WriteTableFile(reference.File("COPIED.DB"), image), 0);

  bool copied = false;
  ASSERT_EQ(CopyTableFiles(from.File("SOURCE.DB"), kPasswords, to.File("COPIED.DB"), &copied), 0);
  ASSERT_TRUE(copied);
  const std::vector<std::string> names = c.keyFields
                                             ? std::vector<std::string>{"COPIED.DB", "COPIED.PX"}
                                             : std::vector<std::string>{"COPIED.DB"};
  EXPECT_EQ(to.Names(), names);
  for (const std::string& name : names) {
    const std::vector<uint8_t> bytes = ReadBytes(to.File(name));
    EXPECT_EQ(WithoutWriteTime(bytes), WithoutWriteTime(ReadBytes(reference.File(name)))) << name;
    EXPECT_TRUE(Holds(bytes, "COPIED.DB")) << name;
    // Searched without the extension, so a leftover of the source's name counts in whatever form
    // it was kept.
    EXPECT_FALSE(Holds(bytes, "SOURCE")) << name;
  }

  TableImage back;
  ASSERT_EQ(ReadTableFile(to.File("COPIED.DB"), kPasswords, back), 0);
  ExpectSameTable(back, image);
  // An empty password has NUL as its first character. Only such unprotected tables are read
  // through pxlib as well; protected ones are checked by the engine's reader alone.
  if (!*c.password) {
    const PxlibTable read =
        ReadWithPxlib(to.File("COPIED.DB"), c.keyFields ? to.File("COPIED.PX") : "");
    ExpectPxlibReadsImage(read, image);
    EXPECT_EQ(read.indexUsed, c.keyFields > 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, TableFileCopy,
                         ::testing::Values(CopyCase{"Plain", 0, 700, ""},
                                           CopyCase{"Keyed", 1, 700, ""},
                                           CopyCase{"ProtectedKeyed", 1, 900, "secret"},
                                           CopyCase{"ProtectedPlain", 0, 900, "secret"},
                                           CopyCase{"EmptyPlain", 0, 0, ""},
                                           CopyCase{"EmptyKeyed", 2, 0, ""},
                                           CopyCase{"ManyBlocks", 1, 40000, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// A plain TEST may share the suite name with the TEST_P above, because the parameterised tests run
// under the prefixed name Tables/TableFileCopy.
TEST(TableFileCopy, ReplacesAnOlderTargetAndItsIndex) {
  TableDir from, to;
  ASSERT_EQ(WriteTableFile(from.File("SOURCE.DB"), Table(0, 300)), 0);
  // The older target is larger and keyed, so both a longer table file and an index that the source
  // lacks have to go.
  ASSERT_EQ(WriteTableFile(to.File("COPIED.DB"), Table(1, 5000)), 0);
  bool copied = false;
  ASSERT_EQ(CopyTableFiles(from.File("SOURCE.DB"), kPasswords, to.File("COPIED.DB"), &copied), 0);
  ASSERT_TRUE(copied);
  EXPECT_EQ(to.Names(), std::vector<std::string>{"COPIED.DB"});  // the stale index is gone
  TableImage back;
  ASSERT_EQ(ReadTableFile(to.File("COPIED.DB"), kPasswords, back), 0);
  ExpectSameTable(back, Table(0, 300));
}

TEST(TableFileCopy, LeavesATableWithPartlyFilledBlocksToBeWrittenWhole) {
  TableDir from, to;
  const std::string source = from.File("SOURCE.DB");
  ASSERT_EQ(WriteTableFile(source, Table(0, 5000)), 0);
  // A few records removed in place leave a block partly filled.
  TableBlocks table;
  FileStamp stamp;
  ASSERT_EQ(ReadTableBlocks(source, {}, table, stamp), 0);
  ApplyChange(table, {.at = 100, .erase = 3});
  ASSERT_EQ(WriteTableBlocks(source, table, stamp), 0);
  ASSERT_FALSE(table.Packed());

  // Starts as true, so the test sees that the call itself sets it to false. Return code 0 with
  // copied false means no error and no copy: the caller has to write the table another way.
  bool copied = true;
  ASSERT_EQ(CopyTableFiles(source, kPasswords, to.File("COPIED.DB"), &copied), 0);
  EXPECT_FALSE(copied);
  EXPECT_TRUE(to.Names().empty());
}

TEST(TableFileCopy, ErrorsOfTheSource) {
  TableDir from, to;
  bool copied = true;
  // 5 is the code for a table that is not there, the same one StateOf takes as an absent target.
  // The flag is cleared on this failure too.
  EXPECT_EQ(CopyTableFiles(from.File("NONE.DB"), kPasswords, to.File("COPIED.DB"), &copied), 5);
  EXPECT_FALSE(copied);
  ASSERT_EQ(WriteTableFile(from.File("SOURCE.DB"), Table(1, 10, "other")), 0);
  EXPECT_EQ(CopyTableFiles(from.File("SOURCE.DB"), kPasswords, to.File("COPIED.DB"), &copied),
            kTablePasswordError);
  EXPECT_TRUE(to.Names().empty());
}

// --- Killed at every step -----------------------------------------------------

struct KilledCopyCase {
  const char* name;
  // Without a value there is no target before the copy, and "old" then means that it is still
  // absent.
  std::optional<TableImage> old;
  TableImage source;
};

void PrintTo(const KilledCopyCase& c, std::ostream* os) {
  *os << c.name;
}

// The target's table and index bytes, or nothing when it is absent; the
// target recovered first as its next writer or reader would.
struct TargetState {
  bool exists = false;
  TableImage image;
  std::vector<uint8_t> index;
  // Fields and password are not compared; existence, records, key count and index bytes decide.
  // Two absent targets are equal through their default members.
  bool operator==(const TargetState& other) const {
    return exists == other.exists && image.records == other.image.records &&
           image.keyFields == other.image.keyFields && index == other.index;
  }
};

TargetState StateOf(const TableDir& dir) {
  TargetState state;
  const std::string db = dir.File("SALEWORK.DB");
  // Recovery must come before the listing: a killed copy may leave working files behind, and any
  // name but the table and its index fails the check below.
  EXPECT_EQ(RecoverTableFiles(db), 0);
  for (const std::string& name : dir.Names()) {
    EXPECT_TRUE(name == "SALEWORK.DB" || name == "SALEWORK.PX") << "left behind: " << name;
  }
  const ErrorCode read = ReadTableFile(db, kPasswords, state.image);
  if (read == 5) return state;
  EXPECT_EQ(read, 0);
  state.exists = true;
  if (std::filesystem::exists(dir.File("SALEWORK.PX")))
    state.index = ReadBytes(dir.File("SALEWORK.PX"));
  return state;
}

class KilledCopy : public ::testing::TestWithParam<KilledCopyCase> {};

TEST_P(KilledCopy, LeavesTheTargetOldOrNewAtEveryStep) {
  const KilledCopyCase& c = GetParam();
  TableDir from, dir;
  const std::string source = from.File("SOURCE.DB");
  ASSERT_EQ(WriteTableFile(source, c.source), 0);
  // Empties the directory first, so nothing from the round before carries over. An ASSERT in here
  // leaves only the lambda, which is why the loop checks HasFailure itself.
  auto putOld = [&] {
    for (const std::string& name : dir.Names()) std::filesystem::remove(dir.File(name));
    if (c.old) {
      ASSERT_EQ(WriteTableFile(dir.File("SALEWORK.DB"), *c.old), 0);
    }
  };
  putOld();
  const TargetState old = StateOf(dir);
  // The new state comes from writing the source whole over the old target, not from a copy, so the
  // copy is measured against an independent result.
  ASSERT_EQ(WriteTableFile(dir.File("SALEWORK.DB"), c.source), 0);
  const TargetState next = StateOf(dir);

  int oldSeen = 0, newSeen = 0;
  for (int step = 1;; ++step) {
    // The loop ends only when a round runs through unkilled; the bound turns a copy that never
    // finishes into a failure.
    ASSERT_LT(step, 1000) << "the copy never completed";
    putOld();
    const bool killed = WriteKilledAtStep(step, [&] {
      SetTableWriteStepHook(KillAtChosenStep);
      bool copied = false;
      const ErrorCode e = CopyTableFiles(source, kPasswords, dir.File("SALEWORK.DB"), &copied);
      // A call that reports no error but copied nothing is turned into error 1, so it does not
      // pass for a finished copy.
      return e ? e : copied ? ErrorCode{0} : ErrorCode{1};
    });
    ASSERT_FALSE(HasFailure());
    const TargetState state = StateOf(dir);
    const bool isOld = state == old, isNew = state == next;
    ASSERT_TRUE(isOld || isNew) << "killed before step " << step;
    // One of the two states is certain here, so "not new" means old.
    oldSeen += !isNew;
    newSeen += isNew;
    if (!killed) {
      EXPECT_TRUE(isNew);
      break;
    }
  }
  // Kills fell both before and after the commit.
  EXPECT_GT(oldSeen, 0);
  // The final round, which is not killed, adds one itself; more than one therefore proves that at
  // least one kill fell after the commit.
  EXPECT_GT(newSeen, 1);
  // The source is never touched.
  TableImage back;
  ASSERT_EQ(ReadTableFile(source, kPasswords, back), 0);
  EXPECT_TRUE(back.records == c.source.records);
}

// The pairs cover an index that is replaced, added, removed or absent throughout, and a target
// that did not exist. PlainOverKeyed also puts a small table over a much larger one.
INSTANTIATE_TEST_SUITE_P(
    Tables, KilledCopy,
    ::testing::Values(KilledCopyCase{"PlainOverPlain", Table(0, 100), Table(0, 30000)},
                      KilledCopyCase{"KeyedOverKeyed", Table(1, 50), Table(1, 30000)},
                      KilledCopyCase{"KeyedOverPlain", Table(0, 70), Table(2, 20000)},
                      KilledCopyCase{"PlainOverKeyed", Table(1, 20000), Table(0, 90)},
                      KilledCopyCase{"KeyedToNoTable", std::nullopt, Table(1, 5000)},
                      KilledCopyCase{"ProtectedKeyed", Table(1, 10, "secret"),
                                     Table(1, 8000, "secret")}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qh::test
