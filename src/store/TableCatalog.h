// The table catalog: 43 slots naming every table the system opens by
// number, the Chinese titles of slots 0-33, and the table names derived
// from a contract slot's path.
#pragma once
#include <cstdint>
#include <string>

namespace qh {

constexpr int kCatalogSlots = 43;
constexpr int kCatalogSlotSize = 36;
constexpr int kTitledSlots = 34;

// Slot texts; before configuration a group digit and a bare table name.
extern char TableCatalog[kCatalogSlots][kCatalogSlotSize];
extern const char TableTitles[kTitledSlots][9];

// Puts every slot back to its stored text (start-up and tests).
void ResetTableCatalog();

// Derived names: path less its last 4 characters + "NAME" / + "WNAM"; the
// scratch table: the 4 characters 8 from the end + "TEMP", no directory.
std::string ContractListPath(const char* contractPath);
std::string WorkListPath(const char* workPath);
std::string ScratchTableName(const char* contractPath);

}  // namespace qh
