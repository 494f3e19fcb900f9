/*
 * Sends a laid-out text file to the printer page after page. PrintFile checks the printer, builds
 * both heading lines once, opens the file and calls PrintPage for each page, which takes its body
 * from PrintBody and, unless the run is plain, its footer from PrintFooter. The file position and
 * textEnded_ carry over from page to page, so pages must be printed in order. PrinterReady holds
 * the dialogue about faults; its non-zero answer travels up through PrintPage to GiveUp, which
 * ends the run.
 */
#include "reports/ReportPrinter.h"

#include <time.h>
#include <algorithm>

#include <cstring>

#include "platform/Machine.h"
#include "reports/ReportFiles.h"
#include "screen/KeyWait.h"
#include "screen/MessageBox.h"
#include "screen/SystemErrors.h"
#include "store/TableStore.h"
#include "store/TableWithBuffer.h"

namespace qh {
namespace {

constexpr uint8_t kTimeOutBit = 0x01, kIoErrorBit = 0x08, kSelectedBit = 0x10, kNoPaperBit = 0x20;
constexpr uint8_t kBusy = 0x10, kNotConnected = 0x80;
// How long a busy printer is left before it is asked again.
constexpr long kBusyPollNanoseconds = 20'000'000;
constexpr uint16_t kActivityGlyphs[4] = {0xA6B9, 0xA6BC, 0xA6BA, 0xA6BB};
constexpr char kBlankMessage[] = "                               ";

// The row is blanked first because the messages differ in length and share one place; otherwise
// the end of a longer one would stay behind a shorter one.
void ShowPrinterMessage(ScreenWindow* window, const char* text) {
  WindowShow(window);
  WindowTextOpaque(window, 16, 18, kBlankMessage, 7, 7);
  WindowTextOpaque(window, 16, 18, text, 12, 7);
  WindowTextOpaque(window, 16, 36, "键继续,  如想退出请按<ESC>键", 12, 7);
}

// Waits while the printer answers busy, keeping the screen shown; the status
// once it is no longer busy, or kBusy when the user gave up with Esc.
uint8_t WaitWhileBusy(uint8_t status, bool& gaveUp) {
  Machine& machine = TheMachine();
  while (status == kBusy) {
    if (machine.display) machine.display->Present(machine.screen);
    const timespec pause{0, kBusyPollNanoseconds};
    nanosleep(&pause, nullptr);
    status = machine.printer->Status();
    // KeyReady is asked first so that ReadKey finds a key waiting and the polling goes on
    // otherwise. A key other than Esc is taken and dropped.
    if (status == kBusy && machine.keys->KeyReady() && ReadKey() == Key::Esc) {
      gaveUp = true;
      return status;
    }
  }
  return status;
}

// A negative count gives no spaces; cast to size_t unclamped, it would ask for a huge string.
// PrintFooter relies on this: a line width of 30 gives (30 - 44) / 2 = -7.
std::string Spaces(int count) {
  return std::string(static_cast<size_t>(std::max(count, 0)), ' ');
}

std::string TwoDigits(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

}  // namespace

std::string ReadOrganisationName() {
  TableWithBuffer organisation;
  char name[128] = {};
  if (ShowError(organisation.Open("ORGANIZE")) != 0 ||
      ShowError(RecordFirst(organisation.Table())) != 0 ||
      ShowError(RecordGet(organisation.Table(), organisation.Buffer())) != 0 ||
      ShowError(FieldGetText(organisation.Buffer(), 1, sizeof name, name)) != 0 ||
      ShowError(organisation.Close()) != 0)
    return "";
  return name;
}

ReportPrinter::ReportPrinter(const char* name, int16_t width)
    : lineWidth(std::min(width, kWidestPrintedLine)) {
  std::snprintf(fileName, sizeof fileName, "%s", name);
}

ReportPrinter::~ReportPrinter() {
  if (file_ != nullptr) std::fclose(file_);
}

std::string ReportPrinter::CentreHeading(const char* text, const char* prefix) const {
  const int length = static_cast<int>(std::strlen(text));
  // Each byte of the text counts twice: a 20-byte title on a line of 100 gets (100 - 40) / 2 = 30
  // spaces.
  return Spaces(std::max(lineWidth - 2 * length, 0) / 2) + prefix + text;
}

uint8_t ReportPrinter::PrinterReady() {
  ScreenWindow* window = WindowCreate(160, 180, 320, 90, 7, WindowStyle::RaisedShadow);
  // Used when no window can be created, so that a fault can still be shown. It lives on the stack,
  // so finish hides it where a created window is destroyed.
  ScreenWindow fallback{WindowStyle::RaisedShadow, 0, 160, 180, 320, 90, 7, nullptr};
  if (window == nullptr) window = &fallback;
  const auto finish = [&](uint8_t result) {
    if (window == &fallback) {
      WindowHide(window);
    } else {
      WindowDestroy(window);
    }
    return result;
  };
  while (true) {
    uint8_t status = TheMachine().printer->Status();
    if (status & kTimeOutBit) ShowPrinterMessage(window, "打印机超时错误, 请检查后按任一");
    if ((status & kIoErrorBit) && !(status & kNoPaperBit))
      ShowPrinterMessage(window, "打印机未联机, 请检查好后按任一");
    // Busy is 0x10, the same bit as kSelectedBit, so it has to be handled before the ready test
    // below, which would take it for a ready printer.
    if (status == kBusy) {
      bool gaveUp = false;
      status = WaitWhileBusy(status, gaveUp);
      if (gaveUp) return finish(1);
      continue;
    }
    // 0x30 and 0xB0 carry the selected bit together with the paper bit and still count as faults.
    if ((status & kSelectedBit) && status != 0x30 && status != 0xB0) return finish(0);
    if (status & kNoPaperBit) ShowPrinterMessage(window, "打印机缺纸, 请检查好后按任一");
    // For 0x30 the paper text was drawn just before, and this one replaces it.
    if (status == kNotConnected || status == 0x30)
      ShowPrinterMessage(window, "打印机未接好, 请检查好后按任一");
    Beep();
    if (ReadKeyWithHelp(1) == Key::Esc) return finish(1);
  }
}

void ReportPrinter::PrintByte(uint8_t byte) {
  // A fault is kept by the port with the byte and shows at the next check.
  TheMachine().printer->PrintByte(byte);
}

void ReportPrinter::PrintText(const std::string& text) {
  for (char c : text) PrintByte(static_cast<uint8_t>(c));
}

void ReportPrinter::PrintLine(const std::string& text) {
  PrintText(text);
  PrintLineFeed();
}

void ReportPrinter::PrintLineFeed() {
  PrintByte('\n');
}

void ReportPrinter::PrintFormFeed() {
  PrintByte('\f');
}

uint8_t ReportPrinter::GiveUp() {
  TheMachine().printer->CancelDocument();
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  return 1;
}

uint8_t ReportPrinter::PrintFile(uint16_t lastPage, const char* title, ScreenWindow* progressWindow,
                                 uint8_t plain) {
  if (PrinterReady() != 0) return GiveUp();
  titleHeading_ = CentreHeading(title, kTitlePrefix) + kHeadingEnd;
  organisationHeading_ =
      CentreHeading(ReadOrganisationName().c_str(), kOrganisationPrefix) + kHeadingEnd;
  file_ = std::fopen(fileName, "rb");
  if (file_ == nullptr) {
    ShowError(SystemError::CannotOpenTextFile);
    return GiveUp();
  }
  textEnded_ = false;
  for (uint16_t page = 0; page <= lastPage; ++page) {
    if (PrintPage(page, progressWindow, plain) != 0) return GiveUp();
    // With lastPage 0xFFFF the counter would wrap to 0 and the loop would never end.
    if (page == 0xFFFF) break;
  }
  // The last bytes must have gone out before the run counts as printed.
  if (TheMachine().printer->EndDocument() != 0x90 && PrinterReady() != 0) return GiveUp();
  const int closed = std::fclose(file_);
  file_ = nullptr;
  if (closed != 0) ShowError(SystemError::CannotCloseTextFile);
  return 0;
}

uint8_t ReportPrinter::PrintPage(uint16_t page, ScreenWindow* progressWindow, uint8_t plain) {
  WindowTextOpaque(progressWindow, 136, 54, "正在打印第   页", 12, 7);
  WindowTextOpaque(progressWindow, 224, 54, std::to_string(page + 1).c_str(), 9, 7);
  WindowTextOpaque(progressWindow, 16, 72, "请按任一键继续... ", 9, 7);
  ReadKey();
  WindowTextOpaque(progressWindow, 16, 72, "请等待 ......     ", 12, 7);
  if (plain == 0) {
    if (PrinterReady() != 0) return 1;
    PrintLine(organisationHeading_);
    PrintLine(kHeadingSeparator);
    if (PrinterReady() != 0) return 1;
    PrintLine(titleHeading_);
  } else {
    for (int i = 0; i < 4; ++i) PrintLineFeed();
  }
  uint16_t printed = 0;
  bool failedReady = false;
  PrintBody(progressWindow, printed, failedReady);
  if (failedReady || PrinterReady() != 0) return 1;
  // Pads the body to 44 lines, one more than PrintBody can fill, so that what follows keeps its
  // place: after 40 lines the count runs from 40 to 43 and gives 4 line feeds, after a full 43 it
  // gives one.
  for (; printed <= kPrintedBodyLines; ++printed) PrintLineFeed();
  if (plain == 0) {
    PrintFooter(page);
  } else {
    for (int i = 0; i < 4; ++i) PrintLineFeed();
  }
  PrintFormFeed();
  return 0;
}

void ReportPrinter::PrintBody(ScreenWindow* progressWindow, uint16_t& printed, bool& failedReady) {
  std::string line;
  while (printed < kPrintedBodyLines && !textEnded_) {
    if (PrinterReady() != 0) {
      failedReady = true;
      return;
    }
    WindowHanziOpaque(progressWindow, 144, 72, kActivityGlyphs[printed % 4], 9, 7);
    // Lines beyond the 43 of a page stay in the file for the next one; once the text has ended,
    // later pages come out with an empty body.
    if (!ReadReportLine(file_, line)) {
      textEnded_ = true;
      return;
    }
    PrintLine(line);
    ++printed;
  }
}

void ReportPrinter::PrintFooter(uint16_t page) {
  const DateTime today = TheMachine().clock->Now();
  PrintLineFeed();
  PrintLine(Spaces((lineWidth - 44) / 2) + "制 表 时 间  " + std::to_string(today.year) + "年" +
            TwoDigits(today.month) + "月" + TwoDigits(today.day) + "日" + "        制 表 人");
  PrintLineFeed();
  // The page line is the last before the form feed; no line feed follows it.
  PrintText(Spaces((lineWidth - 12) / 2) + "第   " + std::to_string(page + 1) + "   页");
}

}  // namespace qh
