// The instance's private scratch directory: which tables live there, that
// it is this process's alone and goes with it, and that a start removes
// what instances that are gone left behind, never what a running one uses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "ParadoxFileTestSupport.h"
#include "TableStoreTestSupport.h"
#include "store/ScratchDirectory.h"
#include "store/internal/FieldCodec.h"
#include "store/internal/ParadoxFileFormat.h"

namespace qh {
namespace {

namespace fs = std::filesystem;
using test::EngineTest;

// Checks where the engine puts scratch tables and files, who can see them and when they vanish,
// using real directories, forked processes and injected write failures. Tables are made through
// the table calls, closed so that they are written, then read back as raw bytes, through pxlib or
// through the engine itself. The working directory and the running engine are shared state: a
// process gets its own directory under Base() on first use and loses it at EngineExit. Tests that
// stop the engine start it again before they end, and forked children leave by _exit, so they
// never run on into the rest of the test program.
class ScratchDirectoryTest : public EngineTest {
 protected:
  // Worked out from the working directory on each call. An instance that has used scratch accounts
  // for two entries here, its directory and a lock file beside it, which is what the entry counts
  // in the tests below rest on.
  fs::path Base() { return fs::current_path() / ".qiheng-scratch"; }
  void CreateScratch(const char* path) { Create(path, {"Code"}, {"A10"}); }
};

// The table name has to match as a whole, in either case and with or without .DB: TEMP and
// TMPTABLES are ordinary names. A leading .\, a directory or a drive also makes a scratch name
// ordinary.
TEST_F(ScratchDirectoryTest, OnlyTheScratchTablesNamedBareResolveIntoIt) {
  struct Case {
    const char* path;
    bool scratch;
  };
  const Case cases[] = {{"SALETEMP", true},     {"saletemp.db", true},     {"SUPLTEMP", true},
                        {"TMPTABLE", true},     {"RLTTABLE", true},        {"DELTABLE", true},
                        {".\\SALETEMP", false}, {"DATA\\SALETEMP", false}, {"C:SALETEMP", false},
                        {"SALECNTC", false},    {"TEMP", false},           {"TMPTABLES", false}};
  // Gives drive C a directory to stand for, so that C:SALETEMP has somewhere to resolve to other
  // than the scratch directory.
  SetDriveMap({{'C', fs::current_path().string()}});
  const std::string scratch = ScratchDirectory();
  ASSERT_FALSE(scratch.empty());
  for (const Case& c : cases) {
    TablePath resolved;
    const ErrorCode e = ResolveTablePath(c.path, resolved);
    // A refused name leaves nothing in resolved worth comparing, so it only has to be one that was
    // not expected to be scratch.
    if (e == EngineError::InvalidTableName) {
      EXPECT_FALSE(c.scratch) << c.path;
      continue;
    }
    ASSERT_EQ(e, 0) << c.path;
    EXPECT_EQ(resolved.scratch, c.scratch) << c.path;
    // Flag and directory are checked separately, so a path marked scratch but placed elsewhere
    // fails, and so does the reverse.
    EXPECT_EQ(resolved.directory == scratch, c.scratch) << c.path;
  }
}

TEST_F(ScratchDirectoryTest, IsPrivateHoldsTablesAndFilesAndGoesWhenTheEngineStops) {
  // Asking for a path is enough to make the directory: the stat below succeeds before any table
  // has been created.
  const std::string report = ScratchFilePath("REPORT_0.FIL");
  ASSERT_FALSE(report.empty());
  const fs::path directory = fs::path(report).parent_path();
  EXPECT_EQ(directory.parent_path(), Base());
  struct stat st;
  ASSERT_EQ(stat(directory.c_str(), &st), 0);
  // The mask keeps only the permission bits, dropping the file type that st_mode also carries.
  // 0700 leaves group and others no access at all.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::ofstream(report) << "page\n";
  CreateScratch("SALETEMP");
  EXPECT_TRUE(fs::exists(directory / "SALETEMP.DB"));
  // The relative name is looked up in the working directory, where an ordinary table of that name
  // would have gone.
  EXPECT_FALSE(fs::exists("SALETEMP.DB"));
  EXPECT_EQ(ScratchFilePath("CNTCTEXT.FIL"), (directory / "CNTCTEXT.FIL").string());

  ASSERT_EQ(EngineExit(), 0);
  EXPECT_FALSE(fs::exists(directory));
  // The base itself stays, since is_empty throws on a missing path, but the lock file must have
  // gone along with the directory.
  EXPECT_TRUE(fs::is_empty(Base()));
  ASSERT_EQ(EngineInit(), 0);
}

// Only this process writes its scratch tables, and a crash discards them
// with their directory: they are written whole without a lock file, a
// commit marker or a journal, and are still tables any reader reads.
TEST_F(ScratchDirectoryTest, ScratchTablesAreWrittenWholeWithoutLockMarkerOrJournal) {
  // 28-byte records in 14 blocks of 2 KiB.
  constexpr int kRecords = 1000;
  const fs::path directory = ScratchDirectory();
  // Both kinds are written because only the keyed one has an index. They need different names, as
  // the first table's files are still in the directory when the second one's are listed by prefix.
  for (const uint16_t keyFields : {0, 1}) {
    const char* name = keyFields ? "SALETEMP" : "TMPTABLE";
    Create(name, {"Code", "Amount"}, {"A20", "N"}, keyFields);
    TableHandle table;
    RecordHandle buffer;
    Open(name, &table, &buffer);
    for (int i = 0; i < kRecords; ++i) {
      // Starting at 10000 keeps the numbers at five digits, XS10000 to XS10999, so key order
      // equals insertion order and record 7 is the same record with or without a key.
      ASSERT_EQ(FieldPutText(buffer, 1, ("XS" + std::to_string(10000 + i)).c_str()), 0);
      ASSERT_EQ(FieldPutNumber(buffer, 2, i), 0);
      ASSERT_EQ(RecordInsert(table, buffer), 0);
    }
    // Looked for while the table is still open, as a lock file that exists only during use would
    // not show in the listing after the close.
    EXPECT_FALSE(fs::exists(directory / (std::string(name) + ".LCK"))) << name;
    ASSERT_EQ(TableClose(table), 0);
    // A small change of a large table, which a shared table writes in place.
    ASSERT_EQ(TableOpen(name, &table), 0);
    ASSERT_EQ(RecordGoto(table, 7), 0);
    ASSERT_EQ(RecordGet(table, buffer), 0);
    // The other amounts run from 0 to 999, so -1 can only come from this update.
    ASSERT_EQ(FieldPutNumber(buffer, 2, -1), 0);
    ASSERT_EQ(RecordUpdate(table, buffer), 0);
    ASSERT_EQ(TableClose(table), 0);
    ASSERT_EQ(RecordBufferClose(buffer), 0);

    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(directory)) {
      if (entry.path().filename().string().starts_with(name)) {
        files.push_back(entry.path().filename().string());
      }
    }
    // Directory iteration has no set order, so the names are sorted before they are compared with
    // the exact list. Any extra file that starts with the table's name fails the test.
    std::sort(files.begin(), files.end());
    const std::string db = std::string(name) + ".DB", px = std::string(name) + ".PX";
    const std::vector<std::string> expected =
        keyFields ? std::vector<std::string>{db, px} : std::vector<std::string>{db};
    EXPECT_EQ(files, expected);
    const test::PxlibTable read =
        test::ReadWithPxlib(directory / db, keyFields ? (directory / px).string() : "");
    ASSERT_TRUE(read.opened) << name;
    EXPECT_EQ(read.recordCount, kRecords) << name;
    EXPECT_EQ(read.indexUsed, keyFields == 1) << name;
    ASSERT_EQ(read.records.size(), size_t{kRecords} * 28);
    // Records count from 1 in the engine and from 0 in the raw bytes: record 7 starts at 6 * 28 =
    // 168, and its amount follows the 20-byte code, at 188.
    const double changed = DecodeNumber(read.records.data() + 6 * 28 + 20);
    EXPECT_EQ(changed, -1) << name;
  }
}

TEST_F(ScratchDirectoryTest, AScratchTableWhoseWriteFailsKeepsItsFilesAsTheyWere) {
  CreateScratch("TMPTABLE");
  TableHandle table;
  RecordHandle buffer;
  Open("TMPTABLE", &table, &buffer);
  InsertTexts(table, buffer, {"A1", "A2", "A3"});
  ASSERT_EQ(TableClose(table), 0);
  const fs::path db = fs::path(ScratchDirectory()) / "TMPTABLE.DB";
  const std::vector<uint8_t> before = test::ReadBytes(db);

  ASSERT_EQ(TableOpen("TMPTABLE", &table), 0);
  // These inserts succeed, as the new records reach the file only at the close. 3000 records of 10
  // bytes need about 30000 bytes, far more than the 4096 the limit allows beyond the old size.
  for (int i = 0; i < 3000; ++i) {
    ASSERT_EQ(FieldPutText(buffer, 1, "B"), 0);
    ASSERT_EQ(RecordInsert(table, buffer), 0);
  }
  {
    // The limit lives only for this block, so it covers the close alone and neither the inserts
    // before it nor the reads after it.
    test::FileSizeLimit limit(before.size() + 4096);
    EXPECT_EQ(TableClose(table), EngineError::DiskFull);
  }
  EXPECT_EQ(test::ReadBytes(db), before);
  EXPECT_FALSE(fs::exists(db.string() + ".new"));
  Open("TMPTABLE", &table, &buffer);
  EXPECT_EQ(Column(table, buffer, 1), (std::vector<std::string>{"A1", "A2", "A3"}));
}

// A scratch table is written back over its own files: a table that grows,
// shrinks, is emptied and grows again reads back exactly at every step, its
// file just as long as its header and blocks say, its index beside it.
TEST_F(ScratchDirectoryTest, AScratchTableWrittenOverItsFilesReadsAsWrittenAtEverySize) {
  const fs::path directory = ScratchDirectory();
  struct Step {
    int insert;  // records added (or, when negative, removed from the end)
    bool empty;  // the table emptied first
  };
  // The record counts after the steps are 1000, 10, 0, 500 and 499.
  const Step steps[] = {{1000, false}, {-990, false}, {0, true}, {500, false}, {-1, false}};
  for (const uint16_t keyFields : {0, 1}) {
    const char* name = keyFields ? "SALETEMP" : "TMPTABLE";
    Create(name, {"Code", "Amount"}, {"A20", "N"}, keyFields);
    const fs::path db = directory / (std::string(name) + ".DB");
    const fs::path px = directory / (std::string(name) + ".PX");
    std::vector<std::string> expected;
    // Not reset when the table is emptied, so codes keep rising, up to XS11499. Key order then
    // equals insertion order, and a record left over from an earlier step cannot pass for a new
    // one.
    int next = 0;
    for (const Step& step : steps) {
      if (step.empty) {
        ASSERT_EQ(TableEmpty(name), 0);
        expected.clear();
      }
      TableHandle table;
      RecordHandle buffer;
      Open(name, &table, &buffer);
      for (int i = 0; i < step.insert; ++i, ++next) {
        expected.push_back("XS" + std::to_string(10000 + next));
        ASSERT_EQ(FieldPutText(buffer, 1, expected.back().c_str()), 0);
        ASSERT_EQ(FieldPutNumber(buffer, 2, next), 0);
        ASSERT_EQ(RecordInsert(table, buffer), 0);
      }
      // Runs only for negative steps, as the loop above runs only for positive ones. Going to the
      // record numbered expected.size() reaches the last one, so file and list lose the same
      // entry.
      for (int i = 0; i < -step.insert; ++i) {
        ASSERT_EQ(RecordGoto(table, static_cast<int32_t>(expected.size())), 0);
        ASSERT_EQ(RecordDelete(table), 0);
        expected.pop_back();
      }
      ASSERT_EQ(RecordBufferClose(buffer), 0);
      ASSERT_EQ(TableClose(table), 0);

      const std::vector<uint8_t> bytes = test::ReadBytes(db);
      // The fields read below lie in the common header, so a shorter file has to stop the test
      // before they are read.
      ASSERT_GE(bytes.size(), paradox::kCommonHeaderSize);
      const size_t headerSize = paradox::Get16(bytes.data() + paradox::at::headerSize);
      const size_t blockSize = bytes[paradox::at::blockKiB] * 1024u;
      const size_t blocks = paradox::Get16(bytes.data() + paradox::at::fileBlocks);
      // Equality, not a minimum: after the fall from 1000 records to 10, a file written over but
      // not shortened would still carry its old tail.
      EXPECT_EQ(bytes.size(), headerSize + blocks * blockSize) << name << " " << expected.size();
      const test::PxlibTable read =
          test::ReadWithPxlib(db, keyFields ? px.string() : std::string());
      ASSERT_TRUE(read.opened) << name;
      EXPECT_EQ(read.indexUsed, keyFields == 1) << name;
      // Must stop the test on a mismatch, because the loop below indexes the raw records by the
      // expected count.
      ASSERT_EQ(read.recordCount, static_cast<int>(expected.size())) << name;
      for (size_t i = 0; i < expected.size(); ++i) {
        const char* code = reinterpret_cast<const char*>(read.records.data() + i * 28);
        // A code that fills all 20 bytes has no terminating zero, so the search for its end is
        // bounded by the field size.
        ASSERT_EQ(std::string(code, strnlen(code, 20)), expected[i]) << name << " " << i;
      }
      EXPECT_EQ(fs::exists(px), keyFields == 1) << name;
    }
  }
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(directory)) {
    left.push_back(entry.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"SALETEMP.DB", "SALETEMP.PX", "TMPTABLE.DB"}));
}

