// The pick lists over a contract list, by which every contract task names
// its contract. Del in such a list never deletes a list record alone: over
// the list of the entered contracts (SALENAME) Del and y delete the whole
// contract, its lines and its list record, as one change; over the list of
// the contracts in force (SALEWNAM) Del beeps, since contracts in force
// are not deleted.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "contracts/ContractMoves.h"
#include "controls/PickList.h"

namespace qh {

// nullptr when the pick list cannot be had.
std::unique_ptr<PickList> EnteredContractPicker(const ContractPair& contracts,
                                                const char* fieldNumbers, const char* keyCaption);
std::unique_ptr<PickList> InForceContractPicker(const ContractPair& contracts,
                                                const char* fieldNumbers, const char* keyCaption);

// Runs a contract picker and copies the chosen number into a buffer of
// `size` bytes: true when one was chosen. A picker that could not be had
// shows 140; a chosen record that is no longer there (another instance
// took it away) shows 89 once the list is off the screen.
bool PickContractNumber(std::unique_ptr<PickList> picker, char* number, size_t size);

// Deletes the whole entered contract of the number: 1 when it went, 0 after
// its error was shown.
uint8_t DeleteEnteredContract(const ContractPair& contracts, const char* number);

}  // namespace qh
