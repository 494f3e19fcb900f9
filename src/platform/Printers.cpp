#include "platform/Printers.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ChildProgramRunners.h"
#include "platform/PdfPrinter.h"
#include "platform/PrintJobs.h"

namespace qh {
namespace {

// Bytes are gathered up to this many before a write is tried.
constexpr size_t kWriteChunk = 4096;
// A device or socket that takes nothing for this long has timed out.
constexpr double kStallSeconds = 10;
// How long a network printer may take to accept the connection.
constexpr int kConnectMilliseconds = 3000;

double Seconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The bytes a port has taken but not yet sent, and the fault that keeps
// them: the status the port reports until they have gone out.
class KeptBytes {
 public:
  std::string bytes;
  uint8_t fault = kPrinterReady;

  // Writes what it can with `write` (which answers bytes written, or -1
  // with errno); 0 when everything went out. EAGAIN is a busy printer until
  // nothing moved for kStallSeconds.
  template <class Write>
  void Send(Write write, uint8_t (*faultOf)(int error)) {
    while (!bytes.empty()) {
      const ssize_t n = write(bytes.data(), bytes.size());
      if (n > 0) {
        bytes.erase(0, static_cast<size_t>(n));
        lastProgress_ = Seconds();
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (lastProgress_ == 0) lastProgress_ = Seconds();
        fault = Seconds() - lastProgress_ > kStallSeconds ? kPrinterTimeOut : kPrinterBusy;
        return;
      }
      fault = faultOf(n < 0 ? errno : EIO);
      return;
    }
    lastProgress_ = 0;
    fault = kPrinterReady;
  }

 private:
  double lastProgress_ = 0;
};

uint8_t FileFault(int error) {
  return error == ENOSPC ? kPrinterNoPaper : kPrinterIoError;
}

uint8_t DeviceFault(int error) {
  return error == ENODEV || error == ENXIO || error == ENOENT ? kPrinterNotConnected
                                                              : kPrinterIoError;
}

// A file the bytes are appended to (created when missing).
class FilePrinter : public PrinterPort {
 public:
  explicit FilePrinter(std::string path) : path_(std::move(path)) {}
  ~FilePrinter() override {
    Flush();
    if (fd_ >= 0) close(fd_);
  }
  FilePrinter(const FilePrinter&) = delete;
  FilePrinter& operator=(const FilePrinter&) = delete;

  uint8_t Status() override { return Flush(); }
  uint8_t PrintByte(uint8_t byte) override {
    kept_.bytes.push_back(static_cast<char>(byte));
    return kept_.bytes.size() >= kWriteChunk ? Flush() : kept_.fault;
  }
  uint8_t EndDocument() override { return Flush(); }
  void CancelDocument() override { kept_.bytes.clear(); }

 private:
  uint8_t Flush() {
    if (fd_ < 0) fd_ = open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) return kPrinterIoError;
    kept_.Send([this](const char* data, size_t size) { return write(fd_, data, size); }, FileFault);
    return kept_.fault;
  }

  std::string path_;
  int fd_ = -1;
  KeptBytes kept_;
};

// A printer device (/dev/usb/lp0, /dev/lp0): opened non-blocking so that a
// printer that takes nothing shows as busy, its status read from the
// device.
class DevicePrinter : public PrinterPort {
 public:
  explicit DevicePrinter(std::string path) : path_(std::move(path)) {}
  ~DevicePrinter() override {
    if (fd_ >= 0) close(fd_);
  }
  DevicePrinter(const DevicePrinter&) = delete;
  DevicePrinter& operator=(const DevicePrinter&) = delete;

