// Tables the benchmarks share: a keyed code table of many records in the
// layout of the system's code tables (a text key, a name, a number, a date
// and a short), as a pick list browses it; and the demo installation in a
// temporary directory with a pair of contract tables enlarged to many
// contracts, with the runs in new processes that the contract benchmarks
// time "Cold".
#pragma once
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "demo/DemoInstallation.h"
#include "demo/DemoLayout.h"
#include "platform/Settings.h"
#include "screen/ScreenText.h"
#include "startup/Configuration.h"
#include "store/TableCatalog.h"
#include "store/TableStore.h"
#include "store/TableWithBuffer.h"
#include "support/TestMachine.h"

namespace qh::bench {

// Keys "0000000", "0000010", ... in key order; the engine must be started.
inline void WriteKeyedCodeTable(const char* path, int records) {
  const char* names[] = {"Code", "Name", "Amount", "Signed", "Count"};
  const char* types[] = {"A8", "A32", "N", "D", "S"};
  TableCreate(path, 5, names, types, 1);
  TableHandle table;
  RecordHandle buffer;
  TableOpen(path, &table);
  RecordBufferOpen(table, &buffer);
  for (int i = 0; i < records; ++i) {
    char code[16];
    std::snprintf(code, sizeof code, "%07d", i * 10);
    FieldPutText(buffer, 1, code);
    FieldPutText(buffer, 2, "北京市启衡商务有限公司");
    FieldPutNumber(buffer, 3, 1234.5 + i);
    FieldPutDate(buffer, 4, 729000 + i % 2000);
    FieldPutShort(buffer, 5, static_cast<int16_t>(i % 30000));
    RecordInsert(table, buffer);
  }
  RecordBufferClose(buffer);
  TableClose(table);
}

inline double NowSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// The program's start-up as far as the tables and the screen are concerned.
inline void StartEngine() {
  static_cast<void>(EngineInit());
  ResetTableCatalog();
  LoadConfiguration();
  ResetScreen();
}

// Runs `work` (giving seconds, negative on failure) in a new process with
// the engine started there, and gives what it gave.
inline double InNewProcess(const std::function<double()>& work) {
  int ends[2];
  if (pipe(ends) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    StartEngine();
    double seconds = configFailed ? -1 : work();
    if (EngineExit() != 0) seconds = -1;
    _exit(write(ends[1], &seconds, sizeof seconds) == sizeof seconds ? 0 : 1);
  }
  close(ends[1]);
  double seconds = -1;
  if (child < 0 || read(ends[0], &seconds, sizeof seconds) != sizeof seconds) seconds = -1;
  close(ends[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  return seconds;
}

// The demo installation written into a new temporary directory, which is
// the current directory while it lives, with its settings loaded; removed
// at the end. `written` is false when the demo could not be written.
struct DemoDirectory {
  test::TestMachine machine;
  std::filesystem::path directory;
  bool written = false;

  explicit DemoDirectory(const char* name, const DateTime& today) {
    std::string pattern = (std::filesystem::temp_directory_path() / name).string() + "-XXXXXX";
    directory = mkdtemp(pattern.data());
    if (WriteDemoInstallation(directory.string(), today) != 0) return;
    std::filesystem::current_path(directory);
    LoadSettings((directory / "qiheng-sales.ini").string(), machine.settings);
    written = true;
  }
  ~DemoDirectory() {
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::error_code error;
    std::filesystem::remove_all(directory, error);
  }
  DemoDirectory(const DemoDirectory&) = delete;
  DemoDirectory& operator=(const DemoDirectory&) = delete;
};

// Every field of the first line of a contract table as text (the engine
// reads such texts back exactly): what the enlarged tables' lines are made
// of. Empty when it cannot be read.
inline std::vector<std::string> FirstLineTexts(const char* path) {
  std::vector<std::string> texts;
  TableWithBuffer table;
  if (table.Open(path) != 0 || RecordFirst(table.Table()) != 0 ||
      RecordGet(table.Table(), table.Buffer()) != 0) {
    return texts;
  }
  for (uint16_t field = 1; field <= ContractField::LineTableFields; ++field) {
    char text[256] = {};
    if (FieldGetText(table.Buffer(), field, sizeof text, text) != 0) return {};
    texts.emplace_back(text);
  }
  if (table.Close() != 0) return {};
  return texts;
}

// The header of a line (fields 1-11) with its number and date, as a list
// record.
inline bool PutContractHeader(RecordHandle buffer, const std::vector<std::string>& texts,
                              const std::string& number, EngineDate date) {
  for (uint16_t field = 1; field <= ContractField::Total; ++field) {
    if (FieldPutText(buffer, field, texts[field - 1u].c_str()) != 0) return false;
  }
  return FieldPutText(buffer, ContractField::Number, number.c_str()) == 0 &&
         FieldPutDate(buffer, ContractField::SignDate, date) == 0;
}

// A whole line: the header, the goods of the template line, a quantity of
// its own with its amount, and nothing delivered yet.
inline bool PutContractLine(RecordHandle buffer, const std::vector<std::string>& texts,
                            const std::string& number, EngineDate date, double quantity) {
  for (uint16_t field = ContractField::Total + 1; field <= ContractField::LineTableFields;
       ++field) {
    if (FieldPutText(buffer, field, texts[field - 1u].c_str()) != 0) return false;
  }
  double price = 0;
  return PutContractHeader(buffer, texts, number, date) &&
         FieldGetNumber(buffer, ContractField::Price, &price) == 0 &&
         FieldPutNumber(buffer, ContractField::Quantity, quantity) == 0 &&
         FieldPutNumber(buffer, ContractField::Amount, price * quantity) == 0 &&
         FieldPutNumber(buffer, ContractField::DoneQuantity, 0) == 0;
}

// Contract k of an enlarged pair: 20 a day from 1 January 1980 on.
inline EngineDate EnlargedContractDate(int k) {
  EngineDate base = 0;
  static_cast<void>(DateEncode(1, 1, 1980, &base));
  return base + k / 20;
}

// Adds contracts to a pair of contract tables, each with its lines in
// `linesPath` and its list record in `listPath`, until they hold `lines`
// lines and `contracts` contracts: contract k numbered number(k) and dated
// EnlargedContractDate(k); every fiftieth has 16 lines (their numbers
// added to *longOnes), the others share the rest evenly. False when a step
// fails or the counts do not come out.
inline bool EnlargeContractPair(const char* linesPath, const char* listPath,
                                const std::vector<std::string>& templateLine, int32_t lines,
                                int32_t contracts, const std::function<std::string(int)>& number,
                                std::vector<std::string>* longOnes) {
  constexpr int kLongLines = 16, kLongEvery = 50;
  TableWithBuffer lineTable, listTable;
  bool ok = templateLine.size() == ContractField::LineTableFields &&
            lineTable.Open(linesPath) == 0 && listTable.Open(listPath) == 0;
  int32_t storedLines = 0, storedContracts = 0;
  ok = ok && TableRecordCount(lineTable.Table(), &storedLines) == 0 &&
       TableRecordCount(listTable.Table(), &storedContracts) == 0;
  const int added = contracts - storedContracts;
  const int longCount = added / kLongEvery;
  const int shortCount = added - longCount;
  const int shortLines = lines - storedLines - kLongLines * longCount;
  ok = ok && shortCount > 0 && shortLines >= shortCount;
  const size_t longBefore = longOnes->size();
  for (int k = 0, shortIndex = 0; ok && k < added; ++k) {
    const std::string contract = number(k);
    const EngineDate date = EnlargedContractDate(k);
    int count = kLongLines;
    if (k % kLongEvery == kLongEvery / 2 &&
        static_cast<int>(longOnes->size() - longBefore) < longCount) {
      longOnes->push_back(contract);
    } else {
      count = shortLines / shortCount + (shortIndex < shortLines % shortCount ? 1 : 0);
      ++shortIndex;
    }
    for (int i = 0; ok && i < count; ++i) {
      ok = PutContractLine(lineTable.Buffer(), templateLine, contract, date, 10.0 * (i + 1)) &&
           RecordInsert(lineTable.Table(), lineTable.Buffer()) == 0;
    }
    ok = ok && PutContractHeader(listTable.Buffer(), templateLine, contract, date) &&
         RecordInsert(listTable.Table(), listTable.Buffer()) == 0;
  }
  ok = ok && TableRecordCount(lineTable.Table(), &storedLines) == 0 &&
       TableRecordCount(listTable.Table(), &storedContracts) == 0 && storedLines == lines &&
       storedContracts == contracts && static_cast<int>(longOnes->size() - longBefore) == longCount;
  const ErrorCode linesClosed = lineTable.Close(), listClosed = listTable.Close();
  return linesClosed == 0 && listClosed == 0 && ok;
}

}  // namespace qh::bench
