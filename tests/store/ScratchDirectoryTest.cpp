// The instance's private scratch directory: which tables live there, that
// it is this process's alone and goes with it, and that a start removes
// what instances that are gone left behind, never what a running one uses.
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

namespace qh {
namespace {

namespace fs = std::filesystem;
using test::EngineTest;

class ScratchDirectoryTest : public EngineTest {
 protected:
  fs::path Base() { return fs::current_path() / ".qiheng-scratch"; }
  void CreateScratch(const char* path) { Create(path, {"Code"}, {"A10"}); }
};

TEST_F(ScratchDirectoryTest, OnlyTheScratchTablesNamedBareResolveIntoIt) {
  struct Case {
    const char* path;
    bool scratch;
  };
  const Case cases[] = {{"SALETEMP", true},     {"saletemp.db", true},     {"SUPLTEMP", true},
                        {"TMPTABLE", true},     {"RLTTABLE", true},        {"DELTABLE", true},
                        {".\\SALETEMP", false}, {"DATA\\SALETEMP", false}, {"C:SALETEMP", false},
                        {"SALECNTC", false},    {"TEMP", false},           {"TMPTABLES", false}};
  SetDriveMap({{'C', fs::current_path().string()}});
  const std::string scratch = ScratchDirectory();
  ASSERT_FALSE(scratch.empty());
  for (const Case& c : cases) {
    TablePath resolved;
    const ErrorCode e = ResolveTablePath(c.path, resolved);
    if (e == EngineError::InvalidTableName) {
      EXPECT_FALSE(c.scratch) << c.path;
      continue;
    }
    ASSERT_EQ(e, 0) << c.path;
    EXPECT_EQ(resolved.scratch, c.scratch) << c.path;
    EXPECT_EQ(resolved.directory == scratch, c.scratch) << c.path;
  }
}

TEST_F(ScratchDirectoryTest, IsPrivateHoldsTablesAndFilesAndGoesWhenTheEngineStops) {
  const std::string report = ScratchFilePath("REPORT_0.FIL");
  ASSERT_FALSE(report.empty());
  const fs::path directory = fs::path(report).parent_path();
  EXPECT_EQ(directory.parent_path(), Base());
  struct stat st;
  ASSERT_EQ(stat(directory.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::ofstream(report) << "page\n";
  CreateScratch("SALETEMP");
  EXPECT_TRUE(fs::exists(directory / "SALETEMP.DB"));
  EXPECT_FALSE(fs::exists("SALETEMP.DB"));
  EXPECT_EQ(ScratchFilePath("CNTCTEXT.FIL"), (directory / "CNTCTEXT.FIL").string());

  ASSERT_EQ(EngineExit(), 0);
  EXPECT_FALSE(fs::exists(directory));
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
  for (const uint16_t keyFields : {0, 1}) {
    const char* name = keyFields ? "SALETEMP" : "TMPTABLE";
    Create(name, {"Code", "Amount"}, {"A20", "N"}, keyFields);
    TableHandle table;
    RecordHandle buffer;
    Open(name, &table, &buffer);
    for (int i = 0; i < kRecords; ++i) {
      ASSERT_EQ(FieldPutText(buffer, 1, ("XS" + std::to_string(10000 + i)).c_str()), 0);
      ASSERT_EQ(FieldPutNumber(buffer, 2, i), 0);
      ASSERT_EQ(RecordInsert(table, buffer), 0);
    }
    EXPECT_FALSE(fs::exists(directory / (std::string(name) + ".LCK"))) << name;
    ASSERT_EQ(TableClose(table), 0);
    // A small change of a large table, which a shared table writes in place.
    ASSERT_EQ(TableOpen(name, &table), 0);
    ASSERT_EQ(RecordGoto(table, 7), 0);
    ASSERT_EQ(RecordGet(table, buffer), 0);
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
  for (int i = 0; i < 3000; ++i) {
    ASSERT_EQ(FieldPutText(buffer, 1, "B"), 0);
    ASSERT_EQ(RecordInsert(table, buffer), 0);
  }
  {
    test::FileSizeLimit limit(before.size() + 4096);
    EXPECT_EQ(TableClose(table), EngineError::DiskFull);
  }
  EXPECT_EQ(test::ReadBytes(db), before);
  EXPECT_FALSE(fs::exists(db.string() + ".new"));
  Open("TMPTABLE", &table, &buffer);
  EXPECT_EQ(Column(table, buffer, 1), (std::vector<std::string>{"A1", "A2", "A3"}));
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
    bool exists = true;
    const bool ok = TableExists("SALETEMP", &exists) == 0 && !exists &&
                    TableCreate("SALETEMP", 1, std::vector<const char*>{"Other"}.data(),
                                std::vector<const char*>{"N"}.data()) == 0 &&
                    ScratchDirectory() != mine;
    const char answer = ok ? 'y' : 'n';
    if (write(report[1], &answer, 1) != 1) _exit(2);
    EngineExit();
    _exit(0);
  }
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
  ASSERT_EQ(EngineExit(), 0);
  for (const Case& c : cases) {
    fs::remove_all(Base());
    fs::remove_all(runtime);
    fs::create_directory(runtime);
    fs::permissions(runtime,
                    c.runtime == Runtime::Writable ? fs::perms::all : fs::perms::owner_all);
    if (c.runtime == Runtime::WriteProtected) {
      fs::permissions(runtime, fs::perms::owner_read | fs::perms::owner_exec |
                                   fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
    }
    if (c.installation == Place::NotADirectory) std::ofstream(Base()) << "";
    fs::permissions(installation, fs::perms::owner_read | fs::perms::owner_exec |
                                      fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
    const pid_t child = fork();
    if (child == 0) {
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
    raise(SIGKILL);
  }
  int status = 0;
  waitpid(killed, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  // One still running.
  int ready[2], done[2];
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
    const bool kept = TableExists("RLTTABLE", &exists) == 0 && exists;
    EngineExit();
    _exit(kept ? 0 : 1);
  }
  char go = 0;
  ASSERT_EQ(read(ready[0], &go, 1), 1);
  // A directory whose lock is gone, and a lock file left alone.
  fs::create_directories(Base() / "1-deadbeef");
  std::ofstream(Base() / "2-deadbeef.lck") << "";
  EXPECT_EQ(std::distance(fs::directory_iterator(Base()), fs::directory_iterator()), 6);

  ASSERT_EQ(EngineExit(), 0);
  ASSERT_EQ(EngineInit(), 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(Base()), fs::directory_iterator()), 2);
  const char finish = 1;
  ASSERT_EQ(write(done[1], &finish, 1), 1);
  waitpid(running, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(fs::is_empty(Base()));
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

}  // namespace
}  // namespace qh
