// The printer on the parallel port. The real one sends the bytes to the
// target named in the settings: a device or file path, or "|command" whose
// standard input takes the stream (for example a raw print queue). The
// simulated one plays a scripted status sequence and logs the bytes.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/Devices.h"

namespace qh {

// BIOS printer status bytes.
constexpr uint8_t kPrinterReady = 0x90;    // not busy, selected
constexpr uint8_t kPrinterIoError = 0x08;  // I/O error: shown as off-line
constexpr uint8_t kPrinterNoPaper = 0x20;  // out of paper

// The printer behind a settings target. A path is opened for appending
// (created unless it lies under /dev/); a "|command" line is split on spaces
// and started without a shell at the first byte of a page, and its input is
// closed at the page's form feed, so that a print queue gets each page as
// one job. Status is kPrinterReady while the target can be written,
// kPrinterIoError when it cannot be opened or started or a write fails, and
// kPrinterNoPaper when a file target's disk is full.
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
