// Boxed table reports: any catalogued table laid out with GB2312 box
// characters, one column per field under its Chinese caption and a serial
// column "序号" in front, written to report files and then shown in the
// viewer (pages of 19 lines) or printed (pages of 43 lines, a separator
// before every row, a table wider than the paper cut into up to four
// narrower tables that each repeat the serial column).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "controls/FieldCaptionList.h"
#include "store/TableWithBuffer.h"

namespace qh {

constexpr int kReportFiles = 4;
constexpr size_t kLongestReportBody = 720;
constexpr size_t kHeadingTextSize = 721;
constexpr int kLongestSerial = 9999;

// Three ready-made heading lines a caller puts above the caption row.
using ReportHeadings = const char (*)[kHeadingTextSize];

enum ReportLineKind : uint8_t {
  kTopBorder = 1,
  kCaptionRow = 2,
  kSeparator = 3,
  kDataRow = 4,
  kBottomBorder = 5
};

class TableReport : public FieldCaptionList {
 public:
  TableReport(uint16_t slot, const char* title);
  // Deletes report files a failure left behind; the table is closed by the
  // field-caption list.
  ~TableReport() override;

  virtual uint8_t WriteReport() = 0;
  virtual uint8_t WriteReportWithHeadings(ReportHeadings headings) = 0;

  // Builds lineBody for one line kind (a data row from the current record);
  // 0, or 1 after an engine error was shown.
  uint8_t BuildLine(uint8_t kind);
  // The serial cell of data row n; empty after 156 was shown for n > 9999.
  std::string SerialCell(int32_t n);
  // The serial column of a line kind other than the data row.
  static const char* RowPrefix(uint8_t kind);
  // The column width of each described field.
  uint16_t ColumnWidth(uint16_t field) const;

  // Creates the files the layout needs; 0, or 1 after 141 was shown.
  uint8_t CreateReportFiles();
  // Closes the files and the table; 0, or 1 after 143 was shown.
  uint8_t CloseReportFiles();
  void DeleteReportFiles();

  char title[80] = {};
  std::string lineBody;
  std::string reportFileName[kReportFiles];
  std::FILE* reportFile[kReportFiles] = {};
  uint16_t cutCount = 0;
  std::vector<size_t> cuts;
  uint16_t split = 0;
  uint16_t filesOpen = 0;

 protected:
  // Opens the field list unless it is open; 0, or 1 after a failure.
  uint8_t OpenFields();
  // Writes text and a line feed (no line feed when lastLine) to file k.
  void WriteText(int k, const std::string& text, bool lastLine = false);
  // Opens rows_ unless it is open; 0, or 1 after the failure was shown.
  uint8_t OpenRecord();
  void CloseRecord();
  // Shows an engine error; true when there was one.
  bool Failed(ErrorCode code);

  // The report's own handle on the table and the buffer its rows are read
  // into, apart from the field list's handle.
  TableWithBuffer rows_;
  int filesNeeded_ = 1;
};

class ScreenTableReport : public TableReport {
 public:
  ScreenTableReport(uint16_t slot, const char* title) : TableReport(slot, title) {}

  // Writes the report, shows it in the viewer, deletes the files; 0, or 1
  // when a step failed.
  uint8_t Browse();
  uint8_t BrowseWithHeadings(ReportHeadings headings);

  uint8_t WriteReport() override;
  uint8_t WriteReportWithHeadings(ReportHeadings headings) override;

 private:
  uint8_t WriteScreenLayout(ReportHeadings headings);
};

class PrintTableReport : public TableReport {
 public:
  PrintTableReport(uint16_t slot, const char* title) : TableReport(slot, title) {}

  // Lays the report out, prints every piece, deletes the files; 0, or 1
  // when a step before the printing failed.
  uint8_t Print();
  uint8_t PrintWithHeadings(ReportHeadings headings);

  uint8_t WriteReport() override;
  uint8_t WriteReportWithHeadings(ReportHeadings headings) override;

  // Decides the paper and the cuts from the own top border (headings null)
  // or from heading line 0; 0, or 1 after a failure (146 for a table over
  // 720 bytes or over four pieces).
  uint8_t ComputeSplit(ReportHeadings headings);
  // The pieces of one full line of the given kind.
  std::vector<std::string> SplitLine(const std::string& line, uint8_t kind) const;
  uint8_t PrintReportFiles();

  uint16_t headerLength = 0;
  uint16_t pageBreaks = 0;

 private:
  uint8_t WritePrintLayout(ReportHeadings headings);
  void WritePieces(const std::string& line, uint8_t kind);
};

// The cut offsets of a line whose joints (the field delimiters, ascending)
// and closing corner are at the given byte offsets: each piece as long as
// the paper allows, a column wider than the paper a piece of its own.
std::vector<size_t> CutsForJoints(const std::vector<size_t>& joints, size_t closing);

}  // namespace qh
