// Writes one table of the demo installation through the table engine:
// removes the table's old files, creates it with its layout, and inserts
// records field by field. The first failure is kept and every later call
// does nothing, so the generators can write a whole table and check once.
#pragma once
#include <cstdint>
#include <string>

#include "demo/DemoLayout.h"
#include "platform/Types.h"
#include "store/TableStore.h"
#include "store/TableWithBuffer.h"

namespace qh {

class DemoTableWriter {
 public:
  // root: the installation directory; the table goes into its place there.
  DemoTableWriter(const std::string& root, const DemoTable& layout);
  ~DemoTableWriter();
  DemoTableWriter(const DemoTableWriter&) = delete;
  DemoTableWriter& operator=(const DemoTableWriter&) = delete;

  // Fields of the record being built, by number from 1. A text longer than
  // its field is an error of the demo data (31), never cut silently.
  void Text(uint16_t field, const std::string& text);
  void Number(uint16_t field, double value);
  void Date(uint16_t field, EngineDate value);
  void Short(uint16_t field, int16_t value);
  // Adds the record and starts an empty one.
  void Insert();
  // Closes the table; returns the first error of the whole table, or 0.
  ErrorCode Close();

  const std::string& Path() const { return path_; }

 private:
  void Check(ErrorCode code);

  const DemoTable& layout_;
  std::string path_;
  TableWithBuffer table_;
  ErrorCode error_ = 0;
};

// Removes the files of table `name` (.DB and .PX, any case) in directory.
void RemoveTableFiles(const std::string& directory, const std::string& name);
// The table's .DB file in directory, found without regard to case; empty
// when there is none.
std::string FindTableFile(const std::string& directory, const std::string& name);

}  // namespace qh
