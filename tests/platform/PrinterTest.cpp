// The printer port: the simulated printer of headless runs, and the real one
// over a file target or a command that takes the stream on its input.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/PlatformTestSupport.h"
#include "platform/Printers.h"

namespace qh::test {
namespace {

// Drives two kinds of printer: SimulatedPrinter answers from a list of status bytes and appends to
// a log, and MakeTargetPrinter chooses a file, device, command, network or PDF output from the
// text of the target. The tests feed bytes through PrintByte, end a run with EndDocument or give
// it up with CancelDocument, and then read the result from a temporary directory or a local
// socket. Bytes that could not be delivered stay waiting, and a later Status call tries them
// again, so Status does more than report.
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
  // The length is given because the text holds a zero byte, at which a plain literal would end: 3
  // old bytes and 5 printed ones make 8. The printer still exists here, so the bytes must have
  // reached the file without its destructor.
  EXPECT_EQ(ReadFile(log), std::string("old\xC4\xEA\n\0\f", 8));
}

TEST(TargetPrinterTest, AFileTargetIsAppendedTo) {
  TempDir dir;
  std::string target = dir.File("lpt1.out");
  auto printer = MakeTargetPrinter(target);
  EXPECT_EQ(printer->Status(), kPrinterReady);
  EXPECT_EQ(printer->PrintByte('A'), kPrinterReady);
  EXPECT_EQ(printer->PrintByte('\n'), kPrinterReady);
  // Destroying the printer ends its use of the file, so the second one opens a target that already
  // has content and must add to it.
  printer.reset();
  printer = MakeTargetPrinter(target);
  printer->PrintByte('B');
  printer.reset();
  EXPECT_EQ(ReadFile(target), "A\nB");
}

TEST(TargetPrinterTest, UnreachableTargetsReportTheirFaultAndKeepTheBytes) {
  TempDir dir;
  struct Case {
    std::string target;
    uint8_t fault;
  };
  // The device and the connection count as not connected, while a missing directory and a command
  // that cannot be run are I/O errors. The tcp case relies on nothing listening on port 1 of this
  // machine.
  const Case cases[] = {{dir.File("no/such/dir/out"), kPrinterIoError},
                        {"/dev/qh-no-such-printer", kPrinterNotConnected},
                        {"|qh-no-such-print-command -x", kPrinterIoError},
                        {"tcp:127.0.0.1:1", kPrinterNotConnected}};
  for (const Case& c : cases) {
    auto printer = MakeTargetPrinter(c.target);
    // The result is not checked here, because the fault has to show at the latest when the
    // document ends.
    printer->PrintByte('A');
    EXPECT_EQ(printer->EndDocument(), c.fault) << c.target;
    EXPECT_EQ(printer->Status(), c.fault) << c.target << ": the fault stays while bytes wait";
    printer->CancelDocument();
  }
  // Opening the device path in a mode that creates files could leave an ordinary file in /dev.
  EXPECT_FALSE(std::filesystem::exists("/dev/qh-no-such-printer"));
}

TEST(TargetPrinterTest, AFileTargetSendsTheKeptBytesOnceItCanBeWritten) {
  TempDir dir;
  const std::string target = dir.File("later/lpt1.out");
  auto printer = MakeTargetPrinter(target);
  for (char c : std::string("kept\n")) printer->PrintByte(static_cast<uint8_t>(c));
  EXPECT_EQ(printer->Status(), kPrinterIoError);
  // Until now the directory was missing, so all five bytes are still held; creating it removes the
  // only obstacle.
  std::filesystem::create_directories(dir.File("later"));
  EXPECT_EQ(printer->Status(), kPrinterReady) << "the retry gets the bytes out";
  EXPECT_EQ(printer->EndDocument(), kPrinterReady);
  EXPECT_EQ(ReadFile(target), "kept\n");
}

TEST(TargetPrinterTest, ACommandGetsEachRunAsOneJob) {
  TempDir dir;
  std::string out = dir.File("jobs.out");
  // With append and notrunc, dd adds each job after the earlier ones instead of overwriting them,
  // so the file shows the jobs in order. The doubled space must not reach dd as an empty argument.
  auto printer = MakeTargetPrinter("|dd  of=" + out + " oflag=append conv=notrunc status=none");
  EXPECT_EQ(printer->Status(), kPrinterReady);
  for (char c : std::string("page 1\n\fpage 2\n\f")) {
    EXPECT_EQ(printer->PrintByte(static_cast<uint8_t>(c)), kPrinterReady);
  }
  // The run goes out whole when it ends.
  EXPECT_EQ(ReadFile(out), "");
  EXPECT_EQ(printer->EndDocument(), kPrinterReady);
  EXPECT_EQ(ReadFile(out), "page 1\n\fpage 2\n\f");
  // A run given up is dropped and does not merge into the next.
  for (char c : std::string("half")) printer->PrintByte(static_cast<uint8_t>(c));
  printer->CancelDocument();
  for (char c : std::string("next\f")) printer->PrintByte(static_cast<uint8_t>(c));
  EXPECT_EQ(printer->EndDocument(), kPrinterReady);
  EXPECT_EQ(ReadFile(out), "page 1\n\fpage 2\n\fnext\f");
}

TEST(TargetPrinterTest, AFailedJobIsAnErrorUntilItsRetryWorks) {
  TempDir dir;
  const std::string flag = dir.File("refuse");
  const std::string out = dir.File("job.out");
  // A queue client that refuses the job while the flag file exists.
  WriteFile(dir.File("queue"), "#!/bin/sh\n[ -e " + flag + " ] && exit 1\ncat >> " + out + "\n");
  chmod(dir.File("queue").c_str(), 0755);
  WriteFile(flag, "");
  auto printer = MakeTargetPrinter("|" + dir.File("queue"));
  for (char c : std::string("job\f")) printer->PrintByte(static_cast<uint8_t>(c));
  EXPECT_EQ(printer->EndDocument(), kPrinterIoError);
  // This call tries the job again and is refused again, as the flag file is still there. Once the
  // flag is gone, the next Status delivers the job without another EndDocument.
  EXPECT_EQ(printer->Status(), kPrinterIoError);
  std::filesystem::remove(flag);
  EXPECT_EQ(printer->Status(), kPrinterReady);
  EXPECT_EQ(ReadFile(out), "job\f");
}

TEST(TargetPrinterTest, ANetworkPrinterGetsEachRunOnItsOwnConnection) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  socklen_t size = sizeof address;
  // Port 0 in the bind lets the system choose a free port; getsockname reads back which one it
  // was, for use in the target.
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  const std::string target = "tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  // Written by the accepting thread and read by the test only after join, so no lock is needed.
  std::string received[2];
  std::thread accepter([&] {
    for (std::string& job : received) {
      const int connection = accept(listener, nullptr, nullptr);
      char buffer[256];
      // read returns 0 once the printer closes its end, so a job is complete only when its
      // connection is closed.
      for (ssize_t n; (n = read(connection, buffer, sizeof buffer)) > 0;) job.append(buffer, n);
      close(connection);
    }
  });
  auto printer = MakeTargetPrinter(target);
  // A connection opened and dropped just for this check would be taken as the first of the two,
  // leaving received[0] empty.
  EXPECT_EQ(printer->Status(), kPrinterReady);
  for (char c : std::string("\xBA\xCF\xCD\xAC\n\f")) printer->PrintByte(static_cast<uint8_t>(c));
  EXPECT_EQ(printer->EndDocument(), kPrinterReady);
  for (char c : std::string("two\f")) printer->PrintByte(static_cast<uint8_t>(c));
  EXPECT_EQ(printer->EndDocument(), kPrinterReady);
  // Returns only after two connections have been accepted and closed, one for each run.
  accepter.join();
  close(listener);
  EXPECT_EQ(received[0], "\xBA\xCF\xCD\xAC\n\f");
  EXPECT_EQ(received[1], "two\f");
}

