// Paradox table encryption: the checksum a password leaves in the table
// header, and the scrambling of data blocks keyed by that checksum. A block
// is scrambled in 256-byte chunks, each keyed by the checksum, the chunk's
// position in the block and the block's number.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace qh {

// The value a table protected by this password stores in its header; 0 for
// an empty password (no protection).
uint32_t ParadoxPasswordChecksum(const std::string& password);

// blockSize is a multiple of 256; blockNumber counts from 1.
void ParadoxEncryptBlock(uint8_t* block, size_t blockSize, uint32_t checksum, uint32_t blockNumber);
void ParadoxDecryptBlock(uint8_t* block, size_t blockSize, uint32_t checksum, uint32_t blockNumber);

}  // namespace qh
