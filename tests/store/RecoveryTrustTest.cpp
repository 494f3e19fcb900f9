// Recovery uses only what checks out. A writer is killed at a chosen moment
// of a change (its journal committed and none, some or all of it written
// into the table; its new files complete under their marker, before or
// after the first rename), then a journal, a new file, a marker or a group
// record is damaged, and recovery runs. For every case: the table is old,
// new, or reported as damaged and left exactly as it was; never lost,
// never silently changed; and no file of another name is touched.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <map>

#include "store/CrashTestSupport.h"
#include "store/EngineErrors.h"
#include "store/ParadoxFileTestSupport.h"
#include "store/internal/ParadoxFile.h"
#include "store/internal/ParadoxFileBlocks.h"

namespace qh::test {
namespace {

const std::vector<FieldSpec> kFields = {
    {"Number", 'A', 10}, {"Amount", 'N', 8}, {"Day", 'D', 4}, {"Cnt", 'S', 2}, {"Money", '$', 8}};

TableImage Table(uint16_t keyFields, size_t records) {
  TableImage image = MakeImage(kFields, keyFields);
  FillSampleRecords(image, records);
  return image;
}

// A change of several blocks in the middle of a keyed table, written in
// place under its journal.
const SmallChange kChange{10000, 70, 3, 2};

ErrorCode ChangeInPlace(const std::string& db, void (*hook)()) {
  TableBlocks table;
  FileStamp stamp;
  if (ErrorCode e = ReadTableBlocks(db, {}, table, stamp)) return e;
  ApplyChange(table, kChange);
  SetTableWriteStepHook(hook);
  return WriteTableBlocks(db, table, stamp);
}

// The writer is killed at the chosen step counted from the first step
// after its journal committed (1 and 2 sync it and its directory, 3 writes
// the header into the table, 4 the first block, ...), or after the marker
// of a whole write is complete (1 syncs it, 2 the directory, 3 renames the
// new table in, 4 the new index).
std::string g_watched;
int g_afterCommit = 0;
int g_killAfter = 0;

bool WatchedFileComplete() {
  const std::vector<uint8_t> bytes = ReadBytes(g_watched);
  static const char kMark[] = "COMMIT\n";
  static const char kEnd[] = "\nend\n";
  if (bytes.size() > 56 && std::equal(kMark, kMark + 7, bytes.end() - 56)) return true;
  return bytes.size() > 5 && std::equal(kEnd, kEnd + 5, bytes.end() - 5);
}

void KillAfterCommit() {
  if (g_afterCommit == 0 && !WatchedFileComplete()) return;
  if (++g_afterCommit == g_killAfter) raise(SIGKILL);
}

void RunKilled(const std::function<ErrorCode()>& write, const std::string& watched, int killAfter) {
  g_watched = watched;
  g_killAfter = killAfter;
  g_afterCommit = 0;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(write() == 0 ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer was not killed";
}

// The journal's pages: they lie before the 56-byte commit mark, their
// count and size in the journal's prefix.
size_t PageSize(const std::vector<uint8_t>& journal) {
  return journal[20] | journal[21] << 8;
}
size_t FirstPage(const std::vector<uint8_t>& journal) {
  const size_t count = journal[24] | journal[25] << 8;
  return journal.size() - 56 - count * PageSize(journal);
}

// Damaged: reported (6) and every file left as it is, the table out of
// reach; IndexDamaged: the same, the new table in place and read, only its
// new index (still to be renamed in) damaged.
enum class Expect { Old, New, Damaged, IndexDamaged };

struct Case {
  const char* name;
  bool wholeWrite;  // the table written whole as new files (else in place)
  int killAfter;
  // Spoils the files beside the table after the kill.
  std::function<void(const TableDir&)> spoil;
  Expect expected;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

void Flip(const std::string& path, size_t at) {
  std::vector<uint8_t> bytes = ReadBytes(path);
  ASSERT_LT(at, bytes.size());
  bytes[at] ^= 0x5A;
  WriteBytes(path, bytes);
}

void Cut(const std::string& path, size_t size) {
  std::vector<uint8_t> bytes = ReadBytes(path);
  bytes.resize(size);
  WriteBytes(path, bytes);
}

void Rewrite(const std::string& path, const std::string& from, const std::string& to) {
  std::vector<uint8_t> bytes = ReadBytes(path);
  std::string text(bytes.begin(), bytes.end());
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::string Journal(const TableDir& dir) {
  return dir.File("SALEWORK.DB.jnl");
}

const Case kCases[] = {
    // In place, the table still untouched: a journal that does not check
    // out is forgotten.
    {"JournalPageDamagedTableUntouched", false, 3,
     [](const TableDir& d) { Flip(Journal(d), ReadBytes(Journal(d)).size() - 100); }, Expect::Old},
    {"JournalHeaderDamagedTableUntouched", false, 3,
     [](const TableDir& d) { Flip(Journal(d), 40); }, Expect::Old},
    {"JournalCutTableUntouched", false, 3,
     [](const TableDir& d) { Cut(Journal(d), ReadBytes(Journal(d)).size() / 2); }, Expect::Old},
    // In place, header and first block written: a whole journal completes
    // the change; a damaged block already in the table is not needed; one
    // still to be written, or a journal cut short, leaves the table out of
    // reach as it is.
    {"TornTableWholeJournal", false, 5, [](const TableDir&) {}, Expect::New},
    {"TornTableJournalBlockAlreadyWrittenDamaged", false, 5,
     [](const TableDir& d) { Flip(Journal(d), FirstPage(ReadBytes(Journal(d))) + 7); },
     Expect::New},
    {"TornTableJournalBlockStillToWriteDamaged", false, 5,
     [](const TableDir& d) { Flip(Journal(d), ReadBytes(Journal(d)).size() - 100); },
     Expect::Damaged},
    {"TornTableJournalHeaderDamaged", false, 5, [](const TableDir& d) { Flip(Journal(d), 40); },
     Expect::Damaged},
    {"TornTableJournalCut", false, 5,
     [](const TableDir& d) { Cut(Journal(d), ReadBytes(Journal(d)).size() - 30); },
     Expect::Damaged},
    // Whole, marker complete, nothing renamed yet: a new file that is not
    // the one written is never renamed in.
    {"NewTableDamaged", true, 3, [](const TableDir& d) { Flip(d.File("SALEWORK.DB.new"), 5000); },
     Expect::Old},
    {"NewTableCut", true, 3, [](const TableDir& d) { Cut(d.File("SALEWORK.DB.new"), 4096); },
     Expect::Old},
    {"NewIndexDamaged", true, 3, [](const TableDir& d) { Flip(d.File("SALEWORK.DB.px.new"), 100); },
     Expect::Old},
    // The new table is in, its index still to come and damaged: left as is.
    {"NewIndexDamagedAfterTheTable", true, 4,
     [](const TableDir& d) { Flip(d.File("SALEWORK.DB.px.new"), 100); }, Expect::IndexDamaged},
    // A marker may name only the table's own files.
    {"MarkerNamesAnotherTable", true, 3,
     [](const TableDir& d) { Rewrite(d.File("SALEWORK.DB.commit"), "SALEWORK.PX", "SALENAME.DB"); },
     Expect::Old},
    {"MarkerNamesAnotherDirectory", true, 3,
     [](const TableDir& d) {
       Rewrite(d.File("SALEWORK.DB.commit"), "SALEWORK.PX", "../SALEWORK.PX");
     },
     Expect::Old},
    {"MarkerNamesAGroupThatIsAnotherFile", true, 3,
     [](const TableDir& d) { Rewrite(d.File("SALEWORK.DB.commit"), "\n-\n", "\nSALENAME.DB\n"); },
     Expect::Old},
};

class DamagedRecoveryFiles : public ::testing::TestWithParam<Case> {};

TEST_P(DamagedRecoveryFiles, LeaveTheTableOldNewOrReportedAsItIs) {
  const Case& c = GetParam();
  const TableImage old = c.wholeWrite ? Table(1, 3000) : Table(1, 20000);
  TableImage changed = c.wholeWrite ? Table(1, 5000) : old;
  TableDir dir;
  const std::string db = dir.File("SALEWORK.DB");
  if (!c.wholeWrite) {
    ASSERT_EQ(WriteTableFile(db, old), 0);
    ASSERT_EQ(ChangeInPlace(db, nullptr), 0);
    ASSERT_EQ(ReadTableFile(db, {}, changed), 0);
  }
  ASSERT_EQ(WriteTableFile(db, old), 0);
  // Files of other names beside the table.
  const std::vector<uint8_t> bystander = {'k', 'e', 'e', 'p'};
  WriteBytes(dir.File("SALENAME.DB"), bystander);
  WriteBytes(dir.File("NOTES.TXT"), bystander);

  if (c.wholeWrite) {
    RunKilled(
        [&] {
          SetTableWriteStepHook(KillAfterCommit);
          return WriteTableFile(db, changed);
        },
        dir.File("SALEWORK.DB.commit"), c.killAfter);
  } else {
    RunKilled([&] { return ChangeInPlace(db, KillAfterCommit); }, Journal(dir), c.killAfter);
  }
  ASSERT_FALSE(HasFailure());
  c.spoil(dir);
  ASSERT_FALSE(HasFailure());
  std::map<std::string, std::vector<uint8_t>> before;
  for (const std::string& name : dir.Names()) before[name] = ReadBytes(dir.File(name));

  const ErrorCode recovered = RecoverTableFiles(db);
  TableImage back;
  const ErrorCode read = ReadTableFile(db, {}, back);
  if (c.expected == Expect::Damaged || c.expected == Expect::IndexDamaged) {
    EXPECT_EQ(recovered, EngineError::TableCorrupt);
    if (c.expected == Expect::Damaged) {
      EXPECT_EQ(read, EngineError::TableCorrupt);
    } else {
      ASSERT_EQ(read, 0);
      EXPECT_TRUE(back.records == changed.records);
    }
    std::map<std::string, std::vector<uint8_t>> after;
    for (const std::string& name : dir.Names()) after[name] = ReadBytes(dir.File(name));
    EXPECT_TRUE(after == before) << "a damaged change is left as it is";
  } else {
    EXPECT_EQ(recovered, 0);
    ASSERT_EQ(read, 0);
    EXPECT_TRUE(back.records == (c.expected == Expect::New ? changed : old).records);
    EXPECT_FALSE(TableWriteInterrupted(db));
    const PxlibTable pxlib = ReadWithPxlib(db);
    EXPECT_TRUE(pxlib.opened);
    EXPECT_TRUE(pxlib.records == back.records);
  }
  EXPECT_TRUE(ReadBytes(dir.File("SALENAME.DB")) == bystander);
  EXPECT_TRUE(ReadBytes(dir.File("NOTES.TXT")) == bystander);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedRecoveryFiles, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qh::test
