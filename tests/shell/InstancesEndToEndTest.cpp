// Several instances of the built program on one installation, each entering
// and changing its own contracts in a loop for a bounded time: every
// contract afterwards holds exactly the lines its own instance saved, and
// no instance leaves scratch behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "EndToEndSupport.h"
#include "demo/DemoLayout.h"

namespace qh {
namespace {

namespace F = ContractField;
using test::U8;

constexpr double kRunForSeconds = 3;
constexpr int kMostRounds = 40;

double Seconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

// The goods lines of a contract as its instance saved them: goods code and
// quantity, in the order of the table.
using Lines = std::vector<std::pair<std::string, std::string>>;

// The header of a new contract (staff, method and customer from their pick
// lists), then Tab into the grid.
std::string HeaderKeys(const std::string& number) {
  return "text " + number +
         "\nEnter\nEnter\n"
         "Ins\nEnter\nEnter\nEnter\n"
         "Ins\nEnter\nDown\nEnter\nEnter\n"
         "Ins\ntext KH005\nEnter\nEnter\n"
         "text ZS\nTab\n";
}

// A goods line added in the grid: the code typed, unit price 45.
std::string AddLine(const std::string& goods, const std::string& quantity) {
  return "Ins\ntext " + goods + "\nEnter\ntext 45\nEnter\ntext " + quantity + "\nEsc\ny\n";
}

const std::string kSave = "Esc\ny\n";

// One instance's loop: in round n it enters contract I<i>-<n> with two
// lines, then changes its contract of round n - 1, whose first line goes
// and a third comes. Each save is one run of the program, so that a save
// refused with an error box (a table kept busy past the lock wait by the
// other instances, which a loaded machine can cause) takes the run's last
// key and ends the script (exit 3) instead of sending the remaining keys
// elsewhere. Such a contract must then be whole as it was before or as
// saved; the instance stops there.
class Instance {
 public:
  Instance(int number, fs::path install, fs::path work)
      : number_(number), install_(std::move(install)), work_(std::move(work)) {}

  void Run(double until) {
    for (int round = 0; round < kMostRounds && Seconds() < until; ++round) {
      const std::string fresh = Number(round);
      std::string keys = "1\n1\n" + HeaderKeys(fresh);
      Lines lines;
      for (const char* goods : {"02009", "01002"}) {
        lines.emplace_back(goods, Quantity(round, lines.size()));
        keys += AddLine(goods, lines.back().second);
      }
      if (!Save(round, fresh, keys, {}, lines)) return;
      if (round == 0) continue;
      const std::string old = Number(round - 1);
      Lines changed = saved_[old];
      changed.erase(changed.begin());
      changed.emplace_back("02009", Quantity(round - 1, 2));
      keys = "1\n2\ntext " + old + "\nEnter\nTab\nDel\ny\n" +
             AddLine(changed.back().first, changed.back().second);
      if (!Save(round, old, keys, saved_[old], changed)) return;
    }
  }

  const std::map<std::string, Lines>& Saved() const { return saved_; }
  // Contracts whose last save was refused: either state is whole.
  const std::map<std::string, std::pair<Lines, Lines>>& Refused() const { return refused_; }
  const std::vector<std::string>& Failures() const { return failures_; }

 private:
  // Runs one editor session that ends with the save; false when the
  // instance stops (a refused save or a failure).
  bool Save(int round, const std::string& number, std::string keys, const Lines& before,
            const Lines& after) {
    keys += kSave + "Esc\n";
    const fs::path script = work_ / ("keys-" + number + "-" + std::to_string(round) + ".txt");
    std::ofstream(script, std::ios::binary) << keys;
    const fs::path out = work_ / "out";
    fs::remove(out / "speaker.txt");
    const Outcome run = RunBinary(install_, {"--headless", "--keys", script.string(), "--out",
                                             out.string(), "--today", "2026-12-22"});
    const bool errorBox = ReadFile(out / "speaker.txt").find("1318 30") != std::string::npos;
    if (run.exitCode == 3 && errorBox) {
      saved_.erase(number);
      refused_[number] = {before, after};
      return false;
    }
    if (run.exitCode != 0 || errorBox) {
      failures_.push_back(number + ": exit " + std::to_string(run.exitCode) +
                          (errorBox ? " after an error box " : " ") + run.errors);
      return false;
    }
    saved_[number] = after;
    return true;
  }

