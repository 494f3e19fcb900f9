// The printer on the parallel port. The real one sends the bytes to the
// target named in the settings (see MakeTargetPrinter); the simulated one
// plays a scripted status sequence and logs the bytes. Every real port
// keeps the bytes it could not send and reports the fault by its status
// (by meaning: 0x90 ready, 0x10 busy, 0xB0 out of paper, 0x08 off-line or
// error, 0x01 time-out, 0x80 not connected) until a retry gets them out.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/Devices.h"

namespace qh {

// BIOS printer status bytes, by what they mean to the user.
constexpr uint8_t kPrinterReady = 0x90;         // not busy, selected
constexpr uint8_t kPrinterBusy = 0x10;          // selected, busy
constexpr uint8_t kPrinterNoPaper = 0xB0;       // out of paper
constexpr uint8_t kPrinterIoError = 0x08;       // off-line or error
constexpr uint8_t kPrinterTimeOut = 0x01;       // no progress for too long
constexpr uint8_t kPrinterNotConnected = 0x80;  // nothing there

// The printer behind a settings target:
// - "" (no setting) or "pdf:": one PDF per print run in print/ of the
//   current directory (the installation), named by date and time;
// - "pdf:FILE.pdf": that file, written anew for every run;
// - "pdf:|COMMAND ARGS": the PDF of each run given to a command's input
//   (for example "lp -d QUEUE" for a normal print queue);
// - "|COMMAND ARGS": the raw bytes of each run given to a command's input
//   (for example "lp -d QUEUE -o raw"); a command that fails is a printer
//   error until a retry of the run succeeds;
// - "tcp:HOST:PORT": a raw network printer port (often 9100), one
//   connection per run;
// - a path under /dev/: a printer device, opened non-blocking, its status
//   read with LPGETSTATUS;
// - any other path: a file the bytes are appended to.
// Commands are split on spaces and started without a shell.
std::unique_ptr<PrinterPort> MakeTargetPrinter(const std::string& target);

// The headless printer. Status gives the scripted bytes one per call, the
// last one again and again (kPrinterReady when none were given); PrintByte
// appends the byte to the log file at once and answers the current status
// without moving on.
class SimulatedPrinter : public PrinterPort {
 public:
  explicit SimulatedPrinter(std::string logPath);
  ~SimulatedPrinter() override;
  SimulatedPrinter(const SimulatedPrinter&) = delete;
  SimulatedPrinter& operator=(const SimulatedPrinter&) = delete;

  // Replaces what is left of the sequence; an empty list changes nothing.
  void SetStatusSequence(const std::vector<uint8_t>& statuses);
  uint8_t Status() override;
  uint8_t PrintByte(uint8_t byte) override;
  // The bytes are logged as they come: the end of a document answers the
  // current status without moving on.
  uint8_t EndDocument() override;

 private:
  std::string logPath_;
  int log_ = -1;
  std::deque<uint8_t> statuses_{kPrinterReady};
};

}  // namespace qh
