// Several instances of the built program on one installation, each entering
// and changing its own contracts in a loop for a bounded time: every
// contract afterwards holds exactly the lines its own instance saved, and
// no instance leaves scratch behind.
#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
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
// lines and changes its contract of round n - 1, whose first line goes and
// a third comes. Each round is one run of the program.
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
      keys += kSave;
      std::map<std::string, Lines> after = saved_;
      after[fresh] = lines;
      if (round > 0) {
        const std::string old = Number(round - 1);
        Lines& changed = after[old];
        changed.erase(changed.begin());
        changed.emplace_back("02009", Quantity(round - 1, 2));
        keys += "1\n2\ntext " + old + "\nEnter\nTab\nDel\ny\n" +
                AddLine(changed.back().first, changed.back().second) + kSave;
      }
      keys += "Esc\n";
      const fs::path script = work_ / ("keys-" + std::to_string(round) + ".txt");
      std::ofstream(script, std::ios::binary) << keys;
      const Outcome run = RunBinary(install_, {"--headless", "--keys", script.string(), "--out",
                                               (work_ / "out").string(), "--today", "2026-12-22"});
      if (run.exitCode != 0) {
        failures_.push_back("round " + std::to_string(round) + ": exit " +
                            std::to_string(run.exitCode) + " " + run.errors);
        return;
      }
      saved_ = std::move(after);
    }
  }

  const std::map<std::string, Lines>& Saved() const { return saved_; }
  const std::vector<std::string>& Failures() const { return failures_; }

 private:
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
  std::vector<std::string> failures_;
};

class InstancesTest : public EndToEndTest, public ::testing::WithParamInterface<int> {};

TEST_P(InstancesTest, EveryContractHoldsTheLinesItsOwnInstanceSaved) {
  MakeDemo();
  std::vector<Instance> instances;
  for (int i = 1; i <= GetParam(); ++i) {
    const fs::path work = root_ / ("instance-" + std::to_string(i));
    fs::create_directories(work);
    instances.emplace_back(i, install_, work);
  }
  const double until = Seconds() + kRunForSeconds;
  std::vector<std::thread> threads;
  for (Instance& instance : instances) {
    threads.emplace_back([&instance, until] { instance.Run(until); });
  }
  for (std::thread& thread : threads) thread.join();

  const Rows lines = ReadTable(install_ / "DATA" / "SALECNTC");
  const Rows list = ReadTable(install_ / "DATA" / "SALENAME");
  size_t contracts = 0;
  for (const Instance& instance : instances) {
    for (const std::string& failure : instance.Failures()) ADD_FAILURE() << failure;
    for (const auto& [number, expected] : instance.Saved()) {
      ++contracts;
      Lines stored;
      double total = 0;
      for (const Row& row : lines) {
        if (row.at(F::Number - 1) != number) continue;
        stored.emplace_back(row.at(F::GoodsCode - 1), row.at(F::Quantity - 1));
        total = std::stod(row.at(F::Total - 1));
      }
      Lines sortedStored = stored, sortedExpected = expected;
      std::sort(sortedStored.begin(), sortedStored.end());
      std::sort(sortedExpected.begin(), sortedExpected.end());
      EXPECT_EQ(sortedStored, sortedExpected) << number;
      double sum = 0;
      for (const auto& line : expected) sum += 45 * std::stod(line.second);
      EXPECT_EQ(total, sum) << number;
      EXPECT_EQ(std::count_if(list.begin(), list.end(),
                              [&](const Row& row) { return row.at(F::Number - 1) == number; }),
                1)
          << number;
    }
  }
  EXPECT_GE(contracts, static_cast<size_t>(GetParam())) << "every instance saved something";
  const fs::path scratch = install_ / ".qiheng-scratch";
  EXPECT_TRUE(!fs::exists(scratch) || fs::is_empty(scratch));
  std::printf("%d instances saved %zu contracts\n", GetParam(), contracts);
}

INSTANTIATE_TEST_SUITE_P(OneInstallation, InstancesTest, ::testing::Values(2, 8));

}  // namespace
}  // namespace qh
