// qiheng-sales --check on a demo installation: a line for every catalogued
// table with its records and "ok"; a damaged table named with its error,
// and an interrupted write finished and reported as "recovered", each
// giving exit code 1; afterwards pxlib reads every table file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <sstream>

#include "EndToEndSupport.h"
#include "store/CrashTestSupport.h"
#include "store/ParadoxFileTestSupport.h"

namespace qh::test {
namespace {

// The step hook takes no arguments, so the path of the marker reaches it through this variable,
// which must be set before the write starts.
std::string g_marker;

// Called at the steps of the write. Until the marker ends with its "end" line the hook does
// nothing; then SIGKILL, which cannot be caught, stops the process with no chance to tidy up. The
// size test keeps the position given to compare from wrapping on a short or empty file.
void KillOnceTheMarkerIsComplete() {
  const std::string text = ReadFile(g_marker);
  if (text.size() > 5 && text.compare(text.size() - 5, 5, "\nend\n") == 0) raise(SIGKILL);
}

// The exit code stays -1 when the program could not be started or was ended by a signal.
struct CheckRun {
  int exitCode = -1;
  std::vector<std::string> lines;
};

class InstallationCheckTest : public EndToEndTest {
 protected:
  // Runs the check from inside the installation, which is how the program finds it, and collects
  // both output streams line by line without their line feeds.
  CheckRun Check() {
    CheckRun run;
    const std::string command =
        "cd " + Quote(install_.string()) + " && " + Quote(QIHENG_BINARY) + " --check 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
      std::string text(line);
      if (!text.empty() && text.back() == '\n') text.pop_back();
      run.lines.push_back(text);
    }
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }
  // The blank after the name makes it match as a whole: a table whose name merely begins the same
  // way is passed over. Without a match the result is empty, which fails the checks made on it.
  static std::string LineOf(const CheckRun& run, const std::string& table) {
    for (const std::string& line : run.lines) {
      if (line.rfind(table + " ", 0) == 0) return line;
    }
    return "";
  }
  static bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
  }
};

TEST_F(InstallationCheckTest, EveryTableOfAWholeInstallationIsOk) {
  MakeDemo();
  const CheckRun run = Check();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_GE(run.lines.size(), 40u);
  for (const std::string& line : run.lines) EXPECT_TRUE(EndsWith(line, " ok")) << line;
  // Records as the table holds them.
  std::istringstream fields(LineOf(run, "DATA/SALECNTC"));
  std::string name;
  size_t records = 0;
  fields >> name >> records;
  EXPECT_EQ(records, ReadTable(install_ / "DATA" / "SALECNTC").size());
}

TEST_F(InstallationCheckTest, ADamagedTableIsNamedWithItsError) {
  MakeDemo();
  const fs::path list = install_ / "DATA" / "SALENAME.DB";
  std::string bytes = ReadFile(list);
  // Half the file is cut off, so the table no longer holds what it should.
  bytes.resize(bytes.size() / 2);
  std::ofstream(list, std::ios::binary | std::ios::trunc) << bytes;
  const CheckRun run = Check();
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(LineOf(run, "DATA/SALENAME").find("error 6:"), std::string::npos)
      << LineOf(run, "DATA/SALENAME");
  // The damage to one table must not keep the others from being checked.
  EXPECT_TRUE(EndsWith(LineOf(run, "DATA/SALECNTC"), " ok"));
}

TEST_F(InstallationCheckTest, AnInterruptedWriteIsFinishedAndReported) {
  MakeDemo();
  // A whole write of the list (its last contract gone) killed once its
  // marker is complete, before its new file was renamed in.
  const fs::path data = install_ / "DATA";
  const std::string table = ReadFile(data / "SALENAME.DB");
  ASSERT_EQ(EngineInit(), 0);
  TableImage image;
  ASSERT_EQ(ReadTableFile((data / "SALENAME.DB").string(), {}, image), 0);
  ASSERT_EQ(EngineExit(), 0);
  // The records lie one after another in a single buffer, so cutting recordSize bytes from its end
  // drops just the last one.
  image.records.resize(image.records.size() - image.recordSize);
  g_marker = (data / "SALENAME.DB.commit").string();
  // The step is put far out, at 1048576, so that the hook, watching the marker, decides when the
  // kill comes.
  const FaultedWrite killed = WriteWithFaultAtStep(1 << 20, Fault::Kill, [&] {
    SetTableWriteStepHook(KillOnceTheMarkerIsComplete);
    return WriteTableFile((data / "SALENAME.DB").string(), image);
  });
  ASSERT_TRUE(killed.killed);
  // The new file still lies beside the table, so the write stopped before the rename.
  ASSERT_TRUE(fs::exists(data / "SALENAME.DB.new"));

  // The first check completes the write, removes the marker and reports it with exit code 1. The
  // second finds nothing left to do and gives 0.
  const CheckRun first = Check();
  EXPECT_EQ(first.exitCode, 1);
  EXPECT_TRUE(EndsWith(LineOf(first, "DATA/SALENAME"), " recovered"))
      << LineOf(first, "DATA/SALENAME");
  EXPECT_FALSE(fs::exists(data / "SALENAME.DB.commit"));
  const CheckRun second = Check();
  EXPECT_EQ(second.exitCode, 0);
  const PxlibTable read = ReadWithPxlib((data / "SALENAME.DB").string());
  ASSERT_TRUE(read.opened);
  // pxlib counts the shortened image's records and the bytes differ from the old table, so the
  // write was carried through and not undone.
  EXPECT_EQ(static_cast<size_t>(read.recordCount), image.RecordCount());
  EXPECT_NE(ReadFile(data / "SALENAME.DB"), table);
}

}  // namespace
}  // namespace qh::test
