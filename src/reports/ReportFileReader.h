// Reading a report file for the viewer: the file stays on disk and is read
// in 8 KB blocks, one block in memory at a time, with an index of where
// every line starts, so that any line of a report of any length is reached
// with a block load or two.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Types.h"

namespace qh {

constexpr uint32_t kReportBlockSize = 8192;

class ReportFileReader {
 public:
  explicit ReportFileReader(const char* path);
  virtual ~ReportFileReader();
  ReportFileReader(const ReportFileReader&) = delete;
  ReportFileReader& operator=(const ReportFileReader&) = delete;

  // Finds the file (155 when it is not there) and opens it for reading
  // (142); 0 when open.
  ErrorCode Open();
  // 0, or 143 when the file could not be closed.
  ErrorCode Close();
  // Reads the block blockIndex into the buffer; 0, or 140 without memory
  // for the buffer.
  ErrorCode LoadBlock();
  // The byte at a file position, or the end mark 0x1A past the text.
  uint8_t CharAt(uint64_t position);
  // The text of the line that starts at `position`, without its line feed:
  // a tab as 8 spaces, a CR dropped.
  virtual void ReadLine(uint64_t position, std::string& line);
  // Adds the line starts of the block in the buffer to the index.
  virtual void IndexLines();
  // Indexes every block from the first; 0, or the code of a failed load.
  ErrorCode IndexFile();

  std::string path;
  uint64_t blockIndex = 0;
  bool atLastBlock = false, atFirstBlock = true;
  // Entry 0 is 0; one more entry after every line feed.
  std::vector<uint64_t> lineStart;
  uint32_t blockBytes = 0;
  uint64_t textStart = 0, textEnd = 0;
  uint64_t fileSize = 0;
  bool indexed = false;
  uint16_t maxColumn = 0;
  uint64_t lastLineLength = 0;

  uint32_t LineCount() const { return static_cast<uint32_t>(lineStart.size()); }

 private:
  int handle_ = -1;
  std::unique_ptr<uint8_t[]> block_;
};

}  // namespace qh