TEST(TargetPrinterTest, PdfTargetsWriteOneFilePerRun) {
  TempDir dir;
  const std::string file = dir.File("out.pdf");
  auto printer = MakeTargetPrinter("pdf:" + file);
  // Each form feed ends a page, so two of them must give the page count of 2 looked for below. No
  // PDF may exist before EndDocument.
  for (char c : std::string("\xBA\xCF\xCD\xAC ABC\n\fpage 2\f")) {
    printer->PrintByte(static_cast<uint8_t>(c));
  }
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(printer->EndDocument(), kPrinterReady);
  const std::string pdf = ReadFile(file);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
  EXPECT_NE(pdf.find("/Count 2"), std::string::npos) << "two pages";
  // Without a file name: print/ of the current directory, by date and time.
  const auto previous = std::filesystem::current_path();
  // The empty target writes below the current directory, so the test moves into its own. That
  // directory belongs to the whole process and has to be put back before the temporary one is
  // removed.
  std::filesystem::current_path(dir.File(""));
  auto dated = MakeTargetPrinter("");
  for (int run = 0; run < 2; ++run) {
    for (char c : std::string("x\f")) dated->PrintByte(static_cast<uint8_t>(c));
    EXPECT_EQ(dated->EndDocument(), kPrinterReady);
  }
  std::filesystem::current_path(previous);
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.File("print"))) {
    EXPECT_EQ(entry.path().extension(), ".pdf");
    ++files;
  }
  EXPECT_EQ(files, 2u) << "one file per run, even within one second";
}

}  // namespace
}  // namespace qh::test
