/*
 * Moves a contract from one pair of tables to another or deletes it, each as a single change, and
 * tells whether a table or a pair holds a number. The searches go by field 1: the number is put
 * into the record buffer, a first search finds the first match and next-match searches carry the
 * pass on. MoveContract and DeleteContract take their tables from a ContractChange and return on
 * an error before they reach Commit. A move settles the list record before the lines, and
 * listedInTarget carries from one step to the other whether the target still needs one.
 */
#include "contracts/ContractMoves.h"

#include "contracts/ContractChange.h"
#include "store/TableCatalog.h"
#include "store/TableWithBuffer.h"

namespace qh {

namespace {

constexpr uint16_t kNumberField = 1, kHeaderFields = 11;

// Whether a table holds a record of the number (that record then current).
ErrorCode Holds(TableHandle table, RecordHandle buffer, const char* number, bool* held) {
  *held = false;
  // The search compares with what the buffer holds in the field, so the number has to go in first.
  if (ErrorCode error = FieldPutText(buffer, kNumberField, number)) return error;
  const ErrorCode found = FieldSearch(table, buffer, kNumberField, 0);
  // No match is an answer and not a failure: 0 is returned with *held still false, while other
  // codes go up to the caller.
  if (found == EngineError::RecordNotFound) return 0;
  if (found != 0) return found;
  *held = true;
  return 0;
}

}  // namespace

ContractPair EnteredContracts(uint16_t contractSlot) {
  // A slot past the end of the catalog gives a pair of empty paths instead of a read beyond the
  // array.
  if (contractSlot >= kCatalogSlots) return {};
  return {TableCatalog[contractSlot], ContractListPath(TableCatalog[contractSlot])};
}

ContractPair ContractsInForce(uint16_t workSlot) {
  if (workSlot >= kCatalogSlots) return {};
  return {TableCatalog[workSlot], WorkListPath(TableCatalog[workSlot])};
}

ErrorCode TableHolds(const std::string& path, const char* number, bool* held) {
  *held = false;
  TableWithBuffer table;
  if (ErrorCode error = table.Open(path.c_str())) return error;
  const ErrorCode result = Holds(table.Table(), table.Buffer(), number, held);
  // The table is closed after a failed search too, and the search's error takes precedence over
  // the close's. *held may already be true when a close error is returned, so it counts only
  // together with 0.
  if (ErrorCode error = table.Close(); result == 0) return error;
  return result;
}

ErrorCode ContractHeld(const ContractPair& pair, const char* number, bool* held) {
  // The lines are searched only when the list neither failed nor held the number; this still finds
  // a contract that has lines but no list record.
  if (ErrorCode error = TableHolds(pair.list, number, held); error != 0 || *held) return error;
  return TableHolds(pair.lines, number, held);
}

ErrorCode DeleteRecordsOf(TableHandle table, RecordHandle buffer, const char* number,
                          int32_t* deleted) {
  if (deleted) *deleted = 0;
  if (ErrorCode error = FieldPutText(buffer, kNumberField, number)) return error;
  // After a delete the following record is current, and a next-match
  // search goes on from it: one pass over the table.
  for (ErrorCode found = FieldSearch(table, buffer, kNumberField, 0);;
       found = FieldSearch(table, buffer, kNumberField, 1)) {
    // The pass ends here, so a number without records is a success with a count of 0.
    if (found == EngineError::RecordNotFound) return 0;
    if (found != 0) return found;
    if (ErrorCode error = RecordDelete(table)) return error;
    if (deleted) ++*deleted;
  }
}

ErrorCode ListRecordFromLine(RecordHandle line, RecordHandle list) {
  // Clearing first keeps a former record's values out of the fields that the loop does not fill.
  if (ErrorCode error = RecordBufferClear(list)) return error;
  for (uint16_t field = 1; field <= kHeaderFields; ++field) {
    // The engine's text of a value reads back as exactly that value.
    char text[256] = {};
    if (ErrorCode error = FieldGetText(line, field, sizeof text, text)) return error;
    if (ErrorCode error = FieldPutText(list, field, text)) return error;
  }
  return 0;
}

namespace {

// The source's list record goes; the target gets it unless it holds one.
ErrorCode MoveListRecord(TableWithBuffer& source, TableWithBuffer& target, const char* number,
                         bool* listedInTarget) {
  bool listedInSource = false;
  if (ErrorCode error = Holds(source.Table(), source.Buffer(), number, &listedInSource)) {
    return error;
  }
  if (!listedInSource) return 0;
  // Until here only the number was put into the buffer; the whole record has to be read before it
  // can be copied.
  if (ErrorCode error = RecordGet(source.Table(), source.Buffer())) return error;
  if (!*listedInTarget) {
    if (ErrorCode error = RecordBufferCopy(source.Buffer(), target.Buffer())) return error;
    if (ErrorCode error = RecordInsert(target.Table(), target.Buffer())) return error;
    *listedInTarget = true;
  }
  // Reached with or without a copy: when both lists hold the number, the target keeps its own
  // record and the source's is dropped.
  return RecordDelete(source.Table());
}

// Every line of the number goes from the source to the end of the target's
// lines, in one pass; a target still without a list record gets one made
// from the first line.
ErrorCode MoveLines(TableWithBuffer& source, TableWithBuffer& target, TableWithBuffer& targetList,
                    const char* number, bool* listedInTarget) {
  if (ErrorCode error = FieldPutText(source.Buffer(), kNumberField, number)) return error;
  for (ErrorCode found = FieldSearch(source.Table(), source.Buffer(), kNumberField, 0);;
       found = FieldSearch(source.Table(), source.Buffer(), kNumberField, 1)) {
    if (found == EngineError::RecordNotFound) return 0;
    if (found != 0) return found;
    // The line read in carries the number in field 1, so the same buffer still serves the next
    // search.
    if (ErrorCode error = RecordGet(source.Table(), source.Buffer())) return error;
    // Runs once at most: of three lines without a list record, the first makes it and sets the
    // flag, and the other two pass by.
    if (!*listedInTarget) {
      if (ErrorCode error = ListRecordFromLine(source.Buffer(), targetList.Buffer())) return error;
      if (ErrorCode error = RecordInsert(targetList.Table(), targetList.Buffer())) return error;
      *listedInTarget = true;
    }
    if (ErrorCode error = RecordBufferCopy(source.Buffer(), target.Buffer())) return error;
    if (ErrorCode error = RecordInsert(target.Table(), target.Buffer())) return error;
    if (ErrorCode error = RecordDelete(source.Table())) return error;
  }
}

}  // namespace

ErrorCode MoveContract(const ContractPair& source, const ContractPair& target, const char* number,
                       const std::vector<uint16_t>& changedSlots, ErrorCode* flagError) {
  *flagError = 0;
  ContractChange change;
  TableWithBuffer *targetList = nullptr, *targetLines = nullptr;
  TableWithBuffer *sourceLines = nullptr, *sourceList = nullptr;
  if (ErrorCode error = change.Open(target.list.c_str(), &targetList)) return error;
  if (ErrorCode error = change.Open(target.lines.c_str(), &targetLines)) return error;
  if (ErrorCode error = change.Open(source.lines.c_str(), &sourceLines)) return error;
  if (ErrorCode error = change.Open(source.list.c_str(), &sourceList)) return error;

  bool listedInTarget = false;
  if (ErrorCode error = Holds(targetList->Table(), targetList->Buffer(), number, &listedInTarget)) {
    return error;
  }
  if (ErrorCode error = MoveListRecord(*sourceList, *targetList, number, &listedInTarget)) {
    return error;
  }
  if (ErrorCode error =
          MoveLines(*sourceLines, *targetLines, *targetList, number, &listedInTarget)) {
    return error;
  }
  // Marked before Commit so that the flags belong to the same change. The flag error goes out
  // separately, so a move can return 0 with *flagError set.
  change.MarkChanged(changedSlots);
  *flagError = change.FlagError();
  return change.Commit();
}

ErrorCode DeleteContract(const ContractPair& pair, const char* number) {
  ContractChange change;
  TableWithBuffer *lines = nullptr, *list = nullptr;
  if (ErrorCode error = change.Open(pair.lines.c_str(), &lines)) return error;
  if (ErrorCode error = change.Open(pair.list.c_str(), &list)) return error;
  // An absent number is no error in either pass, so a contract that has only lines or only a list
  // record can be deleted too.
  if (ErrorCode error = DeleteRecordsOf(lines->Table(), lines->Buffer(), number)) return error;
  if (ErrorCode error = DeleteRecordsOf(list->Table(), list->Buffer(), number)) return error;
  return change.Commit();
}

}  // namespace qh
