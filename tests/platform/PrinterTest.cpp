// The printer port: the simulated printer of headless runs, and the real one
// over a file target or a command that takes the stream on its input.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/PlatformTestSupport.h"
#include "platform/Printers.h"

namespace qh::test {
namespace {

TEST(SimulatedPrinterTest, StatusSequenceAdvancesPerReadAndRepeatsItsLast) {
  TempDir dir;
  SimulatedPrinter printer(dir.File("printer.bin"));
  EXPECT_EQ(printer.Status(), 0x90);
  EXPECT_EQ(printer.Status(), 0x90);
  printer.SetStatusSequence({0x10, 0x10, 0x30, 0x90});
  EXPECT_EQ(printer.Status(), 0x10);
  // Printing a byte answers the status of the moment without moving on.
  EXPECT_EQ(printer.PrintByte('x'), 0x10);
  EXPECT_EQ(printer.Status(), 0x10);
  EXPECT_EQ(printer.Status(), 0x30);
  EXPECT_EQ(printer.Status(), 0x90);
  EXPECT_EQ(printer.Status(), 0x90);
  // A later printer line replaces what is left.
  printer.SetStatusSequence({0x08});
  EXPECT_EQ(printer.Status(), 0x08);
  EXPECT_EQ(printer.Status(), 0x08);
}

TEST(SimulatedPrinterTest, PrintedBytesAreAppendedToTheLogAtOnce) {
  TempDir dir;
  std::string log = dir.File("printer.bin");
  WriteFile(log, "old");
  SimulatedPrinter printer(log);
  for (uint8_t byte : {0xC4, 0xEA, 0x0A, 0x00, 0x0C}) printer.PrintByte(byte);
  EXPECT_EQ(ReadFile(log), std::string("old\xC4\xEA\n\0\f", 8));
}

TEST(TargetPrinterTest, AFileTargetIsAppendedTo) {
  TempDir dir;
  std::string target = dir.File("lpt1.out");
  auto printer = MakeTargetPrinter(target);
  EXPECT_EQ(printer->Status(), kPrinterReady);
  EXPECT_EQ(printer->PrintByte('A'), kPrinterReady);
  EXPECT_EQ(printer->PrintByte('\n'), kPrinterReady);
  printer.reset();
  printer = MakeTargetPrinter(target);
  printer->PrintByte('B');
  printer.reset();
  EXPECT_EQ(ReadFile(target), "A\nB");
}

TEST(TargetPrinterTest, AnUnreachableTargetIsAnIoError) {
  TempDir dir;
  for (const std::string& target :
       {dir.File("no/such/dir/out"), std::string("/dev/qh-no-such-printer"),
        std::string("|qh-no-such-print-command -x")}) {
    auto printer = MakeTargetPrinter(target);
    EXPECT_EQ(printer->Status(), kPrinterIoError) << target;
    EXPECT_EQ(printer->PrintByte('A'), kPrinterIoError) << target;
  }
  EXPECT_FALSE(std::filesystem::exists("/dev/qh-no-such-printer"));
}

TEST(TargetPrinterTest, ACommandGetsEachPageOnItsInput) {
  TempDir dir;
  std::string out = dir.File("pages.out");
  auto printer = MakeTargetPrinter("|dd  of=" + out + " oflag=append conv=notrunc status=none");
  EXPECT_EQ(printer->Status(), kPrinterReady);
  for (char c : std::string("page 1\n\f")) EXPECT_EQ(printer->PrintByte(c), kPrinterReady);
  // The form feed ended the job: the command has taken the whole page.
  EXPECT_EQ(ReadFile(out), "page 1\n\f");
  for (char c : std::string("page 2\n")) printer->PrintByte(c);
  printer.reset();
  EXPECT_EQ(ReadFile(out), "page 1\n\fpage 2\n");
}

}  // namespace
}  // namespace qh::test
