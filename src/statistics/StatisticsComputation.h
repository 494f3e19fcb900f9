// The statistics request that the dialog fills, the rows and amounts the
// computation gives, and the computation itself: one pass over the records
// to count that totals the content fields of every row over the statistics
// and the comparison period, then the totals, shares and changes, written
// as text into the result table RLTTABLE.
//
// The rows are those of the request's grouping: the months or quarters of
// a year, every record of a code table, or the values of the grouping
// field (in the order they first occur, or in code-table order), of which
// the groups with any amount other than 0 become rows.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "controls/FieldCaptionList.h"
#include "platform/Types.h"
#include "statistics/StatisticsPeriods.h"
#include "store/TableStore.h"

namespace qh {

constexpr int kMaxStatisticsRows = 500;
constexpr int kYearPeriods = 12;

// The request: field numbers count from 1, -1 for none.
struct StatisticsRequest {
  int16_t byField = -1;
  int16_t contentFields[2] = {-1, -1};
  int16_t extraCount = 0;  // 1: contentFields[1] is totalled too
  int16_t dateFieldCount = 0;
  int16_t dateFields[3] = {-1, -1, -1};
  int16_t timeField = -1;
  int16_t timeUnit = TimeUnit::None;
  int16_t compareUnit = TimeUnit::None;  // None: no comparison
  int16_t yearParts = 0;                 // 0 one period, 12 months, 4 quarters of a year
  char unitCaption[kUnitCaptionSize] = {};
  int16_t resultFieldCount = 0;
  StatisticsPeriod periods[kYearPeriods];
  StatisticsPeriod comparePeriods[kYearPeriods];

  bool Compares() const { return compareUnit != TimeUnit::None; }
  // Fields of the result table: e + 3, or 4e + 7 with a comparison.
  int16_t ResultFieldCount() const {
    return static_cast<int16_t>(Compares() ? 4 * extraCount + 7 : extraCount + 3);
  }
};

struct StatisticsResults {
  int16_t rowCount = 0;
  char rowNames[kMaxStatisticsRows][kRowNameSize] = {};
  double current[2][kMaxStatisticsRows] = {};
  double compared[2][kMaxStatisticsRows] = {};
  double share[kMaxStatisticsRows] = {};
  double compareShare[kMaxStatisticsRows] = {};
  double change[2][kMaxStatisticsRows] = {};
  double changeRatio[2][kMaxStatisticsRows] = {};
  double total[2] = {};
  double compareTotal[2] = {};
};

// Tells whether the record in the buffer is to be counted; an engine error
// ends the computation.
using RecordTest = std::function<ErrorCode(RecordHandle buffer, bool& counts)>;

class StatisticsComputation {
 public:
  // fields: the described table the records come from (its entries give
  // the grouping field's type, kind, code slot and lookup).
  StatisticsComputation(const StatisticsRequest& request, const FieldCaptionList& fields,
                        StatisticsResults& results);
  ~StatisticsComputation();
  StatisticsComputation(const StatisticsComputation&) = delete;
  StatisticsComputation& operator=(const StatisticsComputation&) = delete;

  // Every record of the open table `source` that `counts` accepts (all of
  // them without one) is read once; progress is called after each record.
  // Then the rows are fixed and the totals computed. 0, or 1 after the
  // failure was shown: 105 when no record counted, 168 for more than 500
  // rows, 157 for a grouping field whose lookup names no field of its code
  // table, or an engine error.
  uint8_t Compute(TableHandle source, const RecordTest& counts,
                  const std::function<void()>& progress);

  // The result table's field names and types, in field order.
  void ResultFields(std::vector<std::string>& names, std::vector<std::string>& types) const;
  // Creates the result table at path (replacing one left there); 0, or 1
  // after the engine's refusal was shown.
  uint8_t CreateResultTable(const char* path) const;
  // Writes a record per row and the total row "总    计" into the created
  // table. A single field that cannot be written is shown and the writing
  // goes on; other errors are shown and end it with 1.
  uint8_t WriteResultRows(const char* path) const;

 private:
  struct Group;
  // Groups found by their value without copying the text read.
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  using GroupIndex = std::unordered_map<std::string, Group*, TextHash, std::equal_to<>>;

  ErrorCode PrepareRows();
  ErrorCode ReadCodeRows(int16_t slot, uint16_t field);
  ErrorCode CountRecord(RecordHandle buffer);
  ErrorCode FixRows();
  void ComputeTotals();
  Group* AddGroup(std::string_view value);
  void PutField(RecordHandle buffer, int field, const std::string& text) const;

  const StatisticsRequest& request_;
  const FieldCaptionList& fields_;
  StatisticsResults& results_;
  // How rows come about (see the header's opening).
  bool yearRows_ = false;
  bool discoverGroups_ = false;  // values as they occur
  bool everyCodeRow_ = false;    // every code-table record a row
  std::vector<std::unique_ptr<Group>> groups_;
  GroupIndex groupIndex_;
  std::vector<Group*> codeRows_;  // the group of each code-table row
  int64_t countedRecords_ = 0;
};

}  // namespace qh