  std::string Number(int round) const {
    return "I" + std::to_string(number_) + "-" + std::to_string(round);
  }
  // Tells instance, round and line apart.
  std::string Quantity(int round, size_t line) const {
    return std::to_string(number_ * 1000 + round * 10 + static_cast<int>(line) + 1);
  }

  int number_;
  fs::path install_, work_;
  std::map<std::string, Lines> saved_;
  std::map<std::string, std::pair<Lines, Lines>> refused_;
  std::vector<std::string> failures_;
};

// A contract's goods lines as stored, sorted, and the total of its lines.
struct StoredContract {
  Lines lines;
  double total = 0;
  long listRecords = 0;
};

StoredContract Stored(const Rows& lines, const Rows& list, const std::string& number) {
  StoredContract stored;
  for (const Row& row : lines) {
    if (row.at(F::Number - 1) != number) continue;
    stored.lines.emplace_back(row.at(F::GoodsCode - 1), row.at(F::Quantity - 1));
    stored.total = std::stod(row.at(F::Total - 1));
  }
  std::sort(stored.lines.begin(), stored.lines.end());
  stored.listRecords = std::count_if(
      list.begin(), list.end(), [&](const Row& row) { return row.at(F::Number - 1) == number; });
  return stored;
}

double TotalOf(const Lines& lines) {
  double sum = 0;
  for (const auto& line : lines) sum += 45 * std::stod(line.second);
  return sum;
}

// The contract exactly as `expected` (no lines: not there at all).
bool Holds(const StoredContract& stored, Lines expected) {
  std::sort(expected.begin(), expected.end());
  if (expected.empty()) return stored.lines.empty() && stored.listRecords == 0;
  return stored.lines == expected && stored.total == TotalOf(expected) && stored.listRecords == 1;
}

class InstancesTest : public EndToEndTest {
 protected:
  // `count` instances on the installation `install` for a bounded time; then
  // every contract is checked against what its instance saved.
  void RunInstances(int count, const fs::path& install) {
    std::vector<Instance> instances;
    for (int i = 1; i <= count; ++i) {
      const fs::path work = root_ / ("instance-" + std::to_string(i));
      fs::create_directories(work);
      instances.emplace_back(i, install, work);
    }
    const double until = Seconds() + kRunForSeconds;
    std::vector<std::thread> threads;
    for (Instance& instance : instances) {
      threads.emplace_back([&instance, until] { instance.Run(until); });
    }
    for (std::thread& thread : threads) thread.join();

    const Rows lines = ReadTable(install / "DATA" / "SALECNTC");
    const Rows list = ReadTable(install / "DATA" / "SALENAME");
    size_t contracts = 0, refused = 0;
    for (const Instance& instance : instances) {
      for (const std::string& failure : instance.Failures()) ADD_FAILURE() << failure;
      for (const auto& [number, expected] : instance.Saved()) {
        ++contracts;
        const StoredContract stored = Stored(lines, list, number);
        EXPECT_TRUE(Holds(stored, expected))
            << number << ": " << ::testing::PrintToString(stored.lines) << " total " << stored.total
            << " in " << stored.listRecords << " list records";
      }
      for (const auto& [number, states] : instance.Refused()) {
        ++refused;
        const StoredContract stored = Stored(lines, list, number);
        EXPECT_TRUE(Holds(stored, states.first) || Holds(stored, states.second))
            << number << " after a refused save: " << ::testing::PrintToString(stored.lines);
      }
    }
    // Quantities tell instances apart: no contract holds another's lines.
    for (const Row& row : lines) {
      const std::string& number = row.at(F::Number - 1);
      if (number.rfind("I", 0) != 0) continue;
      EXPECT_EQ(row.at(F::Quantity - 1).substr(0, 1), number.substr(1, 1)) << number;
    }
    std::printf("%d instances saved %zu contracts, %zu saves refused as busy\n", count, contracts,
                refused);
    EXPECT_GE(contracts + refused, static_cast<size_t>(count)) << "every instance saved";
    const fs::path scratch = install / ".qiheng-scratch";
    EXPECT_TRUE(!fs::exists(scratch) || fs::is_empty(scratch));
  }
};

class InstanceCountTest : public InstancesTest, public ::testing::WithParamInterface<int> {};

TEST_P(InstanceCountTest, EveryContractHoldsTheLinesItsOwnInstanceSaved) {
  MakeDemo();
  RunInstances(GetParam(), install_);
}

// A loopback NFS share (a directory exported to this machine and mounted
// beside it), as an office shares an installation; `why` says what this
// machine lacks when it cannot have one.
class LoopbackNfsShare {
 public:
  explicit LoopbackNfsShare(const fs::path& root)
      : exported_(root / "exported"), mount_(root / "nfs") {
    if (getuid() != 0) {
      why_ = "exporting and mounting need root";
      return;
    }
    if (ReadFile("/proc/filesystems").find("nfs") == std::string::npos) {
      why_ = "the kernel has no NFS client";
      return;
    }
    if (std::system("command -v exportfs >/dev/null 2>&1") != 0) {
      why_ = "no exportfs (the NFS server is not installed)";
      return;
    }
    fs::create_directories(exported_);
    fs::create_directories(mount_);
    const std::string share = "localhost:" + exported_.string();
    if (std::system(("exportfs -o rw,sync,no_root_squash,insecure,fsid=" +
                     std::to_string(getpid()) + " " + Quote(share) + " >/dev/null 2>&1")
                        .c_str()) != 0) {
      why_ = "the NFS server does not export (is it running?)";
      return;
    }
    exported_share_ = share;
    if (std::system(("mount -t nfs -o hard,actimeo=0 " + Quote(share) + " " +
                     Quote(mount_.string()) + " >/dev/null 2>&1")
                        .c_str()) != 0) {
      why_ = "the export cannot be mounted";
      return;
    }
    mounted_ = true;
  }
  ~LoopbackNfsShare() {
    if (mounted_) std::system(("umount " + Quote(mount_.string()) + " >/dev/null 2>&1").c_str());
    if (!exported_share_.empty()) {
      std::system(("exportfs -u " + Quote(exported_share_) + " >/dev/null 2>&1").c_str());
    }
  }
  bool Mounted() const { return mounted_; }
  const std::string& Why() const { return why_; }
  const fs::path& Mount() const { return mount_; }

 private:
  fs::path exported_, mount_;
  std::string exported_share_, why_;
  bool mounted_ = false;
};

// Instances sharing an installation over NFS take their locks on the
// server: two of them on a loopback share keep each other's contracts whole.
TEST_F(InstancesTest, TwoInstancesOnAnNfsShareKeepEveryContractWhole) {
  LoopbackNfsShare share(root_);
  if (!share.Mounted()) {
    GTEST_SKIP() << "not run over NFS: no loopback NFS share on this machine (" << share.Why()
                 << ")";
  }
  const fs::path install = share.Mount() / "install";
  const Outcome made = RunBinary(root_, {"--demo", install.string(), "--today", "2026-12-22"});
  ASSERT_EQ(made.exitCode, 0) << made.errors;
  RunInstances(2, install);
}

INSTANTIATE_TEST_SUITE_P(OneInstallation, InstanceCountTest, ::testing::Values(2, 8));

}  // namespace
}  // namespace qh
