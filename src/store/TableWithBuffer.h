// A table opened together with one record buffer on it, held as one
// move-only handle that closes both (the buffer first) when it goes out of
// scope. Close() closes earlier and gives the engine's answer: a table that
// was changed is written back when it closes, and that write can fail (41
// when the disk is full), so a step that changed the table closes it with
// Close() and checks the result. Closing in the destructor drops the
// answer, as a step that failed already has nothing more to report.
#pragma once
#include "platform/Types.h"
#include "store/TableStore.h"

namespace qh {

class TableWithBuffer {
 public:
  TableWithBuffer() = default;
  ~TableWithBuffer();
  TableWithBuffer(TableWithBuffer&& other) noexcept;
  TableWithBuffer& operator=(TableWithBuffer&& other) noexcept;
  TableWithBuffer(const TableWithBuffer&) = delete;
  TableWithBuffer& operator=(const TableWithBuffer&) = delete;

  // Closes what the handle held (a changed table is closed with Close()
  // first, to see its answer), then opens the table by path and a buffer
  // on it; when the buffer cannot be had the table is closed again and the
  // handle stays closed.
  [[nodiscard]] ErrorCode Open(const char* path);
  // Closes buffer and table; the first error of the two. A closed handle
  // gives 0.
  [[nodiscard]] ErrorCode Close();

  bool IsOpen() const { return table_ != 0; }
  TableHandle Table() const { return table_; }
  RecordHandle Buffer() const { return buffer_; }

 private:
  TableHandle table_ = 0;
  RecordHandle buffer_ = 0;
};

}  // namespace qh
