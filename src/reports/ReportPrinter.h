// Printing a laid-out text file (a table report, a contract) page by page:
// a heading block with the organisation and the title at the top of each
// page, 43 body lines, a footer with the date and the page number, and the
// printer's status checked before every line, with a message box that names
// the fault and lets the user fix it and go on or give up with Esc.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/Types.h"
#include "screen/Window.h"

namespace qh {

constexpr uint16_t kPrintedBodyLines = 43;
constexpr int16_t kWidestPrintedLine = 132;

// The printer control strings of the heading lines, sent as they stand.
constexpr char kTitlePrefix[] = "\x60\x40\x44\x3E\x60";
constexpr char kOrganisationPrefix[] = "\x60\x40\x44\x5F\x60";
constexpr char kHeadingEnd[] = "\x60\x40\x41";
constexpr char kHeadingSeparator[] = "\x60\x3D\x60";

class ReportPrinter {
 public:
  // width: the line width that centres the headings and the footer, kept at
  // most 132.
  ReportPrinter(const char* fileName, int16_t width);
  virtual ~ReportPrinter();
  ReportPrinter(const ReportPrinter&) = delete;
  ReportPrinter& operator=(const ReportPrinter&) = delete;

  // Prints pages 0 to lastPage of the file; plain 0 gives each page its
  // heading block and footer, non-zero blank lines in their place.
  // progressWindow is shown by the caller and gets the progress texts.
  // 0 when every page went out, 1 when the user gave up with Esc or the
  // file could not be opened. The printer's document is ended either way.
  virtual uint8_t PrintFile(uint16_t lastPage, const char* title, ScreenWindow* progressWindow,
                            uint8_t plain);

  // 0 when the printer is ready, 1 when the user gave up with Esc. A busy
  // printer is asked again every 20 ms while the screen stays shown.
  uint8_t PrinterReady();

  // max(lineWidth - 2 x length(text), 0) / 2 spaces, the prefix, the text.
  std::string CentreHeading(const char* text, const char* prefix) const;

  char fileName[260] = {};
  int16_t lineWidth = 0;

 private:
  uint8_t PrintPage(uint16_t page, ScreenWindow* progressWindow, uint8_t plain);
  void PrintBody(ScreenWindow* progressWindow, uint16_t& printed, bool& failedReady);
  void PrintFooter(uint16_t page);
  void PrintByte(uint8_t byte);
  void PrintText(const std::string& text);
  void PrintLine(const std::string& text);
  void PrintLineFeed();
  void PrintFormFeed();
  // Gives the run up: the document is ended without its unsent bytes.
  uint8_t GiveUp();

  std::FILE* file_ = nullptr;
  bool textEnded_ = false;
  std::string titleHeading_, organisationHeading_;
};

// The organisation's name from field 1 of the first ORGANIZE record (the
// table opened by its name, in the current directory: catalog slot 39 names
// the same table and start-up never moves it); empty after the failure was
// shown.
std::string ReadOrganisationName();

}  // namespace qh