  uint8_t Status() override {
    if (!Open()) return openFault_;
    Flush();
    if (kept_.fault != kPrinterReady) return kept_.fault;
    return DeviceStatus();
  }
  uint8_t PrintByte(uint8_t byte) override {
    kept_.bytes.push_back(static_cast<char>(byte));
    if (kept_.bytes.size() < kWriteChunk) return kept_.fault;
    return Open() ? Flush() : openFault_;
  }
  uint8_t EndDocument() override { return Status(); }
  void CancelDocument() override {
    kept_.bytes.clear();
    kept_.fault = kPrinterReady;
  }

 private:
  bool Open() {
    if (fd_ >= 0) return true;
    fd_ = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ >= 0) return true;
    openFault_ = errno == EBUSY ? kPrinterBusy : DeviceFault(errno);
    return false;
  }
  uint8_t Flush() {
    kept_.Send([this](const char* data, size_t size) { return write(fd_, data, size); },
               DeviceFault);
    if (kept_.fault == kPrinterNotConnected) {
      // An unplugged printer: open it afresh once it is back.
      close(fd_);
      fd_ = -1;
    }
    return kept_.fault;
  }
  // The port's status lines by meaning; a device without them is ready
  // while it takes the bytes.
  uint8_t DeviceStatus() {
    int lines = 0;
    if (ioctl(fd_, LPGETSTATUS, &lines) != 0) return kPrinterReady;
    if (lines & LP_POUTPA) return kPrinterNoPaper;
    if (!(lines & LP_PSELECD) || !(lines & LP_PERRORP)) return kPrinterIoError;
    if (!(lines & LP_PBUSY)) return kPrinterBusy;
    return kPrinterReady;
  }

  std::string path_;
  int fd_ = -1;
  uint8_t openFault_ = kPrinterNotConnected;
  KeptBytes kept_;
};

// A command that takes each run's raw bytes on its input (a raw print
// queue). The run is kept until the command has taken it and ended well;
// a failed or refused job is an error until a retry of it works.
class CommandPrinter : public PrinterPort {
 public:
  explicit CommandPrinter(const std::string& command) : arguments_(SplitCommand(command)) {}
  ~CommandPrinter() override { EndDocument(); }
  CommandPrinter(const CommandPrinter&) = delete;
  CommandPrinter& operator=(const CommandPrinter&) = delete;

  uint8_t Status() override {
    if (failed_) return SendJob();
    return !arguments_.empty() && !FindProgram(arguments_[0]).empty() ? kPrinterReady
                                                                      : kPrinterIoError;
  }
  uint8_t PrintByte(uint8_t byte) override {
    job_.push_back(static_cast<char>(byte));
    return failed_ ? kPrinterIoError : kPrinterReady;
  }
  uint8_t EndDocument() override { return job_.empty() ? Status() : SendJob(); }
  void CancelDocument() override {
    job_.clear();
    failed_ = false;
  }

 private:
  uint8_t SendJob() {
    failed_ = !RunPrintCommand(arguments_, job_);
    if (failed_) return kPrinterIoError;
    job_.clear();
    return kPrinterReady;
  }

  std::vector<std::string> arguments_;
  std::string job_;
  bool failed_ = false;
};

// A raw network printer port: one connection per run, the bytes sent as
// they come. Refused is not connected; no answer or no progress a time-out.
class SocketPrinter : public PrinterPort {
 public:
  SocketPrinter(std::string host, std::string port)
      : host_(std::move(host)), port_(std::move(port)) {}
  ~SocketPrinter() override { Disconnect(); }
  SocketPrinter(const SocketPrinter&) = delete;
  SocketPrinter& operator=(const SocketPrinter&) = delete;

  uint8_t Status() override {
    if (fd_ < 0 && !Connect()) return connectFault_;
    return Flush();
  }
  uint8_t PrintByte(uint8_t byte) override {
    kept_.bytes.push_back(static_cast<char>(byte));
    if (kept_.bytes.size() < kWriteChunk) return kept_.fault;
    return Status();
  }
  uint8_t EndDocument() override {
    if (kept_.bytes.empty() && fd_ < 0) return kPrinterReady;
    // The run's end waits for the last bytes to go out, then closes the job.
    const double start = Seconds();
    uint8_t status = Status();
    while (status == kPrinterBusy && Seconds() - start < kStallSeconds) {
      pollfd ready{fd_, POLLOUT, 0};
      poll(&ready, 1, 100);
      status = Status();
    }
    if (status == kPrinterReady) Disconnect();
    return status;
  }
  void CancelDocument() override {
    kept_.bytes.clear();
    kept_.fault = kPrinterReady;
    Disconnect();
  }