// From the step of the write where the failure is put on, every write into
// the file fails as on a full disk: its descriptor is put onto /dev/full.
struct FailingWrite {
  // Compared with the link text under /proc/self/fd, so it has to be the absolute path of the
  // file. The state is static because the hook is a plain function pointer and can carry none of
  // its own.
  static inline std::string path;
  static inline int failAt = 0, steps = 0;
  static inline bool failed = false;
  static void AtStep() {
    // Only the step equal to failAt acts, but counting goes on. A final count below failAt tells
    // the test that the write ended before the failure was reached.
    if (++steps != failAt) return;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      // A link that cannot be read gives an empty path, which does not match, so the error needs
      // no handling of its own.
      if (fs::read_symlink(entry.path(), ec).string() != path) continue;
      const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
      ASSERT_GE(full, 0);
      // dup2 keeps the descriptor's number but points it at /dev/full, so the writer carries on
      // unaware and its next write fails with ENOSPC.
      ASSERT_GE(dup2(full, std::stoi(entry.path().filename().string())), 0);
      close(full);
      failed = true;
    }
  }
};

// A write-back that fails at any of its steps, after some of the file is
// written over or before, leaves the table as it was or no table: never a
// file read as a table that is half old and half new.
TEST_F(ScratchDirectoryTest, AScratchTableWhoseWriteFailsAtAnyStepIsLeftAsItWasOrGone) {
  struct Case {
    const char* change;
    int before, after;
  };
  const Case cases[] = {{"grows", 3, 3000}, {"shrinks", 3000, 3}, {"keeps its size", 300, 300}};
  const fs::path db = fs::path(ScratchDirectory()) / "TMPTABLE.DB";
  FailingWrite::path = db.string();
  for (const Case& c : cases) {
    // Has no bound because the number of steps is not known beforehand. If a write takes 5 steps,
    // rounds 1 to 5 each put the failure on one of them, and round 6 runs without it and ends the
    // loop.
    for (int failAt = 1;; ++failAt) {
      CreateScratch("TMPTABLE");
      TableHandle table;
      RecordHandle buffer;
      Open("TMPTABLE", &table, &buffer);
      std::vector<std::string> old;
      for (int i = 0; i < c.before; ++i) old.push_back("A" + std::to_string(i));
      InsertTexts(table, buffer, old);
      ASSERT_EQ(TableClose(table), 0);
      const std::vector<uint8_t> before = test::ReadBytes(db);

      ASSERT_EQ(TableOpen("TMPTABLE", &table), 0);
      ASSERT_EQ(RecordFirst(table), 0);
      // One RecordFirst serves all the deletions: after each one the cursor has to stand on a
      // remaining record.
      for (int i = 0; i < c.before; ++i) ASSERT_EQ(RecordDelete(table), 0);
      std::vector<std::string> changed;
      for (int i = 0; i < c.after; ++i) changed.push_back("B" + std::to_string(i));
      InsertTexts(table, buffer, changed);
      FailingWrite::failAt = failAt;
      FailingWrite::steps = 0;
      FailingWrite::failed = false;
      // Set only around the close, so that steps of creating, filling or deleting the table are
      // not counted.
      SetTableWriteStepHook(FailingWrite::AtStep);
      const ErrorCode closed = TableClose(table);
      SetTableWriteStepHook(nullptr);
      const bool past = FailingWrite::steps < failAt;

      bool exists = false;
      ASSERT_EQ(TableExists("TMPTABLE", &exists), 0);
      // Success is allowed even when the failure was put on, for instance at a step after the last
      // write into the file. The new records must then be there in full.
      if (closed == 0) {
        ASSERT_TRUE(exists) << c.change << " " << failAt;
        Open("TMPTABLE", &table, &buffer);
        EXPECT_EQ(Column(table, buffer, 1), changed) << c.change << " " << failAt;
        ASSERT_EQ(TableClose(table), 0);
      } else {
        // An error is accepted only if the descriptor really was replaced, so a close that fails
        // for another reason is not taken for the injected failure.
        EXPECT_TRUE(FailingWrite::failed) << c.change << " " << failAt;
        if (exists) {
          EXPECT_EQ(test::ReadBytes(db), before) << c.change << " " << failAt;
          Open("TMPTABLE", &table, &buffer);
          EXPECT_EQ(Column(table, buffer, 1), old) << c.change << " " << failAt;
          ASSERT_EQ(TableClose(table), 0);
        } else {
          EXPECT_EQ(TableOpen("TMPTABLE", &table), EngineError::TableNotFound);
        }
      }
      ASSERT_EQ(RecordBufferClose(buffer), 0);
      // Counts the whole scratch directory: the table file alone or nothing, so a failed write may
      // not leave a temporary file behind either.
      EXPECT_EQ(std::distance(fs::directory_iterator(db.parent_path()), fs::directory_iterator()),
                exists ? 1 : 0)
          << c.change << " " << failAt;
      if (past) break;
      if (exists) {
        ASSERT_EQ(TableDelete("TMPTABLE"), 0);
      }
    }
  }
}

