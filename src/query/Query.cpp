#include "query/Query.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "controls/ChoiceList.h"
#include "platform/Gb2312.h"
#include "platform/WorkPacer.h"
#include "query/SavedQueries.h"
#include "reports/TableReport.h"
#include "screen/CreateTask.h"
#include "screen/KeyWait.h"
#include "screen/MessageBox.h"
#include "screen/ShownWindow.h"
#include "screen/StatusLine.h"
#include "screen/SystemErrors.h"
#include "store/TableCatalog.h"
#include "store/TableScan.h"

namespace qh {
namespace {

constexpr uint16_t kDisplayTopic = 6, kResultMenuTopic = 7;
constexpr const char* kResultMenuItems[] = {"浏览结果", "打印结果", "退　　出"};
constexpr int16_t kBrowseItem = 0, kPrintItem = 1;
constexpr char kChoiceHelp[] =
    "请输入您的选择，↑、↓键移动，PageUp、PageDn键上下翻页，Home键到头，End 键到尾，Enter "
    "键选择，Esc 键完成";
// The turning glyph of the scan window, one step per frame.
constexpr uint16_t kActivityGlyphs[4] = {0xA6B9, 0xA6BC, 0xA6BA, 0xA6BB};
// Alpha fields hold at most 255 bytes.
constexpr uint16_t kTextValueBytes = 256;

}  // namespace

ErrorCode Query::RecordMeetsConditions(RecordHandle record, bool* matches) const {
  char text[kTextValueBytes];
  for (const FieldTest& test : tests_) {
    bool meets = false;
    switch (test.type) {
      case 'A': {
        if (ErrorCode e = FieldGetText(record, test.field, sizeof text, text)) return e;
        meets = MeetsText(test.condition, text, std::strlen(text));
        break;
      }
      case 'D': {
        EngineDate date = 0;
        if (ErrorCode e = FieldGetDate(record, test.field, &date)) return e;
        meets = MeetsDate(test.condition, date);
        break;
      }
      default: {
        double number = 0;
        if (ErrorCode e = FieldGetNumber(record, test.field, &number)) return e;
        meets = MeetsNumber(test.condition, number);
        break;
      }
    }
    if (!meets) {
      *matches = false;
      return 0;
    }
  }
  *matches = true;
  return 0;
}

std::vector<uint16_t> Query::TestedFields() const {
  std::vector<uint16_t> fields;
  for (const FieldTest& test : tests_) fields.push_back(test.field);
  return fields;
}

Query::Query(uint16_t tableSlot) : FieldCaptionList(tableSlot) {
  std::memset(conditionFlags, '0', kCaptionListFields);
  std::memset(displayFlags, '0', kCaptionListFields);
}

Query::~Query() {
  if (conditionWindow.shown) CloseConditionWindow();
  DestroyRows();
  FieldCaptionListClose();
}

// ---- The two runs.

// A run given up while its condition window is shown: the window and the
// caption list are closed before the menu comes back.
uint8_t Query::GiveUpRun() {
  CloseConditionWindow();
  FieldCaptionListClose();
  return 1;
}

uint8_t Query::RunFreeQuery() {
  if (FieldCaptionListOpen(slot) != 0) return 1;
  if (OpenConditionWindow() != 0) return 1;
  ChooseConditionFields();
  if (BuildConditionRows() != 0 || (rowCount > 0 && EditConditions() != 0)) return GiveUpRun();
  if (conditionCount >= fieldCount) {
    SelectAllFields();
  } else if (ChooseDisplayFields() != 0) {
    return GiveUpRun();
  }
  AskFuzzy();
  CloseConditionWindow();
  if (MakeResult() != 0) return 1;
  NameAndSave();
  ShowResultMenu();
  DeleteResultTable();
  return 0;
}

uint8_t Query::RunSavedQuery(const char* savedName, uint16_t catalogSlot) {
  if (FieldCaptionListOpen(slot) != 0) return 1;
  if (LoadSavedQuery(*this, savedName, catalogSlot) != 0) {
    FieldCaptionListClose();
    return 1;
  }
  CopyGb2312Text(name, sizeof name, savedName);
  if (OpenConditionWindow() != 0) return 1;
  if (BuildConditionRows() != 0 || (rowCount > 0 && EditConditions() != 0)) return GiveUpRun();
  AskFuzzy();
  CloseConditionWindow();
  if (MakeResult() != 0) return 1;
  ShowResultMenu();
  DeleteResultTable();
  return 0;
}

// The conditions are read before TMPTABLE is made, so that a condition
// that cannot run leaves no result behind.
uint8_t Query::MakeResult() {
  if (PrepareConditionTests() != 0 || CreateResultTable() != 0 || ScanTable() != 0) {
    FieldCaptionListClose();
    return 1;
  }
  FieldCaptionListClose();
  return 0;
}

// ---- The fields shown.

uint8_t Query::ChooseDisplayFields() {
  ScreenWindow windowBox{WindowStyle::RaisedShadow, 0, 320, 72, 136, 288, 12, nullptr};
  ShownWindow shown(&windowBox);
  ScreenWindow* window = &windowBox;
  auto list = CheckListCreate(window, 16, 18, 8, 10, 0, 7, 14, 2, WindowStyle::Sunken);
  if (list == nullptr) {
    ShowError(SystemError::OutOfMemory);
    return 1;
  }
  WindowTextOpaque(window, 0, 234, "请输入您要求显", 14, 12);
  WindowTextOpaque(window, 0, 252, "示的表项", 14, 12);
  ShowHelpLine(kChoiceHelp);
  displayCount = 0;
  FieldChoice choice;
  for (uint16_t i = 0; i < fieldCount; ++i) {
    if (conditionFlags[i] == '1') {
      displayFlags[i] = '1';
      ++displayCount;
    } else {
      displayFlags[i] = '0';
      choice.Add(*list, *this, i);
    }
  }
  list->Activate();
  uint8_t failed = 0;
  for (;;) {
    const KeyCode key = ReadKeyWithHelp(kDisplayTopic);
    if (key == Key::Esc) break;
    if (list->HandleKey(key) != 1) continue;
    const int field = choice.FieldAt(list->SelectedValue());
    if (field < 0) {
      ShowError(SystemError::SelectorResultWrong);
      failed = 1;
      break;
    }
    ToggleFlag(displayFlags, displayCount, field);
  }
  list.reset();
  ShowHelpLine("");
  return failed != 0 || displayCount == 0 ? 1 : 0;
}

void Query::SelectAllFields() {
  std::memset(displayFlags, '1', fieldCount);
  displayCount = static_cast<uint8_t>(fieldCount);
}

// ---- The result table.

uint8_t Query::CreateResultTable() {
  const char* path = TableCatalog[CatalogSlot::QueryResult];
  bool exists = false;
  if (ShowError(TableExists(path, &exists)) != 0) return 1;
  if (exists && ShowError(TableDelete(path)) != 0) return 1;
  std::vector<const char*> names, types;
  try {
    for (uint16_t i = 0; i < fieldCount; ++i) {
      if (displayFlags[i] != '1') continue;
      names.push_back(entries[i].name);
      types.push_back(entries[i].type);
    }
  } catch (const std::bad_alloc&) {
    ShowError(SystemError::OutOfMemory);
    return 1;
  }
  if (ShowError(TableCreate(path, static_cast<uint16_t>(names.size()), names.data(),
                            types.data())) != 0) {
    return 1;
  }
  resultState = 1;
  return 0;
}

uint8_t Query::DeleteResultTable() {
  if (ShowError(TableDelete(TableCatalog[CatalogSlot::QueryResult])) != 0) {
    resultState = 2;
    return 1;
  }
  resultState = 0;
  return 0;
}

uint8_t Query::PrepareConditionTests() {
  tests_.clear();
  conditionsPrepared = false;
  for (uint16_t k = 0; k < rowCount; ++k) {
    ConditionRow* row = conditionRows[k].get();
    if (!row->IsActive()) continue;
    if (row->Parse() != 0) return 1;
    const FieldEntry& entry = entries[rowFields[k]];
    tests_.push_back({0, static_cast<uint16_t>(rowFields[k] + 1), entry.type[0], row->Compiled()});
  }
  // Every test must pass, so their order does not change the answer: the
  // cheap number and date tests go first and most records are turned down
  // before their text is read (a scan orders them further by a sample).
  std::stable_partition(tests_.begin(), tests_.end(),
                        [](const FieldTest& test) { return test.type != 'A'; });
  conditionsPrepared = true;
  return 0;
}

uint8_t Query::ScanTable() {
  if (!conditionsPrepared && PrepareConditionTests() != 0) return 1;
  conditionsPrepared = false;
  std::vector<uint16_t> shownFields;
  for (uint16_t i = 0; i < fieldCount; ++i) {
    if (displayFlags[i] == '1') shownFields.push_back(static_cast<uint16_t>(i + 1));
  }

  // The tested fields are read in place in SALEWORK's records, and only the
  // records that meet every condition are copied: whole when every field is
  // shown (the result then has the table's layout), else the shown fields.
  TableScan scan(table);
  ErrorCode error = 0;
  for (FieldTest& test : tests_) {
    const ScanRead read = test.type == 'A'   ? ScanRead::Text
                          : test.type == 'D' ? ScanRead::Date
                                             : ScanRead::Number;
    if (error == 0) error = scan.Read(test.field, read, &test.slot);
  }
  if (error == 0) error = OrderTestsBySample(scan);
  if (error == 0) error = TableOpen(TableCatalog[CatalogSlot::QueryResult], &resultTable);
  const bool resultOpen = error == 0;
  if (error == 0) {
    uint16_t sourceFields = 0;
    error = FieldCount(table, &sourceFields);
    if (error == 0 && shownFields.size() == sourceFields) shownFields.clear();
  }
  if (error == 0) error = scan.TakeInto(resultTable, shownFields);

  ScreenWindow windowBox{WindowStyle::RaisedShadow, 0, 256, 72, 256, 72, 7, nullptr};
  ScreenWindow* window = &windowBox;
  ShownWindow shown(error == 0 ? window : nullptr);
  WindowTextOpaque(window, 16, 18, "正在查询，请等待", 12, 7);
  WindowHanziOpaque(window, 64, 36, kActivityGlyphs[0], 12, 7);

  // The records are tested on several threads at once; the glyph turns on
  // this one between the stretches it tests, which are a fraction of a
  // frame each, so the clock is read at every one.
  WorkPacer pacer(WorkPacer::kFrameIntervalNs, 1);
  unsigned glyph = 0;
  // An empty table gives an empty result.
  if (error == 0) {
    error = scan.RunSideBySide(
        [this](const ScannedRecord& record) { return ScannedRecordMeetsConditions(record); },
        [&] {
          if (!pacer.Due()) return;
          glyph = (glyph + 1) % 4;
          WindowHanziOpaque(window, 64, 36, kActivityGlyphs[glyph], 12, 7);
          PresentDuringWork();
        });
  }

  shown.Hide();
  if (resultOpen) {
    const ErrorCode closed = TableClose(resultTable);
    if (error == 0) error = closed;
  }
  return ShowError(error) != 0 ? 1 : 0;
}

// Inline in the scan's loop: the tests are plain data, a number range and
// a date range tested directly.
[[gnu::always_inline]] inline bool Query::MeetsTest(const FieldTest& test,
                                                    const ScannedRecord& record) {
  using Kind = CompiledCondition::Kind;
  switch (test.condition.kind) {
    case Kind::NumberRange:
    case Kind::NumberTerms:
      return MeetsNumber(test.condition, record.Number(test.slot));
    case Kind::DateRange:
      return MeetsDate(test.condition, record.Date(test.slot));
    case Kind::TextContains:
    case Kind::Text: {
      const std::string_view text = record.Text(test.slot);
      return MeetsText(test.condition, text.data(), text.size());
    }
  }
  return false;
}

bool Query::ScannedRecordMeetsConditions(const ScannedRecord& record) const {
  for (const FieldTest& test : tests_) {
    if (!MeetsTest(test, record)) return false;
  }
  return true;
}

namespace {

// 128 records spread over the table: enough to tell a test that turns most
// records down from one that lets half through, and read in about 20 us
// (a 100 000-line scan takes 0.6-1 ms).
constexpr size_t kOrderSampleRecords = 128;
// What a text test costs against a number or date test: it searches the
// value's bytes.
constexpr unsigned kTextTestCost = 8;

// The order in which tests turn the sample's records down soonest for what
// they cost: passed[r] has bit t set when sample record r passes test t.
// Each next test is the one that turns down the most of the records the
// tests before it let through, per its cost; on a tie, and once no test
// turns any of them down, the tests keep the order they had.
std::vector<size_t> OrderByRejections(const std::vector<uint64_t>& passed,
                                      const std::vector<unsigned>& costs) {
  std::vector<size_t> order;
  std::vector<bool> placed(costs.size(), false);
  std::vector<uint64_t> left = passed;
  while (order.size() < costs.size()) {
    size_t best = costs.size();
    size_t bestRejected = 0;
    for (size_t t = 0; t < costs.size(); ++t) {
      if (placed[t]) continue;
      const size_t rejected = static_cast<size_t>(std::count_if(
          left.begin(), left.end(), [t](uint64_t bits) { return ((bits >> t) & 1) == 0; }));
      if (rejected == 0) continue;
      if (best == costs.size() || rejected * costs[best] > bestRejected * costs[t]) {
        best = t;
        bestRejected = rejected;
      }
    }
    if (best == costs.size()) break;
    placed[best] = true;
    order.push_back(best);
    std::erase_if(left, [best](uint64_t bits) { return ((bits >> best) & 1) == 0; });
  }
  for (size_t t = 0; t < costs.size(); ++t) {
    if (!placed[t]) order.push_back(t);
  }
  return order;
}

}  // namespace

ErrorCode Query::OrderTestsBySample(TableScan& scan) {
  static_assert(kCaptionListFields <= 64, "a sample record's results are one 64-bit mask");
  if (tests_.size() < 2) return 0;
  std::vector<uint64_t> passed;
  std::vector<unsigned> costs;
  try {
    passed.reserve(kOrderSampleRecords);
    for (const FieldTest& test : tests_) costs.push_back(test.type == 'A' ? kTextTestCost : 1);
    const FieldTest* tests = tests_.data();
    const size_t count = tests_.size();
    if (ErrorCode e = scan.Sample(kOrderSampleRecords, [&](const ScannedRecord& record) {
          uint64_t bits = 0;
          for (size_t t = 0; t < count; ++t) {
            if (MeetsTest(tests[t], record)) bits |= uint64_t{1} << t;
          }
          passed.push_back(bits);
        })) {
      return e;
    }
    std::vector<FieldTest> ordered;
    ordered.reserve(count);
    for (size_t t : OrderByRejections(passed, costs)) ordered.push_back(tests_[t]);
    tests_ = std::move(ordered);
  } catch (const std::bad_alloc&) {
    return SystemError::OutOfMemory;
  }
  return 0;
}

// ---- After the scan.

uint8_t Query::NameAndSave() {
  uint8_t overwrite = 0;
  if (AskQueryName(*this, &overwrite, kSavedQuerySlot) == 0) return 0;
  return SaveQuery(*this, overwrite, kSavedQuerySlot);
}

uint8_t Query::ShowResultMenu() {
  ScreenWindow windowBox{
      WindowStyle::Raised | WindowStyle::NoSave, 0, 0, 120, 144, 300, 12, nullptr};
  ShownWindow shown(&windowBox);
  ScreenWindow* window = &windowBox;
  WindowTextOpaque(window, 0, 216, "请输入您的选择", 14, 12);
  auto makeList = [&window] {
    auto list = ChoiceListCreate(window, 16, 18, 8, 3, 0, 7, 14, 2, WindowStyle::Sunken);
    if (list == nullptr) {
      ShowError(SystemError::OutOfMemory);
      return list;
    }
    for (const char* item : kResultMenuItems) list->SetText(item);
    list->Activate();
    return list;
  };
  auto list = makeList();
  while (list != nullptr) {
    const KeyCode key = ReadKeyWithHelp(kResultMenuTopic);
    if (key == Key::Esc) break;
    if (list->HandleKey(key) != 1) continue;
    const int16_t item = list->SelectedValue();
    if (item == kBrowseItem) {
      list.reset();
      WindowHide(window);
      BrowseResult();
      WindowShow(window);
      WindowTextOpaque(window, 0, 216, "请输入您的选择", 14, 12);
      list = makeList();
    } else if (item == kPrintItem) {
      PrintResult();
    } else {
      break;
    }
  }
  list.reset();
  shown.Hide();
  ShowHelpLine("");
  return 0;
}

void Query::BrowseResult() {
  if (auto report = CreateTask<ScreenTableReport>(CatalogSlot::QueryResult, name)) report->Browse();
}

void Query::PrintResult() {
  if (auto report = CreateTask<PrintTableReport>(CatalogSlot::QueryResult, name)) report->Print();
}

// ---- The menu actions.

namespace {

template <typename Run>
void RunQueryTask(uint16_t workSlot, Run run) {
  std::unique_ptr<Query> query = CreateTask<Query>(workSlot);
  if (query == nullptr) return;
  run(*query);
  query.reset();
  ClearWorkArea();
}

}  // namespace

void RunFreeQueryTask(uint16_t workSlot) {
  RunQueryTask(workSlot, [](Query& query) { query.RunFreeQuery(); });
}

void RunSavedQueryTask(uint16_t workSlot) {
  char savedName[kSavedNameBytes] = {};
  if (PickSavedQuery(workSlot, savedName, kSavedQuerySlot) == 0) return;
  RunQueryTask(workSlot, [&](Query& query) { query.RunSavedQuery(savedName, kSavedQuerySlot); });
}

}  // namespace qh
