// Start-up configuration against real CONFIG tables: the directories of the
// three groups, the rewrite of the catalog and the failures that stop it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "StartupTestSupport.h"
#include "startup/Configuration.h"

namespace qh {
namespace {

using test::CreateTable;
using test::TableSpec;

constexpr size_t kTuneSteps = 12;

// A CONFIG table whose records 3, 4 and 5 carry the given directories;
// records 1 and 2 hold other settings that must not be read as directories.
void CreateConfig(const std::vector<std::string>& directories) {
  TableSpec spec{{"Item", "Value"}, {"A20", "A40"}, {}};
  spec.records.push_back({std::string("版本"), std::string("X1\\")});
  spec.records.push_back({std::string("用户"), std::string("X2\\")});
  for (const auto& directory : directories)
    spec.records.push_back({std::string("目录"), directory});
  CreateTable("CONFIG", spec);
}

class ConfigurationTest : public test::StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    configFailed = 0;
  }
  void ExpectCatalogAsStored() {
    EXPECT_STREQ(TableCatalog[0], "3GOODS");
    EXPECT_STREQ(TableCatalog[5], "3SALECNTC");
    EXPECT_STREQ(TableCatalog[16], "1CODETRAN");
    EXPECT_STREQ(TableCatalog[17], "2NATIZONE");
    EXPECT_STREQ(TableCatalog[40], "1CHANFLAG");
  }
  // The single error box shown, with its tune.
  const std::string& OnlyErrorScreen() {
    EXPECT_EQ(Screens().size(), 1u);
    EXPECT_EQ(machine_.tones->tones.size(), kTuneSteps);
    static const std::string none;
    return Screens().empty() ? none : Screens().front();
  }
};

TEST_F(ConfigurationTest, RewritesGroupedSlotsWithTheirDirectories) {
  machine_.settings.passwordSeed1 = "abcdefgh";
  machine_.settings.passwordSeed2 = "abcdefghi";
  CreateConfig({"D1\\", "D2\\", "D3\\"});
  LoadConfiguration();

  EXPECT_EQ(configFailed, 0);
  EXPECT_TRUE(Screens().empty());
  EXPECT_TRUE(machine_.tones->tones.empty());
  const struct {
    int slot;
    const char* path;
  } cases[] = {{0, "D3\\GOODS"},     {5, "D3\\SALECNTC"},  {16, "D1\\CODETRAN"},
               {17, "D2\\NATIZONE"}, {27, "D2\\DOCUCLAF"}, {32, "D3\\SALEWORK"},
               {34, "D1\\ENGCH"},    {37, "D1\\STACOND"},  {40, "D1\\CHANFLAG"},
               {38, "USER"},         {39, "ORGANIZE"},     {41, "TMPTABLE"},
               {42, "RLTTABLE"}};
  for (const auto& c : cases) EXPECT_STREQ(TableCatalog[c.slot], c.path) << "slot " << c.slot;
  EXPECT_EQ(ContractListPath(TableCatalog[5]), "D3\\SALENAME");
  // CONFIG was closed again.
  EXPECT_EQ(TableDelete("CONFIG"), 0);
}

TEST_F(ConfigurationTest, DirectoryIsJoinedExactlyAsStored) {
  CreateConfig({"", "C:\\CODES\\", "C:\\DATA"});
  LoadConfiguration();

  EXPECT_EQ(configFailed, 0);
  EXPECT_STREQ(TableCatalog[5], "C:\\DATASALECNTC");
  EXPECT_STREQ(TableCatalog[22], "C:\\CODES\\CNTCSTYL");
  // An empty directory leaves the bare name: the table in the current directory.
  EXPECT_STREQ(TableCatalog[16], "CODETRAN");
}

TEST_F(ConfigurationTest, LongestDirectoryWithLongestNameFitsTheSlot) {
  const std::string directory = "C:\\QIHENG\\SALES\\DATA996\\";
  ASSERT_EQ(directory.size(), 24u);
  // The catalog's own names have eight letters; a slot written with a
  // nine-letter name shows the longest path the rewrite can make.
  std::strcpy(TableCatalog[13], "3DOCUMENTS");
  CreateConfig({directory, directory, directory});
  LoadConfiguration();

  EXPECT_EQ(configFailed, 0);
  EXPECT_EQ(std::string(TableCatalog[13]), directory + "DOCUMENTS");
  EXPECT_EQ(std::strlen(TableCatalog[13]), 33u);
  EXPECT_EQ(std::string(TableCatalog[3]), directory + "GOODSALE");
  EXPECT_EQ(std::string(TableCatalog[36]), directory + "SSEACOND");
}

