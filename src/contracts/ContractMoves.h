// What happens to a whole contract: it lives in two tables at once, its
// lines (one record per goods line, the header in fields 1-11) and its list
// record (the header), in the pair of the entered contracts (SALECNTC,
// SALENAME) or of the contracts in force (SALEWORK, SALEWNAM). Moving a
// contract between the pairs and deleting one are each one change over
// their tables (ContractChange): all of it or nothing, a kill or a full
// disk included, so that a contract is never split, merged into another or
// lost, and no line is ever left without its list record. A failure is
// returned with every table as it was.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Types.h"
#include "store/TableStore.h"

namespace qh {

struct ContractPair {
  std::string lines;
  std::string list;
};

// The pair of the contract table of a catalog slot (5): its path and its
// list (…NAME); the pair of the work table of a slot (32): its path and its
// list (…WNAM).
ContractPair EnteredContracts(uint16_t contractSlot);
ContractPair ContractsInForce(uint16_t workSlot);

// Whether the table at path holds a record of the number in field 1.
ErrorCode TableHolds(const std::string& path, const char* number, bool* held);
// Whether the pair's list or lines hold the number.
ErrorCode ContractHeld(const ContractPair& pair, const char* number, bool* held);

// Moves every line and the list record of the contract from source to
// target. The lines are added beside any the target holds already for that
// number; a list record the target holds already is kept, and the source's
// goes. A contract whose list record is missing in both gets one made from
// its first line. The change flags of changedSlots are set with the move;
// a CHANFLAG that cannot be had does not stop it, and its error goes to
// *flagError.
ErrorCode MoveContract(const ContractPair& source, const ContractPair& target, const char* number,
                       const std::vector<uint16_t>& changedSlots, ErrorCode* flagError);

// Deletes every line of the contract, then its list record.
ErrorCode DeleteContract(const ContractPair& pair, const char* number);

// Deletes every record whose field 1 holds the number, in one pass; the
// count deleted goes to *deleted when given.
ErrorCode DeleteRecordsOf(TableHandle table, RecordHandle buffer, const char* number,
                          int32_t* deleted = nullptr);
// Fields 1-11 of a line (the header) put into a list record buffer.
ErrorCode ListRecordFromLine(RecordHandle line, RecordHandle list);

}  // namespace qh
