/*
 * Lays out a table's records as a ruled text report and shows it in the viewer or prints it.
 * BuildLine makes one line at a time in the shared lineBody from the open field list and, for data
 * rows, the record buffer; the layouts add the serial column in front and use or copy the result
 * before building the next line. Both kinds of report then run the same course: create the files,
 * write them, close them, browse or print, delete. Printing first runs ComputeSplit, which fixes
 * where wide lines are cut and so how many files are needed.
 */
#include "reports/TableReport.h"

#include <algorithm>
#include <cstring>

#include "platform/Gb2312.h"
#include "reports/ReportFiles.h"
#include "reports/ReportPrinter.h"
#include "reports/ReportText.h"
#include "reports/ReportViewer.h"
#include "screen/KeyWait.h"
#include "screen/MessageBox.h"
#include "screen/SystemErrors.h"
#include "store/FieldText.h"
#include "store/ScratchDirectory.h"
#include "store/TableCatalog.h"

namespace qh {
namespace {

constexpr char kHeavy[] = "━";
constexpr char kVertical[] = "┃";
constexpr size_t kSerialWidth = 6;
// The serial column and the first field's delimiter, repeated in every
// later piece of a cut line.
constexpr size_t kRepeatedStart = 8;
constexpr size_t kPaperWidth = 158;
constexpr size_t kNarrowPaper = 100;
// Lines above the closing border of a screen page; with the border this makes the 19 lines of
// kViewerPageLines, and the viewer's paging depends on the two agreeing.
constexpr int kScreenPageLines = 18;
// Lines of a printed page with its closing border; it has to equal kPrintedBodyLines, because
// ReportPrinter divides the file into pages by line count alone.
constexpr int kPrintPageLines = 43;

const char* Joint(uint8_t kind) {
  switch (kind) {
    case kTopBorder:
      return "┳";
    case kSeparator:
      return "╋";
    case kBottomBorder:
      return "┻";
    default:
      return kVertical;
  }
}

const char* ClosingCorner(uint8_t kind) {
  switch (kind) {
    case kTopBorder:
      return "┓";
    case kSeparator:
      return "┫";
    case kBottomBorder:
      return "┛";
    default:
      return kVertical;
  }
}

// A heavy border run of any width; an odd width ends in a thin dash so that
// the next joint stays where the column ends.
std::string HeavyRun(size_t width) {
  std::string run;
  run.reserve(width);
  for (size_t i = 0; i + 2 <= width; i += 2) run += kHeavy;
  if (width % 2 == 1) run += '-';
  return run;
}

std::string Centre(const std::string& text, size_t width) {
  if (text.size() >= width) return text;
  const size_t spare = width - text.size();
  return std::string(spare - spare / 2, ' ') + text + std::string(spare / 2, ' ');
}

// A percentage share: single precision, 4 significant digits, "%" at most
// the sixth character.
std::string FormatShare(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", static_cast<double>(static_cast<float>(value)));
  std::string share = text;
  // The cut drops digits without rounding: 0.123456 is formatted as 0.1235 and comes out as
  // 0.123%.
  if (share.size() >= 6) share.resize(5);
  return share + "%";
}

// The byte offsets of "┳" on character boundaries of a heading line.
std::vector<size_t> HeadingJoints(const std::string& line) {
  std::vector<size_t> joints;
  const std::string joint = Joint(kTopBorder);
  for (size_t i = 0; i + 1 < line.size();) {
    const size_t width = Gb2312CharacterWidth(line.data(), i, line.size());
    if (width == 2 && line.compare(i, 2, joint) == 0) joints.push_back(i);
    // Stepping by whole characters keeps the second byte of one character and the first of the
    // next from being taken for a joint.
    i += width;
  }
  return joints;
}

}  // namespace

// Walks the joints from left to right, remembering the last one that fits the current piece, and
// cuts there when the next does not fit. Joints 6, 50, 100, 150, 200 and 250 with closing 300 give
// one cut at 150: 200 + 2 is over 158, while after the cut the closing at 300 passes both tests of
// fits.
std::vector<size_t> CutsForJoints(const std::vector<size_t>& joints, size_t closing) {
  std::vector<size_t> cuts;
  size_t previous = 0;
  bool haveCandidate = false;
  size_t candidate = 0;
  const auto fits = [&](size_t j) {
    return j + 2 < (cuts.size() + 1) * kPaperWidth && j - previous < kPaperWidth;
  };
  const auto cutAt = [&](size_t at) {
    cuts.push_back(at);
    previous = at;
    haveCandidate = false;
  };
  for (size_t i = 0; i <= joints.size(); ++i) {
    const bool isClosing = i == joints.size();
    const size_t j = isClosing ? closing : joints[i];
    if (!fits(j)) {
      if (haveCandidate && candidate > previous) cutAt(candidate);
      // A column wider than the paper: the joint after it ends its piece.
      if (!fits(j) && !isClosing && i > 0 && j > previous) {
        cutAt(j);
        continue;
      }
    }
    // The first joint stands before the first column: no piece ends there.
    if (!isClosing && i > 0) {
      candidate = j;
      haveCandidate = true;
    }
  }
  return cuts;
}

TableReport::TableReport(uint16_t slot, const char* reportTitle) : FieldCaptionList(slot) {
  std::snprintf(title, sizeof title, "%s", reportTitle);
  for (int k = 0; k < kReportFiles; ++k) {
    const std::string name = "REPORT_" + std::to_string(k) + ".FIL";
    reportFileName[k] = ScratchFilePath(name.c_str());
  }
}

TableReport::~TableReport() {
  CloseRecord();
  for (std::FILE*& file : reportFile) {
    if (file != nullptr) std::fclose(file);
    file = nullptr;
  }
  if (filesOpen) DeleteReportFiles();
}

bool TableReport::Failed(ErrorCode code) {
  return ShowError(code) != 0;
}

uint8_t TableReport::OpenFields() {
  if (tableOpen) return 0;
  return FieldCaptionListOpenByPrefix(slot);
}

uint8_t TableReport::OpenRecord() {
  if (rows_.IsOpen()) return 0;
  return Failed(rows_.Open(TableCatalog[slot])) ? 1 : 0;
}

void TableReport::CloseRecord() {
  ShowError(rows_.Close());
}

uint16_t TableReport::ColumnWidth(uint16_t field) const {
  const FieldEntry& entry = entries[field];
  // Only type A takes its width from the field, with at least 8 bytes. BuildLine and ComputeSplit
  // both use this, so borders, cells and cut positions agree.
  if (entry.type[0] == 'A') return std::max<uint16_t>(FieldWidth(entry.type), 8);
  return 10;
}

// Each prefix fills the kSerialWidth bytes that SerialCell fills on data rows, so the first joint
// stands at byte 6.
const char* TableReport::RowPrefix(uint8_t kind) {
  switch (kind) {
    case kTopBorder:
      return "┏━━";
    case kCaptionRow:
      return "┃序号";
    case kSeparator:
      return "┣━━";
    default:
      return "┗━━";
  }
}

// The empty string is the failure answer, and the layouts stop on it. The delimiter takes 2 of the
// 6 bytes, so 12 becomes the delimiter, two digits and two blanks.
std::string TableReport::SerialCell(int32_t n) {
  if (n > kLongestSerial) {
    ShowError(SystemError::ResultTooLarge);
    return "";
  }
  return PadBehind(std::string(kVertical) + std::to_string(n), kSerialWidth);
}

// Leaves the line from the first field's delimiter to the closing one in lineBody. A data row
// reads rows_.Buffer(), so the record must have been fetched first; on 1 the error was shown and
// lineBody is incomplete.
uint8_t TableReport::BuildLine(uint8_t kind) {
  lineBody.clear();
  if (kind == kTopBorder || kind == kSeparator || kind == kBottomBorder) {
    for (uint16_t i = 0; i < fieldCount; ++i) lineBody += Joint(kind) + HeavyRun(ColumnWidth(i));
    lineBody += ClosingCorner(kind);
    return 0;
  }
  for (uint16_t i = 0; i < fieldCount; ++i) {
    const FieldEntry& entry = entries[i];
    const size_t width = ColumnWidth(i);
    const uint16_t field = static_cast<uint16_t>(i + 1);
    const char type = entry.type[0];
    std::string text;
    if (kind == kCaptionRow) {
      text = entry.caption;
    } else if (type == 'N' || type == '$') {
      // Ten digits, fewer when they would not fit the column.
      char number[16] = {};
      // width + 1 makes room for the terminating zero. Number columns are 10 wide, so 11 fits the
      // 16 bytes; a ColumnWidth beyond 15 would need a larger buffer.
      if (Failed(FieldGetShownText(rows_.Buffer(), field, type, number, width + 1))) return 1;
      text = number;
      double value = 0;
      if (entry.kind == 'A' && !text.empty()) {
        if (Failed(FieldGetNumber(rows_.Buffer(), field, &value))) return 1;
        // In a field of kind A a number below 1 is shown as a share as it stands, without scaling:
        // 0.25 becomes 0.25%, while 12 stays a plain number.
        if (value < 1) text = FormatShare(value);
      }
    } else {
      char value[256] = {};
      if (Failed(
              FieldGetShownText(rows_.Buffer(), field, type, value, sizeof value, DateForm::List)))
        return 1;
      text = value;
    }
    lineBody += kVertical;
    if (type == 'S') {
      lineBody += Centre(text, width);
    } else if (type == 'D' && kind == kCaptionRow) {
      lineBody += PadBehind(text, width);
    } else {
      lineBody += PadFront(text, width);
    }
  }
  lineBody += kVertical;
  return 0;
}

// Write errors are not reported here; CloseReportFiles finds them through ferror. lastLine leaves
// out the line feed, so no empty line follows the closing border.
void TableReport::WriteText(int k, const std::string& text, bool lastLine) {
  std::FILE* file = reportFile[k];
  if (file == nullptr) return;
  std::fwrite(text.data(), 1, text.size(), file);
  if (!lastLine) std::fputc('\n', file);
}

uint8_t TableReport::CreateReportFiles() {
  for (int k = 0; k < filesNeeded_; ++k) {
    std::remove(reportFileName[k].c_str());
    reportFile[k] = std::fopen(reportFileName[k].c_str(), "wb");
    if (reportFile[k] == nullptr) {
      ShowError(SystemError::CannotCreateTextFile);
      // Set on failure too, so that the destructor still deletes the files already made.
      filesOpen = 1;
      return 1;
    }
  }
  filesOpen = 1;
  return 0;
}

uint8_t TableReport::CloseReportFiles() {
  uint8_t result = 0;
  CloseRecord();
  for (std::FILE*& file : reportFile) {
    if (file == nullptr) continue;
    // A write that failed (a full disk) shows when the file is closed.
    const bool writeFailed = std::ferror(file) != 0;
    // fclose stands first in the test so that the file is closed even when a write had failed.
    if (std::fclose(file) != 0 || writeFailed) result = 1;
    file = nullptr;
  }
  if (result != 0) ShowError(SystemError::CannotCloseTextFile);
  if (FieldCaptionListClose() != 0) result = 1;
  return result;
}

void TableReport::DeleteReportFiles() {
  for (int k = 0; k < kReportFiles; ++k) std::remove(reportFileName[k].c_str());
  filesOpen = 0;
}

// ---- The screen layout.

uint8_t ScreenTableReport::WriteReport() {
  return WriteScreenLayout(nullptr);
}

uint8_t ScreenTableReport::WriteReportWithHeadings(ReportHeadings headings) {
  return WriteScreenLayout(headings);
}

uint8_t ScreenTableReport::WriteScreenLayout(ReportHeadings headings) {
  if (OpenFields() != 0) return 1;
  std::string pageTop;
  for (uint8_t kind : {kTopBorder, kCaptionRow, kSeparator}) {
    if (headings != nullptr && kind == kTopBorder) {
      for (int h = 0; h < 3; ++h) pageTop += std::string(headings[h]) + "\n";
      continue;
    }
    if (BuildLine(kind) != 0) return 1;
    if (lineBody.size() > kLongestReportBody) {
      ShowError(SystemError::TooManyReportItems);
      return 1;
    }
    pageTop += RowPrefix(kind) + lineBody + "\n";
  }
  if (BuildLine(kBottomBorder) != 0) return 1;
  const std::string bottom = RowPrefix(kBottomBorder) + lineBody;
  pageTop.pop_back();
  WriteText(0, pageTop);
  if (OpenRecord() != 0) return 1;
  const ErrorCode first = RecordGet(rows_.Table(), rows_.Buffer());
  // An empty table still gives a complete report: page top and closing border, result 0.
  if (first == EngineError::EmptyTable) {
    WriteText(0, bottom, true);
    CloseRecord();
    return 0;
  }
  if (Failed(first) || Failed(RecordFirst(rows_.Table()))) return 1;
  // Lines of the page top: three built ones, or three headings with caption row and separator.
  // From 3, a page takes 15 rows before the count reaches 18; from 5, it takes 13.
  const int pageStart = headings != nullptr ? 5 : 3;
  int count = pageStart;
  for (int32_t row = 1;; ++row) {
    if (Failed(RecordGet(rows_.Table(), rows_.Buffer())) || BuildLine(kDataRow) != 0) return 1;
    const std::string serial = SerialCell(row);
    if (serial.empty()) return 1;
    WriteText(0, serial + lineBody);
    ++count;
    const ErrorCode next = RecordNext(rows_.Table());
    if (next == EngineError::EndOfTable) break;
    if (Failed(next)) return 1;
    // Tested only once another record is known to follow, so a table that ends with a full page
    // gets no empty page after it.
    if (count % kScreenPageLines == 0) {
      WriteText(0, bottom);
      WriteText(0, pageTop);
      count = pageStart;
    }
  }
  WriteText(0, bottom, true);
  CloseRecord();
  return 0;
}

uint8_t ScreenTableReport::Browse() {
  return BrowseWithHeadings(nullptr);
}

uint8_t ScreenTableReport::BrowseWithHeadings(ReportHeadings headings) {
  uint8_t result = CreateReportFiles();
  if (result == 0) result = WriteScreenLayout(headings);
  // The file is closed after a failure too, and before browsing, so that buffered text has reached
  // it when the viewer reads it.
  if (CloseReportFiles() != 0) result = 1;
  if (result == 0) {
    result = BrowseReportFile(reportFileName[0].c_str(), title, headings != nullptr ? 5 : 3);
  }
  DeleteReportFiles();
  return result;
}

// ---- The print layout.

uint8_t PrintTableReport::ComputeSplit(ReportHeadings headings) {
  if (OpenFields() != 0) return 1;
  std::vector<size_t> joints;
  size_t lineLength = 0;
  if (headings == nullptr) {
    if (BuildLine(kTopBorder) != 0) return 1;
    if (lineBody.size() > kLongestReportBody) {
      ShowError(SystemError::TooManyReportItems);
      return 1;
    }
    headerLength = static_cast<uint16_t>(lineBody.size());
    // Offsets in the whole line, serial column included: two columns of 10 give joints at 6 and
    // 18, the closing joint at 30 and a length of 32. headerLength, from lineBody alone, is 26.
    size_t offset = kSerialWidth;
    for (uint16_t i = 0; i < fieldCount; ++i) {
      joints.push_back(offset);
      offset += ColumnWidth(i) + 2;
    }
    lineLength = offset + 2;
  } else {
    const std::string line = headings[0];
    headerLength = static_cast<uint16_t>(line.size());
    // The first heading alone decides the cuts, which are then applied to all lines, so its joints
    // must stand where ColumnWidth puts the columns.
    joints = HeadingJoints(line);
    lineLength = line.size();
  }
  cuts.clear();
  split = 0;
  if (headerLength > kPaperWidth && lineLength >= 2) {
    cuts = CutsForJoints(joints, lineLength - 2);
    split = 1;
  }
  cutCount = static_cast<uint16_t>(cuts.size());
  if (cutCount + 1 > kReportFiles) {
    ShowError(SystemError::TooManyReportItems);
    return 1;
  }
  filesNeeded_ = split ? cutCount + 1 : 1;
  return 0;
}

// Cuts a line into one piece per file. A cut lies on a joint: the piece before it gets a closing
// corner in its place, and the next begins with the repeated first 8 bytes, whose delimiter
// replaces the joint. For a cut at 150, piece 0 is bytes 0 to 149 and the corner, piece 1 is bytes
// 0 to 7 and the line from byte 152.
std::vector<std::string> PrintTableReport::SplitLine(const std::string& line, uint8_t kind) const {
  if (cuts.empty()) return {line};
  std::vector<std::string> pieces;
  const std::string closing = ClosingCorner(kind);
  const std::string start = line.substr(0, std::min(kRepeatedStart, line.size()));
  size_t from = 0;
  for (size_t k = 0; k <= cuts.size(); ++k) {
    const size_t to = k < cuts.size() ? std::min(cuts[k], line.size()) : line.size();
    const size_t begin = std::min(from, to);
    std::string piece = k == 0 ? line.substr(0, to) : start + line.substr(begin, to - begin);
    if (k < cuts.size()) piece += closing;
    pieces.push_back(std::move(piece));
    if (k < cuts.size()) from = cuts[k] + 2;
  }
  return pieces;
}

void PrintTableReport::WritePieces(const std::string& line, uint8_t kind) {
  const std::vector<std::string> pieces = SplitLine(line, kind);
  for (size_t k = 0; k < pieces.size() && k < kReportFiles; ++k) {
    WriteText(static_cast<int>(k), pieces[k]);
  }
}

uint8_t PrintTableReport::WriteReport() {
  return WritePrintLayout(nullptr);
}

uint8_t PrintTableReport::WriteReportWithHeadings(ReportHeadings headings) {
  return WritePrintLayout(headings);
}

uint8_t PrintTableReport::WritePrintLayout(ReportHeadings headings) {
  if (OpenFields() != 0) return 1;
  pageBreaks = 0;
  std::vector<std::pair<std::string, uint8_t>> pageTop;
  if (headings != nullptr) {
    for (uint8_t h = 0; h < 3; ++h) pageTop.emplace_back(headings[h], h + 1);
  } else {
    if (BuildLine(kTopBorder) != 0) return 1;
    pageTop.emplace_back(RowPrefix(kTopBorder) + lineBody, kTopBorder);
  }
  if (BuildLine(kCaptionRow) != 0) return 1;
  pageTop.emplace_back(RowPrefix(kCaptionRow) + lineBody, kCaptionRow);
  if (BuildLine(kSeparator) != 0) return 1;
  const std::string separator = RowPrefix(kSeparator) + lineBody;
  if (BuildLine(kBottomBorder) != 0) return 1;
  const std::string bottom = RowPrefix(kBottomBorder) + lineBody;
  const auto writePageTop = [&] {
    for (const auto& [line, kind] : pageTop) WritePieces(line, kind);
  };
  writePageTop();
  if (OpenRecord() != 0) return 1;
  const ErrorCode first = RecordGet(rows_.Table(), rows_.Buffer());
  if (first == EngineError::EmptyTable) {
    WritePieces(bottom, kBottomBorder);
    CloseRecord();
    return 0;
  }
  if (Failed(first) || Failed(RecordFirst(rows_.Table()))) return 1;
  // Counts the closing border and the lines above the first separator: 2 + 1 without headings, 4 +
  // 1 with them. Each row adds its separator and itself, so 3 reaches 43 after 20 rows and 5 after
  // 19. The start must stay odd, or the count would step over 43.
  const int pageStart = headings != nullptr ? 5 : 3;
  int count = pageStart;
  for (int32_t row = 1;; ++row) {
    WritePieces(separator, kSeparator);
    if (Failed(RecordGet(rows_.Table(), rows_.Buffer())) || BuildLine(kDataRow) != 0) return 1;
    const std::string serial = SerialCell(row);
    if (serial.empty()) return 1;
    WritePieces(serial + lineBody, kDataRow);
    count += 2;
    const ErrorCode next = RecordNext(rows_.Table());
    if (next == EngineError::EndOfTable) break;
    if (Failed(next)) return 1;
    if (count % kPrintPageLines == 0) {
      WritePieces(bottom, kBottomBorder);
      // The report has pageBreaks + 1 pages, so pageBreaks serves PrintFile as the number of its
      // last page, counted from 0.
      ++pageBreaks;
      writePageTop();
      count = pageStart;
    }
  }
  WritePieces(bottom, kBottomBorder);
  CloseRecord();
  return 0;
}

uint8_t PrintTableReport::PrintReportFiles() {
  if (headerLength > kNarrowPaper) {
    ScreenWindow* notice = WindowCreate(160, 90, 256, 72, 7, WindowStyle::RaisedShadow);
    if (notice != nullptr) {
      WindowShow(notice);
      WindowText(notice, 16, 18, "请使用宽行打印纸", 12);
      WindowText(notice, 16, 36, "请按任一键继续...", 12);
    }
    ReadKey();
    WindowDestroy(notice);
  }
  ScreenWindow* window = WindowCreate(160, 90, 288, 108, 7, WindowStyle::RaisedShadow);
  if (window == nullptr) return ShowError(SystemError::OutOfMemory) != 0;
  for (uint16_t piece = 0; piece <= cutCount; ++piece) {
    WindowShow(window);
    if (cutCount > 0) {
      WindowText(window, 16, 0, "表格较宽，系统已进行自动分割", 12);
      WindowText(window, 16, 18, "共分割为 ", 12);
      WindowText(window, 88, 18, std::to_string(cutCount + 1).c_str(), 9);
      WindowText(window, 104, 18, "个报表", 12);
      WindowText(window, 16, 36, "正在打印第", 12);
      WindowText(window, 104, 36, std::to_string(piece + 1).c_str(), 9);
      WindowText(window, 120, 36, "个表 ", 12);
    }
    WindowText(window, 16, 54, "该报表共   页, ", 12);
    WindowText(window, 88, 54, std::to_string(pageBreaks + 1).c_str(), 9);
    ReportPrinter printer(reportFileName[piece].c_str(), static_cast<int16_t>(headerLength));
    // Only piece 0 is printed with heading block and footer; later pieces get blank lines in their
    // place.
    printer.PrintFile(pageBreaks, title, window, static_cast<uint8_t>(piece != 0));
    WindowHide(window);
  }
  WindowDestroy(window);
  return 0;
}

uint8_t PrintTableReport::Print() {
  return PrintWithHeadings(nullptr);
}

uint8_t PrintTableReport::PrintWithHeadings(ReportHeadings headings) {
  uint8_t result = ComputeSplit(headings);
  if (result == 0) result = CreateReportFiles();
  if (result == 0) result = WritePrintLayout(headings);
  if (CloseReportFiles() != 0) result = 1;
  if (result == 0) result = PrintReportFiles();
  DeleteReportFiles();
  return result;
}

}  // namespace qh
