// A table write killed at any moment: a child process writes a table and
// is killed with SIGKILL before its n-th step that changes the disk (every
// n until the write completes), or after a number of microseconds. After
// recovery the table reads back exactly as the old or as the new content,
// a keyed table's index is the one that belongs to it, and no temporary
// file is left.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <optional>

#include "store/ParadoxFile.h"
#include "store/ParadoxFileTestSupport.h"

namespace qh::test {
namespace {

const std::vector<FieldSpec> kFields = {
    {"Number", 'A', 10}, {"Amount", 'N', 8}, {"Day", 'D', 4}, {"Cnt", 'S', 2}, {"Money", '$', 8}};

int g_killAtStep = 0;
int g_steps = 0;

void KillAtChosenStep() {
  if (++g_steps == g_killAtStep) raise(SIGKILL);
}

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

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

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
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      g_killAtStep = step;
      SetTableWriteStepHook(KillAtChosenStep);
      _exit(WriteTableFile(dir.File("SALEWORK.DB"), s.next) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (!killed) {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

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
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(WriteTableFile(dir.File("SALEWORK.DB"), nextImage) == 0 ? 0 : 1);
    usleep(static_cast<useconds_t>(i * 500));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_NE(Inspect(dir, old, next), Outcome::Neither) << "killed after " << i * 500 << " us";
  }
}

}  // namespace
}  // namespace qh::test