 private:
  bool Connect() {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    connectFault_ = kPrinterNotConnected;
    if (getaddrinfo(host_.c_str(), port_.c_str(), &hints, &found) != 0) return false;
    for (addrinfo* at = found; at != nullptr && fd_ < 0; at = at->ai_next) {
      const int fd = socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (fd < 0) continue;
      if (connect(fd, at->ai_addr, at->ai_addrlen) == 0 || AwaitConnect(fd)) {
        fd_ = fd;
      } else {
        close(fd);
      }
    }
    freeaddrinfo(found);
    return fd_ >= 0;
  }
  bool AwaitConnect(int fd) {
    if (errno != EINPROGRESS) return false;
    pollfd ready{fd, POLLOUT, 0};
    if (poll(&ready, 1, kConnectMilliseconds) <= 0) {
      connectFault_ = kPrinterTimeOut;
      return false;
    }
    int error = 0;
    socklen_t size = sizeof error;
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
    if (error == ETIMEDOUT) connectFault_ = kPrinterTimeOut;
    return error == 0;
  }
  uint8_t Flush() {
    kept_.Send(
        [this](const char* data, size_t size) { return send(fd_, data, size, MSG_NOSIGNAL); },
        [](int) { return kPrinterIoError; });
    if (kept_.fault == kPrinterIoError) Disconnect();
    return kept_.fault;
  }
  void Disconnect() {
    if (fd_ < 0) return;
    close(fd_);
    fd_ = -1;
  }

  std::string host_, port_;
  int fd_ = -1;
  uint8_t connectFault_ = kPrinterNotConnected;
  KeptBytes kept_;
};

}  // namespace

std::unique_ptr<PrinterPort> MakeTargetPrinter(const std::string& target) {
  if (target.empty()) return MakePdfPrinter("");
  if (target.rfind("pdf:", 0) == 0) return MakePdfPrinter(target.substr(4));
  if (target[0] == '|') return std::make_unique<CommandPrinter>(target.substr(1));
  if (target.rfind("tcp:", 0) == 0) {
    const std::string address = target.substr(4);
    const size_t colon = address.rfind(':');
    if (colon != std::string::npos) {
      return std::make_unique<SocketPrinter>(address.substr(0, colon), address.substr(colon + 1));
    }
  }
  if (target.rfind("/dev/", 0) == 0) return std::make_unique<DevicePrinter>(target);
  return std::make_unique<FilePrinter>(target);
}

SimulatedPrinter::SimulatedPrinter(std::string logPath) : logPath_(std::move(logPath)) {}

SimulatedPrinter::~SimulatedPrinter() {
  if (log_ >= 0) close(log_);
}

void SimulatedPrinter::SetStatusSequence(const std::vector<uint8_t>& statuses) {
  if (statuses.empty()) return;
  statuses_.assign(statuses.begin(), statuses.end());
}

uint8_t SimulatedPrinter::Status() {
  uint8_t status = statuses_.front();
  if (statuses_.size() > 1) statuses_.pop_front();
  return status;
}

uint8_t SimulatedPrinter::PrintByte(uint8_t byte) {
  if (log_ < 0) log_ = open(logPath_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  while (log_ >= 0 && write(log_, &byte, 1) < 0 && errno == EINTR) {
  }
  return statuses_.front();
}

uint8_t SimulatedPrinter::EndDocument() {
  return statuses_.front();
}

}  // namespace qh
