// The installation check: the catalog configured as at start-up, then each
// of its tables inspected once.
#include "shell/InstallationCheck.h"

#include <cstdint>
#include <set>
#include <string>

#include "platform/Charset.h"
#include "screen/MessageBox.h"
#include "startup/Configuration.h"
#include "store/EngineErrors.h"
#include "store/TableCatalog.h"
#include "store/TableRecovery.h"
#include "store/TableStore.h"

namespace qh {

namespace {

void PrintError(std::FILE* out, const char* name, ErrorCode code) {
  std::fprintf(out, "%-36s %10s  error %u: %s\n", name, "-", static_cast<unsigned>(code),
               Gb2312ToUtf8(ErrorMessage(code)).c_str());
}

}  // namespace

int CheckInstallation(const Settings& settings, std::FILE* out) {
  if (ErrorCode code = EngineInit()) {
    PrintError(out, "-", code);
    return 1;
  }
  ResetTableCatalog();
  bool allOk = true;
  if (ErrorCode code = ConfigureWithoutScreen(settings)) {
    PrintError(out, "CONFIG", code);
    allOk = false;
  }
  std::set<std::string> seen;
  for (uint16_t slot = 0; slot < kCatalogSlots; ++slot) {
    const char* path = TableCatalog[slot];
    // The scratch slot names whichever scratch table a task puts there.
    if (slot == CatalogSlot::Scratch || !seen.insert(path).second) continue;
    const TableInspection inspection = InspectTable(path);
    // The instance's own scratch tables are nobody else's.
    if (inspection.scratch) continue;
    const std::string name = Gb2312ToUtf8(path);
    const ErrorCode error = inspection.error != 0 ? inspection.error
                            : !inspection.exists  ? EngineError::TableNotFound
                                                  : ErrorCode{0};
    if (error != 0) {
      PrintError(out, name.c_str(), error);
      allOk = false;
    } else {
      std::fprintf(out, "%-36s %10d  %s\n", name.c_str(), static_cast<int>(inspection.records),
                   inspection.recovered ? "recovered" : "ok");
      allOk = allOk && !inspection.recovered;
    }
  }
  if (ErrorCode code = EngineExit()) {
    PrintError(out, "-", code);
    allOk = false;
  }
  return allOk ? 0 : 1;
}

}  // namespace qh
