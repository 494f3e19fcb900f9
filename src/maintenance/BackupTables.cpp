#include "maintenance/BackupTables.h"

#include <string>
#include <vector>

#include "forms/RecordForm.h"
#include "store/TableCatalog.h"
#include "store/TablePath.h"

namespace qh {

namespace {

constexpr const char* kUncataloguedTables[] = {"CONFIG", "ORGANIZE", "DELTABLE", "DBF\\MONYRATE"};
// The contract slots whose scratch tables (SALETEMP, SUPLTEMP) the tasks use.
constexpr int kContractSlots[] = {5, 6, 32, 33};

}  // namespace

ErrorCode ParseBackupDate(const char* text, EngineDate* date) {
  return EncodeDateText(text, date);
}

bool IsInstallationTable(const char* path) {
  TablePath named;
  if (ResolveTablePath(path, named) != 0) return false;
  std::vector<std::string> installed(std::begin(kUncataloguedTables),
                                     std::end(kUncataloguedTables));
  for (int slot = 0; slot < kCatalogSlots; ++slot) installed.emplace_back(TableCatalog[slot]);
  for (int slot : kContractSlots) installed.push_back(ScratchTableName(TableCatalog[slot]));
  for (const std::string& table : installed) {
    TablePath resolved;
    if (ResolveTablePath(table.c_str(), resolved) == 0 && resolved.key == named.key) return true;
  }
  return false;
}

}  // namespace qh
