// The statistics task of "4.合同统计": a Query on the contract work table
// whose three operations are its own. The free run builds the request in
// the dialog, takes further conditions, computes the result table, offers
// to save the request under a name and shows the result menu; the saved run
// loads a request by name and asks only its dates and condition values.
//
// The records are counted in one pass over the work table itself, each
// tested against the conditions as it is read: no copy of the table is
// made for the computation.
#pragma once
#include <cstdint>

#include "query/Query.h"
#include "reports/TableReport.h"
#include "statistics/StatisticsComputation.h"

namespace qh {

class StatisticsTask : public Query {
 public:
  explicit StatisticsTask(uint16_t tableSlot);
  // Deletes the result table when a run left it behind.
  ~StatisticsTask() override;

  // The result menu (browse, print, charts); deletes the result table at
  // the end: 0, or 1 when it could not be deleted.
  uint8_t ShowResultMenu() override;
  // Asks for a name and saves the request: its conditions in SSEACOND and
  // its settings in STACOND, both or (after a failure, shown) neither. 1
  // when no name was given or the save failed.
  uint8_t NameAndSave() override;
  // The free statistics of "2.合同万能统计"; 0, or 1 when it ended early.
  uint8_t RunFreeQuery() override;
  // The statistics saved under savedName, from "1.合同条件统计".
  uint8_t RunSavedStatistics(const char* savedName);

  // Asks whether further conditions limit the records counted and lets
  // the user type them; 1 when the run is given up.
  uint8_t AskOtherConditions();
  // The pass over the table into the result table; 0, or 1 after the
  // failure was shown.
  uint8_t ComputeStatistics();

  StatisticsRequest request;
  StatisticsResults results;
  char headingLines[3][kHeadingTextSize] = {};
  uint8_t statisticsTableCreated = 0;
};

// The menu actions "2.合同万能统计" and "1.合同条件统计" on the work table's
// slot (the latter first picks a saved request by name).
void RunFreeStatisticsTask(uint16_t workSlot);
void RunSavedStatisticsTask(uint16_t workSlot);

}  // namespace qh
