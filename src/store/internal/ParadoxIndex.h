// The primary index (.PX) of a keyed table: a tree of index blocks whose
// entries hold the first key of a data block (or of a lower index block),
// that block's number and the number of records under it. Private to the
// table-file code.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Types.h"
#include "store/internal/ParadoxFile.h"

namespace qh {

class TableBlocks;

// The complete .PX file for a keyed table held in its blocks: an entry for
// each data block of the chain, in chain order. 0 and the bytes, or 128
// when the key is too long for any index block.
ErrorCode BuildPrimaryIndex(const TableBlocks& table, uint32_t checksum,
                            const std::string& tableName, std::vector<uint8_t>& file);

}  // namespace qh