// A process made by fork that uses a scratch table gets its own directory.
TEST_F(ScratchDirectoryTest, AnotherProcessHasItsOwnScratchTables) {
  CreateScratch("SALETEMP");
  const std::string mine = ScratchDirectory();
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    // Starts as true so that a call that returns 0 without setting it cannot pass for a missing
    // table.
    bool exists = true;
    // The order matters: the child must first fail to see the parent's SALETEMP, then create its
    // own. Its field is called Other, so had it replaced the parent's table, the check for Code
    // below would fail.
    const bool ok = TableExists("SALETEMP", &exists) == 0 && !exists &&
                    TableCreate("SALETEMP", 1, std::vector<const char*>{"Other"}.data(),
                                std::vector<const char*>{"N"}.data()) == 0 &&
                    ScratchDirectory() != mine;
    const char answer = ok ? 'y' : 'n';
    if (write(report[1], &answer, 1) != 1) _exit(2);
    // _exit runs no destructors or exit handlers, so the child's scratch directory goes only
    // through this call.
    EngineExit();
    _exit(0);
  }
  // With the parent's write end closed, a child that dies without answering makes the read return
  // 0 instead of blocking forever.
  close(report[1]);
  char answer = 0;
  ASSERT_EQ(read(report[0], &answer, 1), 1);
  close(report[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(answer, 'y');
  TableHandle table;
  ASSERT_EQ(TableOpen("SALETEMP", &table), 0);
  char name[26];
  ASSERT_EQ(FieldName(table, 1, sizeof name, name), 0);
  EXPECT_STREQ(name, "Code");
  ASSERT_EQ(TableClose(table), 0);
  // The child's directory went with it; this one's stays.
  EXPECT_EQ(std::distance(fs::directory_iterator(Base()), fs::directory_iterator()), 2);
}

// Where no scratch directory can be made, a scratch table is refused with
// 124 when the installation (and the runtime directory, if any) may not be
// written, and with 114 when the place is no directory; where the runtime
// directory can be written, the scratch directory is made there. Each case
// runs in a child that gives up root, which may write anywhere.
TEST_F(ScratchDirectoryTest, AScratchTableWhereNoDirectoryCanBeMadeIsRefusedWithItsCause) {
  enum class Place { WriteProtected, NotADirectory };
  enum class Runtime { None, WriteProtected, Writable };
  struct Case {
    const char* what;
    Place installation;
    Runtime runtime;
    ErrorCode expected;
  };
  const Case cases[] = {
      {"a write-protected installation", Place::WriteProtected, Runtime::None,
       EngineError::WriteProtected},
      {"a write-protected installation and runtime directory", Place::WriteProtected,
       Runtime::WriteProtected, EngineError::WriteProtected},
      {"a file where the scratch base should be", Place::NotADirectory, Runtime::None,
       EngineError::InvalidDirectory},
      {"a write-protected installation and a runtime directory to write", Place::WriteProtected,
       Runtime::Writable, 0},
  };
  const fs::path installation = fs::current_path();
  const fs::path runtime = installation / "run";
  // Stopped so that this process holds no scratch directory of its own while the base is removed
  // and replaced. Each child starts its own engine under the permissions set up for it.
  ASSERT_EQ(EngineExit(), 0);
  for (const Case& c : cases) {
    fs::remove_all(Base());
    fs::remove_all(runtime);
    fs::create_directory(runtime);
    // The child may run as another user than the directory's owner, so a writable runtime
    // directory has to be open to everyone.
    fs::permissions(runtime,
                    c.runtime == Runtime::Writable ? fs::perms::all : fs::perms::owner_all);
    if (c.runtime == Runtime::WriteProtected) {
      fs::permissions(runtime, fs::perms::owner_read | fs::perms::owner_exec |
                                   fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
    }
    // An empty regular file takes the base's name, so no directory can be made there. It has to be
    // made before the installation loses its write permission.
    if (c.installation == Place::NotADirectory) std::ofstream(Base()) << "";
    fs::permissions(installation, fs::perms::owner_read | fs::perms::owner_exec |
                                      fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
    const pid_t child = fork();
    if (child == 0) {
      // Root passes permission checks regardless of the mode bits. The group goes first, because
      // after setuid the process may no longer change it.
      if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(200);
      if (c.runtime == Runtime::None) {
        unsetenv("XDG_RUNTIME_DIR");
      } else {
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
      }
      if (EngineInit() != 0) _exit(201);
      const char* names[] = {"Code"};
      const char* types[] = {"A10"};
      const ErrorCode created = TableCreate("TMPTABLE", 1, names, types);
      const std::string directory = ScratchDirectory();
      // Codes from 200 up mark a step or check that failed in the child itself, apart from the 0,
      // 114 and 124 that the engine is expected to return.
      if (created == 0 && fs::path(directory).parent_path() != runtime / "qiheng-sales") {
        _exit(202);
      }
      if (created != 0 && (!directory.empty() || !ScratchFilePath("REPORT_0.FIL").empty())) {
        _exit(203);
      }
      EngineExit();
      _exit(created);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Write permission comes back before the status is judged, since a failed assertion leaves the
    // test at once. The next round also needs it to clear and rebuild the base and runtime
    // directories.
    fs::permissions(installation, fs::perms::owner_all);
    ASSERT_TRUE(WIFEXITED(status)) << c.what;
    EXPECT_EQ(WEXITSTATUS(status), c.expected) << c.what;
  }
  fs::remove_all(Base());
  fs::remove_all(runtime);
  ASSERT_EQ(EngineInit(), 0);
}

TEST_F(ScratchDirectoryTest, AStartRemovesWhatGoneInstancesLeftAndKeepsWhatRunningOnesUse) {
  // One killed while it used its scratch directory.
  const pid_t killed = fork();
  if (killed == 0) {
    CreateScratch("TMPTABLE");
    std::ofstream(ScratchFilePath("REPORT_1.FIL")) << "page\n";
    // SIGKILL cannot be caught, so nothing is cleaned up and the directory stays with its table,
    // report and lock file.
    raise(SIGKILL);
  }
  int status = 0;
  waitpid(killed, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  // One still running.
  int ready[2], done[2];
  // Two pipes set the order: ready tells the parent that the child's table exists, and done holds
  // the child alive until the restart has cleaned up.
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t running = fork();
  if (running == 0) {
    CreateScratch("RLTTABLE");
    const char go = 1;
    if (write(ready[1], &go, 1) != 1) _exit(2);
    char wait = 0;
    if (read(done[0], &wait, 1) != 1) _exit(2);
    bool exists = false;
    // Asked after the parent's restart, so it shows that the cleaning spared a directory still in
    // use.
    const bool kept = TableExists("RLTTABLE", &exists) == 0 && exists;
    EngineExit();
    _exit(kept ? 0 : 1);
  }
  char go = 0;
  ASSERT_EQ(read(ready[0], &go, 1), 1);
  // A directory whose lock is gone, and a lock file left alone.
  fs::create_directories(Base() / "1-deadbeef");
  std::ofstream(Base() / "2-deadbeef.lck") << "";
  // Two entries from the killed child, two from the running one, and the two made by hand. This
  // process has not used scratch yet and adds none.
  EXPECT_EQ(std::distance(fs::directory_iterator(Base()), fs::directory_iterator()), 6);

  ASSERT_EQ(EngineExit(), 0);
  ASSERT_EQ(EngineInit(), 0);
  // Only the running child's directory and lock file remain.
  EXPECT_EQ(std::distance(fs::directory_iterator(Base()), fs::directory_iterator()), 2);
  const char finish = 1;
  ASSERT_EQ(write(done[1], &finish, 1), 1);
  waitpid(running, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The child removed its own pair when it stopped its engine, and the restarted engine here has
  // made none.
  EXPECT_TRUE(fs::is_empty(Base()));
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

}  // namespace
}  // namespace qh
