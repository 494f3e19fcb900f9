// DOS table paths: separators, names, drive letters and finding existing
// directories and files without regard to case.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "store/TableStore.h"
#include "store/internal/TablePath.h"

namespace qh {
namespace {

namespace fs = std::filesystem;

// Runs ResolveTablePath inside a temporary directory made the current one, so that relative DOS
// paths resolve against files the test itself has put there. Each test lays out directories and
// files, resolves spellings of them and compares the result with absolute paths built by Under.
// The current directory and the drive map belong to the whole process, so the fixture sets both
// before a test and puts them back afterwards.
class TablePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "qh-path-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs the string's own writable buffer; afterwards
    // pattern holds the real name.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // Symbolic links in the temporary path are resolved here, because the tests compare resolved
    // directories with root_ as text.
    root_ = fs::canonical(pattern);
    fs::current_path(root_);
    SetDriveMap({});
  }
  void TearDown() override {
    SetDriveMap({});
    // Leaves the temporary directory before removing it, so the process does not stay in a
    // directory that is gone.
    fs::current_path(previous_);
    fs::remove_all(root_);
  }
  // The one-letter content is no table; these tests depend only on the file's existence and
  // spelling.
  void Touch(const fs::path& path) {
    fs::create_directories(root_ / path.parent_path());
    std::ofstream(root_ / path) << "x";
  }
  std::string Under(const std::string& relative) { return (root_ / relative).string(); }

  fs::path previous_;
  fs::path root_;
};

TEST_F(TablePathTest, RefusesInvalidNames) {
  // Refused are empty or blank names, paths ending in a separator, an eleven-letter name,
  // wildcards and other forbidden characters, a blank inside the name, and an extension other than
  // one single DB.
  const char* names[] = {"",    "   ", "DBF\\", "TOOLONGNAME", "A*B",       "NAME.TXT",
                         "A B", "X?",  "DIR/",  "NAME.DB.DB",  "BAD\"NAME", "PIPE|"};
  for (const char* name : names) {
    TablePath resolved;
    EXPECT_EQ(ResolveTablePath(name, resolved), EngineError::InvalidTableName) << name;
  }
  TablePath resolved;
  EXPECT_EQ(ResolveTablePath(nullptr, resolved), EngineError::InvalidTableName);
}

TEST_F(TablePathTest, AcceptsDosNames) {
  struct Case {
    const char* path;
    const char* name;
  };
  // Outer blanks, a DB extension and a bare final dot are dropped, and letters are raised:
  // "config.db" gives CONFIG. The Chinese name has three characters but takes nine bytes in UTF-8.
  const Case cases[] = {{"SALECNTC", "SALECNTC"}, {"salecntc", "SALECNTC"},
                        {"config.db", "CONFIG"},  {"A", "A"},
                        {" CONFIG ", "CONFIG"},   {"T_$-~1", "T_$-~1"},
                        {"客户库", "客户库"},     {"CONFIG.", "CONFIG"}};
  for (const Case& c : cases) {
    TablePath resolved;
    ASSERT_EQ(ResolveTablePath(c.path, resolved), 0) << c.path;
    EXPECT_EQ(resolved.name, c.name);
    EXPECT_EQ(resolved.directory, root_.string());
    EXPECT_TRUE(resolved.directoryExists);
    // The directory is still empty, so dbPath and lockPath are the names the files would get.
    EXPECT_FALSE(resolved.dbExists);
    EXPECT_EQ(resolved.dbPath, Under(std::string(c.name) + ".DB"));
    EXPECT_EQ(resolved.lockPath, Under(std::string(c.name) + ".LCK"));
  }
}

TEST_F(TablePathTest, FindsDirectoriesAndFilesWithoutRegardToCase) {
  Touch("Data/sub/monyrate.db");
  Touch("DBF/CONFIG.DB");
  struct Case {
    const char* path;
    const char* file;
  };
  // The file column keeps the spelling on disk, and that is what dbPath must return. Doubled
  // separators count as one, "." is skipped and ".." goes up one level.
  const Case cases[] = {{"DATA\\SUB\\MONYRATE", "Data/sub/monyrate.db"},
                        {"data/Sub/MonyRate", "Data/sub/monyrate.db"},
                        {"DBF\\config", "DBF/CONFIG.DB"},
                        {"dbf\\\\CONFIG", "DBF/CONFIG.DB"},
                        {".\\DBF\\.\\CONFIG", "DBF/CONFIG.DB"},
                        {"DATA\\..\\DBF\\CONFIG", "DBF/CONFIG.DB"}};
  for (const Case& c : cases) {
    TablePath resolved;
    ASSERT_EQ(ResolveTablePath(c.path, resolved), 0) << c.path;
    EXPECT_TRUE(resolved.dbExists) << c.path;
    EXPECT_EQ(resolved.dbPath, Under(c.file)) << c.path;
  }
  // Two spellings of one table are one table for the engine.
  TablePath a, b;
  ASSERT_EQ(ResolveTablePath("DATA\\SUB\\MONYRATE", a), 0);
  // One path is relative with backslashes, the other absolute with slashes and other capitals;
  // both must give the same key.
  ASSERT_EQ(ResolveTablePath((root_ / "data/SUB/monyrate").c_str(), b), 0);
  EXPECT_EQ(a.key, b.key);
}

