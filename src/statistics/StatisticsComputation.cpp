/*
 * Totals the records of a table into rows and turns them into shares, changes and a result table.
 * Compute drives the pass: PrepareRows chooses how rows come about, CountRecord adds each accepted
 * record, FixRows settles the result rows and ComputeTotals derives the rest from them. Year rows
 * are added straight into the results, while the other groupings collect in Group objects first.
 * WriteResultRows needs both a finished Compute and the table made by CreateResultTable, and its
 * field numbers must match the order that ResultFields gives.
 */
#include "statistics/StatisticsComputation.h"

#include <cmath>
#include <cstring>

#include "platform/Gb2312.h"
#include "screen/MessageBox.h"
#include "screen/SystemErrors.h"
#include "statistics/StatisticsNumbers.h"
#include "store/TableCatalog.h"
#include "store/TableWithBuffer.h"

namespace qh {

// One value of the grouping field with its amounts.
struct StatisticsComputation::Group {
  std::string value;
  // Index 0 is the main content field, index 1 the second one, which stays 0 when extraCount is 0.
  double current[2] = {};
  double compared[2] = {};

  // Tests for exactly 0, so a group whose sums have cancelled out to 0 counts as having no amount.
  bool AnyAmount() const {
    return current[0] != 0 || current[1] != 0 || compared[0] != 0 || compared[1] != 0;
  }
};

namespace {

// Values are read and compared in full up to this size; row names keep
// what fits in theirs.
constexpr uint16_t kValueTextSize = 128;
constexpr const char* kTotalRowName = "总    计";
// A failure the step that met it has shown already.
constexpr ErrorCode kShown = 0xFFFF;

// The value's start that fits a row name, cut on a character boundary.
void SetRowName(char* rowName, std::string_view value) {
  // One byte of the row name is kept back for the terminator.
  const size_t length = Gb2312PrefixLength(value.data(), value.size(), kRowNameSize - 1);
  std::memcpy(rowName, value.data(), length);
  rowName[length] = '\0';
}

// A blank amount counts as 0.
double AmountOf(double value) {
  return std::isnan(value) ? 0 : value;
}

// The result field name: the stem cut so that the digit still fits the
// engine's 24 characters.
std::string ResultFieldName(const char* stem, int digit) {
  std::string name(stem, std::min<size_t>(std::strlen(stem), 23));
  name += static_cast<char>('0' + digit);
  return name;
}

}  // namespace

// The three references are kept, so the request, the field list and the results must outlive the
// object.
StatisticsComputation::StatisticsComputation(const StatisticsRequest& request,
                                             const FieldCaptionList& fields,
                                             StatisticsResults& results)
    : request_(request), fields_(fields), results_(results) {}

// Defined here because destroying the unique_ptr elements needs the full Group, which the header
// only declares.
StatisticsComputation::~StatisticsComputation() = default;

// The row flags, the groups and the record count are not reset here, so an object serves a single
// call. The first error skips the remaining steps; kShown ends the call without a second message.
uint8_t StatisticsComputation::Compute(TableHandle source, const RecordTest& counts,
                                       const std::function<void()>& progress) {
  // Year rows are added straight into these arrays, so amounts left from an earlier run must go
  // first.
  for (int j = 0; j < 2; ++j) {
    std::fill(std::begin(results_.current[j]), std::end(results_.current[j]), 0.0);
    std::fill(std::begin(results_.compared[j]), std::end(results_.compared[j]), 0.0);
  }
  ErrorCode error = PrepareRows();
  RecordHandle buffer = 0;
  if (!error) error = RecordBufferOpen(source, &buffer);
  if (!error) {
    // A break leaves its error in the loop variable, so the code after the loop can tell a failure
    // from the normal end.
    for (error = RecordFirst(source); error == 0; error = RecordNext(source)) {
      if ((error = RecordGet(source, buffer)) != 0) break;
      bool counted = true;
      if (counts && (error = counts(buffer, counted)) != 0) break;
      if (counted && (error = CountRecord(buffer)) != 0) break;
      if (progress) progress();
    }
    // The end of the table ends the pass; on an empty table the first
    // record is already missing.
    if (error == EngineError::EndOfTable) error = 0;
    if (error == EngineError::EmptyTable) error = 0;
    // The buffer is closed after a failed pass too, and an error of closing counts only when the
    // pass itself had none.
    if (const ErrorCode closed = RecordBufferClose(buffer); error == 0) error = closed;
  }
  // CountRecord raises the count before it looks at the date, so accepted records that lie outside
  // the periods do not lead to this error.
  if (!error && countedRecords_ == 0) error = EngineError::EmptyTable;
  if (!error) error = FixRows();
  if (error) {
    if (error != kShown) ShowError(error);
    return 1;
  }
  ComputeTotals();
  return 0;
}

// Sets one of the three row flags or none. With none, the groups come from the values of a code
// table, and a record with another value is left out.
ErrorCode StatisticsComputation::PrepareRows() {
  const FieldEntry& by = fields_.entries[request_.byField - 1];
  if (request_.yearParts != 0) {
    yearRows_ = true;
    return 0;
  }
  if (by.kind == 'Z') {
    // Must be set before the call, since ReadCodeRows looks at it to decide whether records become
    // rows.
    everyCodeRow_ = true;
    return ReadCodeRows(by.codeSlot, 1);
  }
  if (by.kind != 'G' && by.kind != 'X') {
    discoverGroups_ = true;
    return 0;
  }
  // The grouping field holds values of field K + 1 of its code table; when
  // that field's own rows are all records of a further code table, those
  // are the rows.
  const int k = by.lookup[0] - 'A';
  if (by.codeSlot < 0 || by.codeSlot >= kCatalogSlots) return EngineError::InvalidTableName;
  FieldCaptionList codeFields;
  // Turned into kShown so that Compute returns 1 without another message.
  if (codeFields.FieldCaptionListOpen(static_cast<uint16_t>(by.codeSlot)) != 0) return kShown;
  codeFields.FieldCaptionListClose();
  if (k < 0 || k >= codeFields.fieldCount) return SystemError::SelectorResultWrong;
  FieldEntry entry;
  FieldEntryCopy(codeFields, &entry, static_cast<uint16_t>(k));
  if (entry.kind == 'Z') {
    everyCodeRow_ = true;
    return ReadCodeRows(entry.codeSlot, 1);
  }
  // k counts from 0 and field numbers from 1: a lookup starting with C gives k = 2 and field 3.
  return ReadCodeRows(by.codeSlot, static_cast<uint16_t>(k + 1));
}

// Makes a group for each distinct value of the field, in the order of the table. With
// everyCodeRow_ each record also becomes a row, and records of the same value point to the same
// group.
ErrorCode StatisticsComputation::ReadCodeRows(int16_t slot, uint16_t field) {
  if (slot < 0 || slot >= kCatalogSlots) return EngineError::InvalidTableName;
  TableWithBuffer code;
  if (ErrorCode e = code.Open(TableCatalog[slot])) return e;
  // A code table without records gives no rows: the engine's 105.
  ErrorCode error = RecordFirst(code.Table());
  // Mapped here because the same code after the loop means that the table was read to its end, and
  // gives 0.
  if (error == EngineError::EndOfTable) return EngineError::EmptyTable;
  for (; error == 0; error = RecordNext(code.Table())) {
    if ((error = RecordGet(code.Table(), code.Buffer())) != 0) return error;
    char value[kValueTextSize];
    if ((error = FieldGetText(code.Buffer(), field, sizeof value, value)) != 0) return error;
    auto found = groupIndex_.find(std::string_view(value));
    Group* group = found != groupIndex_.end() ? found->second : AddGroup(value);
    if (everyCodeRow_) {
      // Checked before the entry is added, so that FixRows cannot run past the 500 places of the
      // result arrays.
      if (codeRows_.size() == kMaxStatisticsRows) return SystemError::TooManyStatisticsItems;
      codeRows_.push_back(group);
    }
  }
  return error == EngineError::EndOfTable ? 0 : error;
}

// Groups live behind unique_ptr, so the pointers in groupIndex_ and codeRows_ hold while groups_
// grows. Callers look the value up first; a second group of the same value would not enter the
// index.
StatisticsComputation::Group* StatisticsComputation::AddGroup(std::string_view value) {
  groups_.push_back(std::make_unique<Group>());
  Group* group = groups_.back().get();
  group->value = value;
  groupIndex_.emplace(group->value, group);
  return group;
}

ErrorCode StatisticsComputation::CountRecord(RecordHandle buffer) {
  ++countedRecords_;
  // Without a date field this stays 0 and is tested against the period as it is; the dialog sets
  // periods[0] to {0, 1} for that case.
  EngineDate date = 0;
  if (yearRows_) {
    // For year rows the grouping field is itself the date.
    if (ErrorCode e = FieldGetDate(buffer, static_cast<uint16_t>(request_.byField), &date)) {
      return e;
    }
  } else if (request_.dateFieldCount > 0) {
    if (ErrorCode e = FieldGetDate(buffer, static_cast<uint16_t>(request_.timeField), &date)) {
      return e;
    }
  }
  const bool compares = request_.Compares();
  // Groupings other than year parts use only the first period of each array.
  const bool inPeriod = !yearRows_ && request_.periods[0].Contains(date);
  const bool inComparison = !yearRows_ && compares && request_.comparePeriods[0].Contains(date);
  // A record outside both periods adds nothing; only the order in which
  // values first occur needs it read.
  if (!yearRows_ && !inPeriod && !inComparison && !discoverGroups_) return 0;
  double amounts[2] = {};
  for (int j = 0; j <= request_.extraCount; ++j) {
    double value = 0;
    if (ErrorCode e =
            FieldGetNumber(buffer, static_cast<uint16_t>(request_.contentFields[j]), &value)) {
      return e;
    }
    amounts[j] = AmountOf(value);
  }
  if (yearRows_) {
    // Each part is tested without stopping at the first hit, and its index is the row. Row names
    // are not touched here; the dialog passes the results' names along when it builds the periods.
    for (int i = 0; i < request_.yearParts; ++i) {
      for (int j = 0; j <= request_.extraCount; ++j) {
        if (request_.periods[i].Contains(date)) results_.current[j][i] += amounts[j];
        if (compares && request_.comparePeriods[i].Contains(date)) {
          results_.compared[j][i] += amounts[j];
        }
      }
    }
    return 0;
  }
  char value[kValueTextSize];
  if (ErrorCode e =
          FieldGetText(buffer, static_cast<uint16_t>(request_.byField), sizeof value, value)) {
    return e;
  }
  auto found = groupIndex_.find(std::string_view(value));
  Group* group = nullptr;
  if (found != groupIndex_.end()) {
    group = found->second;
  } else if (discoverGroups_) {
    // Reached for records outside the periods too, which fixes the order of first occurrence. If
    // no amount is added later, FixRows drops the group.
    group = AddGroup(value);
  } else {
    return 0;  // a value its code table does not hold
  }
  for (int j = 0; j <= request_.extraCount; ++j) {
    if (inPeriod) group->current[j] += amounts[j];
    if (inComparison) group->compared[j] += amounts[j];
  }
  return 0;
}

ErrorCode StatisticsComputation::FixRows() {
  if (yearRows_) {
    // The amounts are in place already, so only the count is left to set.
    results_.rowCount = request_.yearParts;
    return 0;
  }
  std::vector<const Group*> rows;
  if (everyCodeRow_) {
    // Records of the code table stay as rows even when their amounts are 0.
    rows.assign(codeRows_.begin(), codeRows_.end());
  } else {
    // A group stays when any of its amounts is not 0, so that a group with
    // only comparison amounts or a negative net keeps its row and the total
    // row is the sum of the rows.
    for (const auto& group : groups_) {
      if (!group->AnyAmount()) continue;
      if (rows.size() == kMaxStatisticsRows) return SystemError::TooManyStatisticsItems;
      rows.push_back(group.get());
    }
  }
  results_.rowCount = static_cast<int16_t>(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SetRowName(results_.rowNames[i], rows[i]->value);
    for (int j = 0; j < 2; ++j) {
      results_.current[j][i] = rows[i]->current[j];
      results_.compared[j][i] = rows[i]->compared[j];
    }
  }
  return 0;
}

// Sums the finished rows, not the records, so the total row agrees with what is listed. Shares are
// taken from content 0 alone: 30 out of 120 gives 0.25, and a total of 0 gives shares of 0 instead
// of a division by 0.
void StatisticsComputation::ComputeTotals() {
  StatisticsResults& r = results_;
  const int rows = r.rowCount;
  for (int j = 0; j < 2; ++j) {
    r.total[j] = 0;
    r.compareTotal[j] = 0;
    for (int i = 0; i < rows; ++i) {
      r.total[j] += r.current[j][i];
      r.compareTotal[j] += r.compared[j][i];
    }
  }
  for (int i = 0; i < rows; ++i) {
    r.share[i] = r.total[0] != 0 ? r.current[0][i] / r.total[0] : 0;
    r.compareShare[i] = r.compareTotal[0] != 0 ? r.compared[0][i] / r.compareTotal[0] : 0;
    for (int j = 0; j < 2; ++j) {
      // Computed without a comparison as well, then against amounts of 0; WriteResultRows leaves
      // the change fields out in that case.
      r.change[j][i] = r.current[j][i] - r.compared[j][i];
      r.changeRatio[j][i] = ChangeRatio(r.change[j][i], r.compared[j][i]);
    }
  }
}

// With e for extraCount this gives 1 + (e + 2) fields, or 1 + 2 * (e + 2) + 2 * (e + 1) = 4e + 7
// with a comparison, in agreement with the request's ResultFieldCount. A change of order here must
// be followed in WriteResultRows.
void StatisticsComputation::ResultFields(std::vector<std::string>& names,
                                         std::vector<std::string>& types) const {
  names.clear();
  types.clear();
  const FieldEntry& by = fields_.entries[request_.byField - 1];
  names.emplace_back(by.name);
  // The rows of a date grouping are parts of a year, so the column holds text and not a date.
  if (by.type[0] == 'D') {
    types.emplace_back("A10");
  } else {
    // Narrower columns are widened to 8, the bytes that the total row's name takes in GB2312: two
    // characters of 2 bytes and four blanks.
    types.emplace_back(FieldWidth(by.type) >= 8 ? by.type : "A8");
  }
  const int periods = request_.Compares() ? 2 : 1;
  for (int p = 0; p < periods; ++p) {
    for (int j = 0; j <= request_.extraCount; ++j) {
      // The digit tells the periods apart: 0 for the statistics, 1 for the comparison.
      names.push_back(ResultFieldName(fields_.entries[request_.contentFields[j] - 1].name, p));
      types.emplace_back("A10");
    }
    names.push_back(ResultFieldName("Radio", p));
    types.emplace_back("A6");
  }
  if (!request_.Compares()) return;
  for (int j = 0; j <= request_.extraCount; ++j) {
    names.push_back(ResultFieldName("ChgNum", j));
    types.emplace_back("A10");
    names.push_back(ResultFieldName("ChgRadio", j));
    types.emplace_back("A6");
  }
}

uint8_t StatisticsComputation::CreateResultTable(const char* path) const {
  bool exists = false;
  ErrorCode error = TableExists(path, &exists);
  if (!error && exists) error = TableDelete(path);
  if (!error) {
    std::vector<std::string> names, types;
    ResultFields(names, types);
    std::vector<const char*> namePointers, typePointers;
    // The pointers are taken once both lists are complete, since growing a vector could move the
    // strings they point into.
    for (size_t i = 0; i < names.size(); ++i) {
      namePointers.push_back(names[i].c_str());
      typePointers.push_back(types[i].c_str());
    }
    error = TableCreate(path, static_cast<uint16_t>(names.size()), namePointers.data(),
                        typePointers.data());
  }
  return ShowError(error) ? 1 : 0;
}

void StatisticsComputation::PutField(RecordHandle buffer, int field,
                                     const std::string& text) const {
  ShowError(FieldPutText(buffer, static_cast<uint16_t>(field), text.c_str()));
}

uint8_t StatisticsComputation::WriteResultRows(const char* path) const {
  TableWithBuffer result;
  if (ShowError(result.Open(path))) return 1;
  const StatisticsResults& r = results_;
  const int e = request_.extraCount;
  const int periods = request_.Compares() ? 2 : 1;
  // Field numbers of the layout: the amount of content j in period p, the
  // share of period p, the change of content j and its ratio after it.
  auto amountField = [e](int j, int p) { return j + p * (e + 2) + 2; };
  // With e = 1 the amounts take fields 2 and 3, their share 4, the comparison 5 and 6 with its
  // share 7, and the changes with their ratios 8 to 11. With e = 0 the same formulas end at field
  // 7.
  auto shareField = [e](int p) { return (e + 2) * (p + 1) + 1; };
  auto changeField = [e](int j) { return 2 * e + j * (e + 1) + 6; };
  const RecordHandle buffer = result.Buffer();
  // Runs one turn past the rows; the extra turn writes the total row.
  for (int i = 0; i <= r.rowCount; ++i) {
    const bool totalRow = i == r.rowCount;
    PutField(buffer, 1, totalRow ? kTotalRowName : r.rowNames[i]);
    for (int p = 0; p < periods; ++p) {
      for (int j = 0; j <= e; ++j) {
        double amount = 0;
        if (totalRow) {
          amount = p == 0 ? r.total[j] : r.compareTotal[j];
        } else {
          amount = p == 0 ? r.current[j][i] : r.compared[j][i];
        }
        PutField(buffer, amountField(j, p), FormatAmount(amount));
      }
      double share = 0;
      if (totalRow) {
        // Not summed from the row shares: the whole is 1, or 0 when the total is 0.
        share = (p == 0 ? r.total[0] : r.compareTotal[0]) != 0 ? 1 : 0;
      } else {
        share = p == 0 ? r.share[i] : r.compareShare[i];
      }
      PutField(buffer, shareField(p), FormatPercent(share));
    }
    if (periods == 2) {
      for (int j = 0; j <= e; ++j) {
        double change = 0, ratio = 0;
        if (totalRow) {
          // Worked out from the totals, because the ratios of the rows cannot be added up.
          change = r.total[j] - r.compareTotal[j];
          ratio = ChangeRatio(change, r.compareTotal[j]);
        } else {
          change = r.change[j][i];
          ratio = r.changeRatio[j][i];
        }
        PutField(buffer, changeField(j), FormatAmount(change));
        PutField(buffer, changeField(j) + 1, FormatPercent(ratio));
      }
    }
    if (ShowError(RecordInsert(result.Table(), buffer))) return 1;
    // Cleared so that a field whose writing fails in the next record does not keep this record's
    // value.
    if (ShowError(RecordBufferClear(buffer))) return 1;
  }
  return ShowError(result.Close()) ? 1 : 0;
}

}  // namespace qh
