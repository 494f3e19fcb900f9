/*
 * Marks catalog slots as changed in the records of the shared flag table. MarkChangeFlag and
 * MarkChangeFlags open that table themselves and pass it to MarkChangeFlagsIn, which rewrites the
 * flag text record by record; a caller that already holds the table open uses the last one
 * directly.
 */
#include "store/ChangeFlags.h"

#include <cstring>

#include "store/TableCatalog.h"
#include "store/TableWithBuffer.h"

namespace qh {

namespace {

constexpr uint16_t kFlagsField = 2;
constexpr size_t kFlagsLength = 40;

}  // namespace

ErrorCode MarkChangeFlagsIn(TableHandle table, RecordHandle buffer,
                            const std::vector<uint16_t>& slots) {
  ErrorCode at = RecordFirst(table);
  for (; at == 0; at = RecordNext(table)) {
    char flags[kFlagsLength + 1] = {};
    if (ErrorCode error = RecordGet(table, buffer)) return error;
    if (ErrorCode error = FieldGetText(buffer, kFlagsField, sizeof flags, flags)) return error;
    for (uint16_t slot : slots) {
      if (slot >= kFlagsLength) continue;
      // Fills a short text up to the slot: "01" with slot 4 becomes "0100" and then "01001".
      for (size_t n = std::strlen(flags); n < slot; ++n) flags[n] = '0';
      flags[slot] = '1';
    }
    if (ErrorCode error = FieldPutText(buffer, kFlagsField, flags)) return error;
    if (ErrorCode error = RecordUpdate(table, buffer)) return error;
  }
  return at == EngineError::EndOfTable || at == EngineError::EmptyTable ? 0 : at;
}

ErrorCode MarkChangeFlag(uint16_t slot, bool* opened) {
  return MarkChangeFlags({slot}, opened);
}

ErrorCode MarkChangeFlags(const std::vector<uint16_t>& slots, bool* opened) {
  if (opened) *opened = false;
  bool any = false;
  for (uint16_t slot : slots) any = any || slot < kFlagsLength;
  // With no slot below 40 there is nothing to set; the table is not opened and the result is 0.
  if (!any) return 0;
  TableWithBuffer flags;
  if (ErrorCode error = flags.Open(TableCatalog[CatalogSlot::ChangeFlags])) return error;
  if (opened) *opened = true;
  const ErrorCode result = MarkChangeFlagsIn(flags.Table(), flags.Buffer(), slots);
  // The table is closed in either case, but an error of the pass takes precedence over one of
  // closing.
  if (ErrorCode closed = flags.Close(); result == 0) return closed;
  return result;
}

}  // namespace qh