TEST_F(TablePathTest, NewTablesGetUpperCaseNamesInTheExistingDirectory) {
  fs::create_directories(root_ / "Dbf");
  TablePath resolved;
  // The directory keeps its spelling Dbf because it exists, while the new file name is raised to
  // NEWTAB.
  ASSERT_EQ(ResolveTablePath("DBF\\newtab", resolved), 0);
  EXPECT_TRUE(resolved.directoryExists);
  EXPECT_FALSE(resolved.dbExists);
  EXPECT_EQ(resolved.dbPath, Under("Dbf/NEWTAB.DB"));
}

TEST_F(TablePathTest, MissingDirectoryIsReportedNotCreated) {
  TablePath resolved;
  // Resolving succeeds although the directory is missing, so a caller has to look at
  // directoryExists before it creates a file.
  ASSERT_EQ(ResolveTablePath("NODIR\\DEEPER\\TABLE", resolved), 0);
  EXPECT_FALSE(resolved.directoryExists);
  EXPECT_FALSE(resolved.dbExists);
  EXPECT_FALSE(fs::exists(root_ / "NODIR"));
}

TEST_F(TablePathTest, DriveLettersGoThroughTheDriveMap) {
  Touch("drive-c/DATA/SALECNTC.DB");
  fs::create_directories(root_ / "floppy");
  // One letter is mapped in lower and one in upper case, and the paths below use both forms: the
  // case of a drive letter must not matter on either side.
  SetDriveMap({{'c', Under("drive-c")}, {'A', Under("floppy")}});
  struct Case {
    const char* path;
    const char* file;
    bool exists;
  };
  // Without a separator after the colon the path still starts at the drive's root. In
  // C:\DATA\..\..\DATA\SALECNTC the first ".." returns to the root, the second stays there, and
  // DATA is entered again.
  const Case cases[] = {{"C:\\DATA\\SALECNTC", "drive-c/DATA/SALECNTC.DB", true},
                        {"c:\\data\\salecntc", "drive-c/DATA/SALECNTC.DB", true},
                        {"C:DATA\\SALECNTC", "drive-c/DATA/SALECNTC.DB", true},
                        {"A:\\BAK0101", "floppy/BAK0101.DB", false},
                        {"a:bak0101", "floppy/BAK0101.DB", false},
                        // ".." at a drive's root stays at the root, as on DOS.
                        {"C:\\..\\DATA\\SALECNTC", "drive-c/DATA/SALECNTC.DB", true},
                        {"C:..\\..\\DATA\\SALECNTC", "drive-c/DATA/SALECNTC.DB", true},
                        {"C:\\DATA\\..\\..\\DATA\\SALECNTC", "drive-c/DATA/SALECNTC.DB", true},
                        {"C:\\DATA\\..\\SALECNTC", "drive-c/SALECNTC.DB", false}};
  for (const Case& c : cases) {
    TablePath resolved;
    ASSERT_EQ(ResolveTablePath(c.path, resolved), 0) << c.path;
    EXPECT_EQ(resolved.dbPath, Under(c.file)) << c.path;
    EXPECT_EQ(resolved.dbExists, c.exists) << c.path;
  }
  TablePath resolved;
  // A drive without a mapping is an error, unlike a missing directory, which resolves with
  // directoryExists false.
  EXPECT_EQ(ResolveTablePath("D:\\DATA\\SALECNTC", resolved), EngineError::InvalidDirectory);
  EXPECT_EQ(ResolveTablePath("C:", resolved), EngineError::InvalidTableName);
  EXPECT_EQ(ResolveTablePath("C:\\DATA\\", resolved), EngineError::InvalidTableName);
}

}  // namespace
}  // namespace qh
