#include "store/ChangeFlags.h"

#include <cstring>

#include "store/TableCatalog.h"
#include "store/TableStore.h"

namespace qh {

namespace {

constexpr uint16_t kFlagsField = 2;
constexpr size_t kFlagsLength = 40;

ErrorCode MarkRecords(TableHandle table, RecordHandle buffer, const std::vector<uint16_t>& slots) {
  ErrorCode at = RecordFirst(table);
  for (; at == 0; at = RecordNext(table)) {
    char flags[kFlagsLength + 1] = {};
    if (ErrorCode error = RecordGet(table, buffer)) return error;
    if (ErrorCode error = FieldGetText(buffer, kFlagsField, sizeof flags, flags)) return error;
    for (uint16_t slot : slots) {
      for (size_t n = std::strlen(flags); n < slot; ++n) flags[n] = '0';
      flags[slot] = '1';
    }
    if (ErrorCode error = FieldPutText(buffer, kFlagsField, flags)) return error;
    if (ErrorCode error = RecordUpdate(table, buffer)) return error;
  }
  return at == EngineError::EndOfTable || at == EngineError::EmptyTable ? 0 : at;
}

}  // namespace

ErrorCode MarkChangeFlag(uint16_t slot, bool* opened) {
  return MarkChangeFlags({slot}, opened);
}

ErrorCode MarkChangeFlags(const std::vector<uint16_t>& slots, bool* opened) {
  if (opened) *opened = false;
  std::vector<uint16_t> flagged;
  for (uint16_t slot : slots) {
    if (slot < kFlagsLength) flagged.push_back(slot);
  }
  if (flagged.empty()) return 0;
  TableHandle table = 0;
  RecordHandle buffer = 0;
  if (ErrorCode error = TableOpen(TableCatalog[CatalogSlot::ChangeFlags], &table)) return error;
  if (ErrorCode error = RecordBufferOpen(table, &buffer)) {
    TableClose(table);
    return error;
  }
  if (opened) *opened = true;
  ErrorCode result = MarkRecords(table, buffer, flagged);
  if (ErrorCode error = RecordBufferClose(buffer); result == 0) result = error;
  if (ErrorCode error = TableClose(table); result == 0) result = error;
  return result;
}

}  // namespace qh