TEST_F(ConfigurationTest, MissingConfigShowsTheEngineErrorAndRewritesNothing) {
  Keys({Key::Enter});
  LoadConfiguration();

  EXPECT_EQ(configFailed, 1);
  const std::string& screen = OnlyErrorScreen();
  EXPECT_NE(screen.find("120"), std::string::npos) << screen;
  EXPECT_NE(screen.find("未找到该数据表"), std::string::npos) << screen;
  ExpectCatalogAsStored();
}

// A password the engine refuses is shown like every other engine error
// (here the engine is not started: 78, for the password and then for the
// open of CONFIG), and the configuration stops.
TEST_F(ConfigurationTest, RefusedPasswordIsShownAndStopsTheConfiguration) {
  CreateConfig({"X1\\", "X2\\", "X3\\"});
  machine_.settings.passwordSeed1 = "abcdefgh";
  ASSERT_EQ(EngineExit(), 0);
  Keys({Key::Enter, Key::Enter});
  LoadConfiguration();

  EXPECT_EQ(configFailed, 1);
  ASSERT_EQ(Screens().size(), 2u);
  for (const std::string& screen : Screens()) {
    EXPECT_NE(screen.find("78"), std::string::npos) << screen;
  }
  ExpectCatalogAsStored();
  ASSERT_EQ(EngineInit(), 0);
}

TEST_F(ConfigurationTest, MissingFifthRecordStopsBeforeTheRewrite) {
  TableSpec spec{{"Item", "Value"}, {"A20", "A40"}, {}};
  for (const char* value : {"X1\\", "X2\\", "D1\\", "D2\\"})
    spec.records.push_back({std::string("目录"), std::string(value)});
  CreateTable("CONFIG", spec);
  Keys({Key::Enter});
  LoadConfiguration();

  EXPECT_EQ(configFailed, 1);
  EXPECT_NE(OnlyErrorScreen().find("错误"), std::string::npos);
  ExpectCatalogAsStored();
  // The table was closed after the failure: it can be removed.
  EXPECT_EQ(TableDelete("CONFIG"), 0);
}

TEST_F(ConfigurationTest, UnreadableDirectoryIsShownAndLeftEmpty) {
  // Without a field 2 every directory read fails; reading goes on and the
  // slots get the bare names, that is tables in the current directory.
  TableSpec spec{{"Item"}, {"A20"}, {}};
  for (int i = 0; i < 5; ++i) spec.records.push_back({std::string("目录")});
  CreateTable("CONFIG", spec);
  Keys({Key::Enter, Key::Enter, Key::Enter});
  LoadConfiguration();

  EXPECT_EQ(configFailed, 1);
  EXPECT_EQ(Screens().size(), 3u);
  EXPECT_EQ(machine_.tones->tones.size(), 3 * kTuneSteps);
  EXPECT_STREQ(TableCatalog[5], "SALECNTC");
  EXPECT_STREQ(TableCatalog[16], "CODETRAN");
  EXPECT_STREQ(TableCatalog[17], "NATIZONE");
  EXPECT_STREQ(TableCatalog[38], "USER");
}

TEST(BuildPassword, EachCharacterRaisedByItsPosition) {
  const struct {
    const char* seed;
    const char* password;
  } cases[] = {
      {"abcdefgh", "acegikmo"},
      {"AAAAAAAAA", "ABCDEFGHI"},
      // 8-bit arithmetic: 0xFF at position 2 becomes 0x01.
      {"\x10\x20\xFF", "\x10\x21\x01"},
      {"", ""},
  };
  for (const auto& c : cases) {
    char password[16] = {};
    std::memset(password, 'x', sizeof password - 1);
    BuildPassword(c.seed, password);
    EXPECT_STREQ(password, c.password);
  }
}

}  // namespace
}  // namespace qh
