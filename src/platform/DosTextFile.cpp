/*
 * Reads and writes text files with DOS line ends over C streams opened in binary mode, so the C
 * library translates nothing. Both reading methods draw their characters from Next, which folds CR
 * LF into a line feed and stops at Ctrl+Z. The writer remembers its first failure, and Close
 * reports it together with errors that show up when the buffer is flushed.
 */
#include "platform/DosTextFile.h"

namespace qh {

namespace {

constexpr int kEndOfFile = 0x1A;  // Ctrl+Z

}  // namespace

DosTextReader::DosTextReader(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {}

DosTextReader::~DosTextReader() {
  if (file_ != nullptr) std::fclose(file_);
}

int DosTextReader::Next() {
  if (ended_ || file_ == nullptr) return EOF;
  const int c = std::getc(file_);
  if (c == '\r') {
    const int next = std::getc(file_);
    if (next == '\n') return next;
    // A CR without a line feed is returned as an ordinary character, so the byte read ahead goes
    // back for the next call.
    if (next != EOF) std::ungetc(next, file_);
  }
  if (c == EOF || c == kEndOfFile) {
    // The end is remembered because bytes may follow a Ctrl+Z, and a later call must not read
    // them.
    ended_ = true;
    return EOF;
  }
  return c;
}

bool DosTextReader::ReadLine(std::string& line) {
  line.clear();
  bool any = false;
  for (int c = Next(); c != EOF; c = Next()) {
    // Tells an empty line, which returns true, from the end of the file, which returns false.
    any = true;
    if (c == '\n') return true;
    line.push_back(static_cast<char>(c));
  }
  return any;
}

bool DosTextReader::ReadPiece(char* buffer, size_t size) {
  if (size == 0) return false;
  size_t n = 0;
  // One byte stays free for the terminator; a longer line continues in the next piece.
  while (n + 1 < size) {
    const int c = Next();
    if (c == EOF) break;
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[n] = '\0';
  return n > 0;
}

bool DosTextReader::Failed() const {
  return file_ == nullptr || std::ferror(file_) != 0;
}

DosTextWriter::DosTextWriter(const std::string& path)
    : file_(std::fopen(path.c_str(), "wb")), failed_(file_ == nullptr) {}

DosTextWriter::~DosTextWriter() {
  Close();
}

bool DosTextWriter::Write(std::string_view bytes) {
  if (file_ == nullptr || failed_) return false;
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    failed_ = true;
  }
  return !failed_;
}

bool DosTextWriter::WriteLine(std::string_view line) {
  return Write(line) && Write("\r\n");
}

bool DosTextWriter::Close() {
  if (file_ == nullptr) return !failed_;
  if (std::fflush(file_) != 0 || std::ferror(file_) != 0) failed_ = true;
  if (std::fclose(file_) != 0) failed_ = true;
  // The null pointer lets the destructor call Close again without closing the stream twice.
  file_ = nullptr;
  return !failed_;
}

}  // namespace qh
