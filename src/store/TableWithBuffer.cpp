/*
 * Ties a table handle and its record buffer into one owner, with 0 standing for no handle. Open
 * stores the two only after both were obtained, and moving or closing sets them back to 0, so
 * nothing is closed twice.
 */
#include "store/TableWithBuffer.h"

#include <utility>

namespace qh {

TableWithBuffer::~TableWithBuffer() {
  static_cast<void>(Close());
}

TableWithBuffer::TableWithBuffer(TableWithBuffer&& other) noexcept
    : table_(std::exchange(other.table_, 0)), buffer_(std::exchange(other.buffer_, 0)) {}

TableWithBuffer& TableWithBuffer::operator=(TableWithBuffer&& other) noexcept {
  // Without this test a self-move would close the handles it is about to take.
  if (this != &other) {
    static_cast<void>(Close());
    table_ = std::exchange(other.table_, 0);
    buffer_ = std::exchange(other.buffer_, 0);
  }
  return *this;
}

ErrorCode TableWithBuffer::Open(const char* path) {
  static_cast<void>(Close());
  TableHandle table = 0;
  if (ErrorCode error = TableOpen(path, &table)) return error;
  RecordHandle buffer = 0;
  if (ErrorCode error = RecordBufferOpen(table, &buffer)) {
    // Nothing was changed: the buffer's error is the one to report.
    static_cast<void>(TableClose(table));
    return error;
  }
  table_ = table;
  buffer_ = buffer;
  return 0;
}

ErrorCode TableWithBuffer::Close() {
  ErrorCode result = 0;
  if (buffer_ != 0) result = RecordBufferClose(buffer_);
  if (table_ != 0) {
    // Runs even when closing the buffer failed, so the table is not left open.
    const ErrorCode error = TableClose(table_);
    if (result == 0) result = error;
  }
  table_ = 0;
  buffer_ = 0;
  return result;
}

}  // namespace qh
