// A table write killed at any moment: a child process writes a table and
// is killed with SIGKILL before its n-th step that changes the disk (every
// n until the write completes), or after a number of microseconds. After
// recovery the table reads back exactly as the old or as the new content,
// a keyed table's index is the one that belongs to it, and no temporary
// file is left. Both ways of writing are killed so: a whole table written
// as new files, and a change of a few blocks written into the table in
// place under its journal.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <optional>

#include "store/CrashTestSupport.h"
#include "store/ParadoxFileTestSupport.h"
#include "store/internal/ParadoxFile.h"
#include "store/internal/ParadoxFileBlocks.h"

namespace qh::test {
namespace {

const std::vector<FieldSpec> kFields = {
    {"Number", 'A', 10}, {"Amount", 'N', 8}, {"Day", 'D', 4}, {"Cnt", 'S', 2}, {"Money", '$', 8}};

TableImage Table(uint16_t keyFields, size_t records, const char* password = "") {
  TableImage image = MakeImage(kFields, keyFields);
  image.password = password;
  FillSampleRecords(image, records);
  return image;
}

struct Scenario {
  const char* name;
  std::optional<TableImage> old;
  TableImage next;
};

// A table on disk as it must be after recovery: its records and, when
// keyed, the bytes of its index.
struct Expected {
  TableImage image;
  std::vector<uint8_t> index;
};

Expected Reference(const TableImage& image) {
  TableDir dir;
  const std::string db = dir.File("SALEWORK.DB");
  EXPECT_EQ(WriteTableFile(db, image), 0);
  Expected expected{image, {}};
  if (image.keyFields) expected.index = ReadBytes(dir.File("SALEWORK.PX"));
  return expected;
}

enum class Outcome { Old, New, Absent, Neither };

Outcome Inspect(const TableDir& dir, const std::optional<Expected>& old, const Expected& next) {
  const std::string db = dir.File("SALEWORK.DB");
  RecoverTableFiles(db);
  for (const std::string& name : dir.Names()) {
    EXPECT_TRUE(name == "SALEWORK.DB" || name == "SALEWORK.PX") << "left behind: " << name;
  }
  TableImage back;
  const ErrorCode read = ReadTableFile(db, {"secret"}, back);
  if (read == 5 && !old) return dir.Names().empty() ? Outcome::Absent : Outcome::Neither;
  if (read != 0) return Outcome::Neither;
  const bool hasIndex = std::filesystem::exists(dir.File("SALEWORK.PX"));
  const std::vector<uint8_t> index =
      hasIndex ? ReadBytes(dir.File("SALEWORK.PX")) : std::vector<uint8_t>();
  auto matches = [&](const Expected& e) {
    return back.records == e.image.records && back.keyFields == e.image.keyFields &&
           back.password == e.image.password && hasIndex == (e.image.keyFields > 0) &&
           index == e.index;
  };
  if (old && matches(*old)) return Outcome::Old;
  if (matches(next)) return Outcome::New;
  return Outcome::Neither;
}

void PutOldTable(const TableDir& dir, const std::optional<TableImage>& old) {
  for (const std::string& name : dir.Names()) std::filesystem::remove(dir.File(name));
  if (old) {
    ASSERT_EQ(WriteTableFile(dir.File("SALEWORK.DB"), *old), 0);
  }
}

void PrintTo(const Scenario& s, std::ostream* os) {
  *os << s.name;
}

class KilledWrite : public ::testing::TestWithParam<Scenario> {};

TEST_P(KilledWrite, LeavesTheOldOrTheNewTableAtEveryStep) {
  const Scenario& s = GetParam();
  std::optional<Expected> old;
  if (s.old) old = Reference(*s.old);
  const Expected next = Reference(s.next);
  TableDir dir;

  int oldSeen = 0, newSeen = 0;
  for (int step = 1;; ++step) {
    ASSERT_LT(step, 1000) << "the write never completed";
    PutOldTable(dir, s.old);
    const bool killed = WriteKilledAtStep(step, [&] {
      SetTableWriteStepHook(KillAtChosenStep);
      return WriteTableFile(dir.File("SALEWORK.DB"), s.next);
    });
    ASSERT_FALSE(HasFailure());

    const Outcome outcome = Inspect(dir, old, next);
    ASSERT_NE(outcome, Outcome::Neither) << "killed before step " << step;
    oldSeen += outcome != Outcome::New;
    newSeen += outcome == Outcome::New;
    if (!killed) {
      EXPECT_EQ(outcome, Outcome::New);
      break;
    }
  }
  // Kills fell both before and after the commit.
  EXPECT_GT(oldSeen, 0);
  EXPECT_GT(newSeen, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, KilledWrite,
    ::testing::Values(Scenario{"PlainReplacesPlain", Table(0, 100), Table(0, 30000)},
                      Scenario{"KeyedReplacesKeyed", Table(1, 50), Table(1, 30000)},
                      Scenario{"PlainBecomesKeyed", Table(0, 70), Table(2, 20000)},
                      Scenario{"KeyedBecomesPlain", Table(1, 20000), Table(0, 90)},
                      Scenario{"NewKeyedTable", std::nullopt, Table(1, 5000)},
                      Scenario{"ProtectedKeyed", Table(1, 10, "secret"), Table(1, 8000, "secret")}),
    [](const auto& info) { return std::string(info.param.name); });

// Kills at moments chosen by time rather than by step, over a larger write.
TEST(KilledWriteByTime, LeavesTheOldOrTheNewTable) {
  const std::optional<TableImage> oldImage = Table(1, 1000);
  const TableImage nextImage = Table(1, 60000);
  const std::optional<Expected> old = Reference(*oldImage);
  const Expected next = Reference(nextImage);
  TableDir dir;
  for (int i = 0; i < 24; ++i) {
    PutOldTable(dir, oldImage);
    WriteKilledAfter(static_cast<useconds_t>(i * 500),
                     [&] { return WriteTableFile(dir.File("SALEWORK.DB"), nextImage); });
    ASSERT_FALSE(::testing::Test::HasFailure());
    ASSERT_NE(Inspect(dir, old, next), Outcome::Neither) << "killed after " << i * 500 << " us";
  }
}

// --- Changes written in place -------------------------------------------

// Every file written from here carries the same time, so that the same
// change gives the same bytes.
class FixedWriteTime {
 public:
  FixedWriteTime() { SetTableWriteTime(1700000000); }
  ~FixedWriteTime() { SetTableWriteTime(0); }
};

struct InPlaceScenario {
  const char* name;
  TableImage old;
  SmallChange change;
};

void PrintTo(const InPlaceScenario& s, std::ostream* os) {
  *os << s.name;
}

// A table's files: its .DB and, when keyed, its .PX.
struct Files {
  std::vector<uint8_t> db, px;
};

Files FilesIn(const TableDir& dir) {
  Files files{ReadBytes(dir.File("SALEWORK.DB")), {}};
  if (std::filesystem::exists(dir.File("SALEWORK.PX")))
    files.px = ReadBytes(dir.File("SALEWORK.PX"));
  return files;
}

ino_t Inode(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Reads the table in its blocks, makes the change and writes it back; the
// hook (when given) is called before every step that changes the disk.
ErrorCode ChangeInPlace(const std::string& db, const SmallChange& change, void (*hook)()) {
  TableBlocks table;
  FileStamp stamp;
  if (ErrorCode e = ReadTableBlocks(db, {"secret"}, table, stamp)) return e;
  ApplyChange(table, change);
  SetTableWriteStepHook(hook);
  return WriteTableBlocks(db, table, stamp);
}

// The files before and after the change, the change written uninterrupted
// (and in place).
std::pair<Files, Files> InPlaceReference(const InPlaceScenario& s) {
  TableDir dir;
  const std::string db = dir.File("SALEWORK.DB");
  EXPECT_EQ(WriteTableFile(db, s.old), 0);
  const Files old = FilesIn(dir);
  const ino_t inode = Inode(db);
  EXPECT_EQ(ChangeInPlace(db, s.change, nullptr), 0);
  EXPECT_EQ(Inode(db), inode) << "not written in place";
  return {old, FilesIn(dir)};
}

// The old table is the old file exactly: blocks past its end reach the
// file only after the commit, so that other Paradox readers never find it
// longer than its header says. A reader that comes before the recovery
// (because another process holds the table's write lock, or the recovery
// cannot write) reads the table that the recovery then makes; pxlib reads
// the table once it is recovered.
Outcome InspectInPlace(const TableDir& dir, const Files& old, const Files& next) {
  const std::string db = dir.File("SALEWORK.DB");
  TableImage early;
  EXPECT_EQ(ReadTableFile(db, {"secret"}, early), 0) << "read before the recovery";
  EXPECT_EQ(RecoverTableFiles(db), 0);
  TableImage recovered;
  if (ReadTableFile(db, {"secret"}, recovered) == 0) {
    EXPECT_TRUE(early.records == recovered.records) << "read before the recovery";
  }
  for (const std::string& name : dir.Names()) {
    EXPECT_TRUE(name == "SALEWORK.DB" || name == "SALEWORK.PX") << "left behind: " << name;
  }
  TableImage back;
  if (ReadTableFile(db, {"secret"}, back) != 0) return Outcome::Neither;
  EXPECT_TRUE(ReadWithPxlib(db).opened);
  const Files now = FilesIn(dir);
  if (now.db == next.db && now.px == next.px) return Outcome::New;
  return now.db == old.db && now.px == old.px ? Outcome::Old : Outcome::Neither;
}

class KilledInPlaceWrite : public ::testing::TestWithParam<InPlaceScenario> {};

TEST_P(KilledInPlaceWrite, LeavesTheOldOrTheNewTableAtEveryStep) {
  const InPlaceScenario& s = GetParam();
  FixedWriteTime fixed;
  const auto [old, next] = InPlaceReference(s);
  TableDir dir;
  const std::string db = dir.File("SALEWORK.DB");

  int oldSeen = 0, newSeen = 0;
  for (int step = 1;; ++step) {
    ASSERT_LT(step, 1000) << "the write never completed";
    PutOldTable(dir, s.old);
    const bool killed =
        WriteKilledAtStep(step, [&] { return ChangeInPlace(db, s.change, KillAtChosenStep); });
    ASSERT_FALSE(HasFailure());
    const Outcome outcome = InspectInPlace(dir, old, next);
    ASSERT_NE(outcome, Outcome::Neither) << "killed before step " << step;
    oldSeen += outcome == Outcome::Old;
    newSeen += outcome == Outcome::New;
    if (!killed) {
      EXPECT_EQ(outcome, Outcome::New);
      break;
    }
  }
  EXPECT_GT(oldSeen, 0);
  EXPECT_GT(newSeen, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, KilledInPlaceWrite,
    ::testing::Values(InPlaceScenario{"ContractLinesReplaced", Table(0, 30000), {15000, 16, 16, 0}},
                      InPlaceScenario{"LastLinesRemoved", Table(0, 30000), {29900, 100, 0, 0}},
                      InPlaceScenario{"ListRecordReplaced", Table(1, 20000), {10000, 1, 1, 1}},
                      InPlaceScenario{"FullBlockSplit", Table(1, 6300), {630, 0, 5, 0}},
                      InPlaceScenario{
                          "ProtectedKeyed", Table(1, 8000, "secret"), {4000, 70, 3, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KilledInPlaceWriteByTime, LeavesTheOldOrTheNewTable) {
  const InPlaceScenario s{"", Table(1, 30000), {15000, 20, 20, 4}};
  FixedWriteTime fixed;
  const auto [old, next] = InPlaceReference(s);
  TableDir dir;
  const std::string db = dir.File("SALEWORK.DB");
  for (int i = 0; i < 24; ++i) {
    PutOldTable(dir, s.old);
    WriteKilledAfter(static_cast<useconds_t>(i * 150),
                     [&] { return ChangeInPlace(db, s.change, nullptr); });
    ASSERT_FALSE(::testing::Test::HasFailure());
    ASSERT_NE(InspectInPlace(dir, old, next), Outcome::Neither)
        << "killed after " << i * 150 << " us";
  }
}

// A journal that committed but was since damaged is not written into the
// table: the kill comes right after the commit, before the table is
// touched, and the journal is then spoilt in one of several ways.
std::string g_journal;

void KillOnceCommitted() {
  const std::vector<uint8_t> bytes = ReadBytes(g_journal);
  static const char kMark[] = "COMMIT\n";
  if (bytes.size() > 56 && std::equal(kMark, kMark + 7, bytes.end() - 56)) raise(SIGKILL);
}

TEST(KilledInPlaceWrite, ACommittedJournalIsWrittenIntoTheTableUnlessItIsDamaged) {
  struct Case {
    const char* name;
    void (*spoil)(std::vector<uint8_t>&);
    Outcome expected;
  } cases[] = {
      {"Intact", [](std::vector<uint8_t>&) {}, Outcome::New},
      {"BlockByteChanged", [](std::vector<uint8_t>& b) { b[b.size() - 100] ^= 1; }, Outcome::Old},
      {"HeaderByteChanged", [](std::vector<uint8_t>& b) { b[40] ^= 1; }, Outcome::Old},
      {"CommitMarkCut", [](std::vector<uint8_t>& b) { b.resize(b.size() - 3); }, Outcome::Old},
      {"CommitMarkWrong", [](std::vector<uint8_t>& b) { b[b.size() - 1] ^= 1; }, Outcome::Old},
      {"Empty", [](std::vector<uint8_t>& b) { b.clear(); }, Outcome::Old},
  };
  const InPlaceScenario s{"", Table(1, 20000), {10000, 2, 2, 2}};
  FixedWriteTime fixed;
  const auto [old, next] = InPlaceReference(s);
  TableDir dir;
  const std::string db = dir.File("SALEWORK.DB");
  g_journal = db + ".jnl";
  for (const Case& c : cases) {
    PutOldTable(dir, s.old);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(ChangeInPlace(db, s.change, KillOnceCommitted) == 0 ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << c.name;
    std::vector<uint8_t> journal = ReadBytes(g_journal);
    c.spoil(journal);
    WriteBytes(g_journal, journal);
    EXPECT_EQ(InspectInPlace(dir, old, next), c.expected) << c.name;
  }
}

// A committed journal that cannot be read for the moment (here no file
// can be opened) is kept for a later recovery, not taken for one that
// never committed.
TEST(KilledInPlaceWrite, AJournalThatCannotBeReadForNowIsKept) {
  const InPlaceScenario s{"", Table(1, 20000), {10000, 2, 2, 2}};
  FixedWriteTime fixed;
  const auto [old, next] = InPlaceReference(s);
  TableDir dir;
  const std::string db = dir.File("SALEWORK.DB");
  g_journal = db + ".jnl";
  PutOldTable(dir, s.old);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(ChangeInPlace(db, s.change, KillOnceCommitted) == 0 ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));

  rlimit saved{};
  getrlimit(RLIMIT_NOFILE, &saved);
  const int lowestFree = dup(0);
  close(lowestFree);
  rlimit none = saved;
  none.rlim_cur = static_cast<rlim_t>(lowestFree);
  setrlimit(RLIMIT_NOFILE, &none);
  const ErrorCode recovered = RecoverTableFiles(db);
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_NE(recovered, 0);
  EXPECT_TRUE(std::filesystem::exists(g_journal));
  EXPECT_EQ(InspectInPlace(dir, old, next), Outcome::New);
}

// A committed journal that a crash left beside a table whose file was then
// replaced (a backup copied over it, another program's write) belongs to
// the file that is gone: neither a reader nor the recovery puts it into
// the file now there, which is complete by itself.
TEST(KilledInPlaceWrite, AJournalIsNotWrittenIntoAFileThatReplacedItsOwn) {
  struct Case {
    const char* name;
    size_t records;  // of the table put in the file's place
    bool sameFile;   // its bytes written into the file rather than renamed over it
  } cases[] = {
      {"RenamedOverIt", 20000, false},
      {"CopiedIntoIt", 15000, true},
      {"CopiedIntoItAtTheSameSize", 20000, true},
  };
  const InPlaceScenario s{"", Table(1, 20000), {10000, 2, 2, 2}};
  FixedWriteTime fixed;
  InPlaceReference(s);
  TableDir dir, elsewhere;
  const std::string db = dir.File("SALEWORK.DB");
  g_journal = db + ".jnl";
  for (const Case& c : cases) {
    PutOldTable(dir, s.old);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(ChangeInPlace(db, s.change, KillOnceCommitted) == 0 ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << c.name;

    // The replacement: other records in a table of the same shape.
    TableImage replacement = Table(1, c.records);
    for (size_t i = 0; i < replacement.RecordCount(); ++i) replacement.Record(i)[9] = 'R';
    const std::string other = elsewhere.File("SALEWORK.DB");
    ASSERT_EQ(WriteTableFile(other, replacement), 0);
    if (c.sameFile) {
      WriteBytes(db, ReadBytes(other));
    } else {
      std::filesystem::rename(other, db);
    }
    const std::vector<uint8_t> index = ReadBytes(elsewhere.File("SALEWORK.PX"));
    WriteBytes(dir.File("SALEWORK.PX"), index);

    TableImage back;
    ASSERT_EQ(ReadTableFile(db, {}, back), 0) << c.name;
    EXPECT_TRUE(back.records == replacement.records) << c.name << ", before the recovery";
    EXPECT_EQ(RecoverTableFiles(db), 0) << c.name;
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"SALEWORK.DB", "SALEWORK.PX"})) << c.name;
    EXPECT_EQ(ReadTableFile(db, {}, back), 0) << c.name;
    EXPECT_TRUE(back.records == replacement.records) << c.name;
    EXPECT_TRUE(ReadBytes(dir.File("SALEWORK.PX")) == index) << c.name;
  }
}

}  // namespace
}  // namespace qh::test
