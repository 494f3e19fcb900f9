/*
 * Turns a typed date into an engine date and tells whether a path leads to one of the
 * installation's own tables. For the latter it gathers the catalogued, scratch and fixed table
 * names and lets the store compare each with the path.
 */
#include "maintenance/BackupTables.h"

#include <string>
#include <vector>

#include "forms/RecordForm.h"
#include "store/TableCatalog.h"
#include "store/TableIdentity.h"

namespace qh {

namespace {

constexpr const char* kUncataloguedTables[] = {"CONFIG", "ORGANIZE", "DELTABLE", "DBF\\MONYRATE"};
// The contract slots whose scratch tables (SALETEMP, SUPLTEMP) the tasks use.
constexpr uint16_t kContractSlots[] = {CatalogSlot::SalesContracts, CatalogSlot::PurchaseContracts,
                                       CatalogSlot::SalesWork, CatalogSlot::PurchaseWork};

}  // namespace

ErrorCode ParseBackupDate(const char* text, EngineDate* date) {
  return EncodeDateText(text, date);
}

bool IsInstallationTable(const char* path) {
  std::vector<std::string> installed(std::begin(kUncataloguedTables),
                                     std::end(kUncataloguedTables));
  // The list is built from the catalog on each call, so a table added there is covered without a
  // change here.
  for (int slot = 0; slot < kCatalogSlots; ++slot) installed.emplace_back(TableCatalog[slot]);
  for (uint16_t slot : kContractSlots) installed.push_back(ScratchTableName(TableCatalog[slot]));
  // The store's comparison decides, not the spelling, so the typed path need not be written as the
  // catalog writes it.
  for (const std::string& table : installed) {
    bool same = false;
    if (SameTable(path, table.c_str(), &same) == 0 && same) return true;
  }
  return false;
}

}  // namespace qh
