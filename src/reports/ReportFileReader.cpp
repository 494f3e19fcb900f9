/*
 * Gives access to a report file's lines through a single block buffer. Open comes first, then
 * IndexFile walks the blocks and collects the line starts, and ReadLine takes such a start and
 * returns the text. The block number, the buffer and the range from textStart to textEnd belong
 * together: LoadBlock sets the range, and CharAt changes block when a position lies outside it.
 */
#include "reports/ReportFileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "reports/ReportFiles.h"
#include "screen/SystemErrors.h"

namespace qh {

ReportFileReader::ReportFileReader(const char* name) : path(name) {}

ReportFileReader::~ReportFileReader() {
  if (handle_ >= 0) close(handle_);
}

ErrorCode ReportFileReader::Open() {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return SystemError::TextFileSeekFailed;
  handle_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (handle_ < 0) return SystemError::CannotOpenTextFile;
  // Taken once: bytes appended to the file later are not read.
  fileSize = static_cast<uint64_t>(info.st_size);
  return 0;
}

ErrorCode ReportFileReader::Close() {
  if (handle_ < 0) return 0;
  const int closed = close(handle_);
  // Reset even when close fails, so the destructor does not close the same descriptor again.
  handle_ = -1;
  return closed == 0 ? 0 : SystemError::CannotCloseTextFile;
}

ErrorCode ReportFileReader::LoadBlock() {
  if (!block_) {
    block_.reset(new (std::nothrow) uint8_t[kReportBlockSize]);
    if (!block_) return SystemError::OutOfMemory;
  }
  // In a file of 20000 bytes, block 2 starts at 16384 and holds 3616 bytes.
  const uint64_t start = blockIndex * kReportBlockSize;
  blockBytes = start >= fileSize
                   ? 0
                   : static_cast<uint32_t>(std::min<uint64_t>(kReportBlockSize, fileSize - start));
  uint32_t got = 0;
  while (got < blockBytes) {
    const ssize_t n =
        pread(handle_, block_.get() + got, blockBytes - got, static_cast<off_t>(start + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<uint32_t>(n);
  }
  // A file that shrank under the reader reads as ending where it ends now.
  blockBytes = got;
  textStart = start;
  textEnd = start + got;
  // A file of exactly 16384 bytes does not end with block 1, as 2 * 8192 is not greater than its
  // size; the empty block 2 is the last.
  atLastBlock = (blockIndex + 1) * kReportBlockSize > fileSize || got < kReportBlockSize;
  atFirstBlock = blockIndex == 0;
  return 0;
}

uint8_t ReportFileReader::CharAt(uint64_t position) {
  if (position < textStart || position >= textEnd) {
    const uint64_t wanted = position / kReportBlockSize;
    // A block that came up short is not loaded again for a position behind its end. As blockIndex
    // starts at 0, block 0 is not loaded here either, so LoadBlock must have run before.
    if (position < fileSize && wanted != blockIndex) {
      blockIndex = wanted;
      if (LoadBlock() != 0) return 0x1A;
    }
  }
  if (position < textStart || position >= textEnd) return 0x1A;
  return block_[position - textStart];
}

void ReportFileReader::ReadLine(uint64_t position, std::string& line) {
  line.clear();
  // Whole runs of the buffered block at a time; a line may cross blocks.
  while (true) {
    CharAt(position);  // loads the block that holds the position
    if (position < textStart || position >= textEnd) return;  // past the text
    const uint8_t* at = block_.get() + (position - textStart);
    const uint8_t* end = block_.get() + (textEnd - textStart);
    const uint8_t* stop = at;
    while (stop < end && *stop != '\n' && !EndsReportText(*stop)) ++stop;
    for (const uint8_t* p = at; p < stop; ++p) AppendReportByte(line, *p);
    if (stop < end) return;
    // A line starting at 8190 takes two bytes from block 0 and goes on at 8192.
    position = textEnd;
  }
}

void ReportFileReader::IndexLines() {
  if (lineStart.empty()) lineStart.push_back(0);
  for (uint32_t i = 0; i < blockBytes; ++i) {
    if (EndsReportText(block_[i])) {
      // The text ends at the end mark: nothing after it is a line.
      atLastBlock = true;
      break;
    }
    if (block_[i] == '\n') lineStart.push_back(textStart + i + 1);
  }
  if (atLastBlock) {
    const size_t n = lineStart.size();
    // The distance between the last two starts, line feed included: "abc\n" has starts 0 and 4,
    // which gives 4. With a single start it is 0.
    lastLineLength = n >= 2 ? lineStart[n - 1] - lineStart[n - 2] : 0;
    maxColumn = static_cast<uint16_t>(std::min<uint64_t>(lastLineLength / 40, 0xFFFF));
  }
}

ErrorCode ReportFileReader::IndexFile() {
  lineStart.clear();
  indexed = false;
  // The member itself is the loop counter, because LoadBlock reads it. A failed load leaves
  // indexed false and the index incomplete.
  for (blockIndex = 0;; ++blockIndex) {
    if (ErrorCode code = LoadBlock(); code != 0) return code;
    IndexLines();
    if (atLastBlock) break;
  }
  indexed = true;
  return 0;
}

}  // namespace qh
