/*
 * Runs two nested keyboard menus over a result table that has already been written. The outer menu
 * browses or prints the table through a report object built for that one choice, and opens the
 * inner menu, whose charts are drawn from the arrays in results_ instead of the table. Both build
 * their list with MenuList and read keys through ReadChoice, where Esc counts as the leaving item.
 * ShowResults deletes the table on its way out, so it can serve a result table only once.
 */
#include "statistics/StatisticsOutput.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "controls/ChoiceList.h"
#include "screen/KeyWait.h"
#include "screen/MessageBox.h"
#include "screen/StatusLine.h"
#include "screen/SystemErrors.h"
#include "screen/Text.h"
#include "statistics/StatisticsCharts.h"
#include "store/TableCatalog.h"

namespace qh {
namespace {

constexpr const char* kResultItems[] = {"浏览结果", "打印结果", "图形显示", "退    出"};
constexpr const char* kChartItems[] = {"馅饼图  ", "折线图  ", "直方图  ", "退    出"};
// These are positions in the item arrays above, so items and constants must be reordered together.
// The leaving item is fourth in both arrays, which lets kLeave serve both menus.
constexpr int16_t kBrowse = 0, kPrint = 1, kCharts = 2, kLeave = 3;
constexpr int16_t kPie = 0, kLine = 1, kBar = 2;
constexpr const char* kChoosePrompt = "请输入您的选择";

// Gives null when the list cannot be created, before the prompt is drawn; both menus treat that as
// leaving.
std::unique_ptr<ChoiceList> MenuList(ScreenWindow* window, int16_t dx, int16_t promptY,
                                     const char* const* items) {
  std::unique_ptr<ChoiceList> list =
      ChoiceListCreate(window, dx, 18, 8, 4, 0, 7, 14, 2, WindowStyle::Sunken);
  if (!list) return nullptr;
  for (int i = 0; i < 4; ++i) list->SetText(items[i]);
  list->Activate();
  WindowTextOpaque(window, 0, promptY, kChoosePrompt, 14, 12);
  return list;
}

// Keys from ReadKeyWithHelp(topic) go to the list until it reports a
// choice (its value) or Esc (kLeave).
int16_t ReadChoice(ChoiceList& list, uint16_t topic) {
  for (;;) {
    const KeyCode key = ReadKeyWithHelp(topic);
    if (key == Key::Esc) return kLeave;
    if (list.HandleKey(key) == 1) return list.SelectedValue();
  }
}

// The window shown afresh, which clears it.
void ClearWindow(ScreenWindow* window) {
  WindowHide(window);
  WindowShow(window);
}

}  // namespace

StatisticsOutput::StatisticsOutput(const StatisticsRequest& request,
                                   const StatisticsResults& results, const char* name,
                                   ReportHeadings headings)
    : request_(request), results_(results), name_(name), headings_(headings) {}

// The table is deleted even when the menu window or its list could not be created, so the caller
// must not count on it afterwards, whatever the return value.
uint8_t StatisticsOutput::ShowResults() {
  ScreenWindow* menu =
      WindowCreate(0, 120, 144, 300, 12, WindowStyle::Raised | WindowStyle::NoSave);
  if (menu == nullptr) {
    ShowError(SystemError::OutOfMemory);
  } else {
    WindowShow(menu);
    std::unique_ptr<ChoiceList> list = MenuList(menu, 16, 216, kResultItems);
    for (int16_t choice = list ? ReadChoice(*list, 13) : kLeave; choice != kLeave;
         choice = ReadChoice(*list, 13)) {
      // Null selects the plain report, both for a request without a comparison and for a caller
      // that passed no headings.
      const ReportHeadings headings = request_.Compares() ? headings_ : nullptr;
      if (choice == kBrowse) {
        // The list belongs to the menu window, so it goes before the window is hidden and is built
        // anew once the window is back. The inner block makes sure the report is destroyed before
        // the menu is shown again.
        list.reset();
        WindowHide(menu);
        {
          ScreenTableReport report(CatalogSlot::StatisticsResult, name_);
          if (headings) {
            report.BrowseWithHeadings(headings);
          } else {
            report.Browse();
          }
        }
        WindowShow(menu);
        list = MenuList(menu, 16, 216, kResultItems);
        // Leaves here because the loop's step would dereference the null list.
        if (!list) break;
      } else if (choice == kPrint) {
        PrintTableReport report(CatalogSlot::StatisticsResult, name_);
        if (headings) {
          report.PrintWithHeadings(headings);
        } else {
          report.Print();
        }
      } else if (choice == kCharts) {
        ChartMenu();
      }
    }
    list.reset();
    WindowDestroy(menu);
    // The menu lay over the prompt panel: its caption comes back.
    DrawTextField(32, 128, "提示信息", 0, 7, 8);
  }
  return ShowError(TableDelete(TableCatalog[CatalogSlot::StatisticsResult])) ? 1 : 0;
}

void StatisticsOutput::ChartMenu() {
  ScreenWindow* menu = WindowCreate(8, 180, 128, 216, 12, WindowStyle::RaisedShadow);
  ScreenWindow* chartWindow =
      WindowCreate(144, 50, 496, 370, 7, WindowStyle::Raised | WindowStyle::NoSave);
  // One window may exist although the other failed, hence the separate null checks before the
  // destroy calls at the end.
  if (menu == nullptr || chartWindow == nullptr) {
    ShowError(SystemError::OutOfMemory);
  } else {
    WindowShow(menu);
    std::unique_ptr<ChoiceList> list = MenuList(menu, 8, 180, kChartItems);
    // Unlike in the result menu, a negative selection also ends this loop.
    for (int16_t choice = list ? ReadChoice(*list, 14) : kLeave; choice != kLeave && choice >= 0;
         choice = ReadChoice(*list, 14)) {
      // The previous chart stays up while the menu waits for the next choice and is wiped only
      // now.
      ClearWindow(chartWindow);
      DrawChart(chartWindow, choice);
    }
    list.reset();
  }
  if (chartWindow) WindowDestroy(chartWindow);
  if (menu) WindowDestroy(menu);
}

void StatisticsOutput::DrawChart(ScreenWindow* chartWindow, int16_t kind) {
  const std::string phrase = UnitPhrase(request_.unitCaption);
  // titles points into these strings, so they must live until drawing is done. 按每月  统计 gives 本月
  // 统计 and 上月  统计.
  const std::string titleTexts[2] = {"本" + phrase, "上" + phrase};
  const char* const titles[2] = {titleTexts[0].c_str(), titleTexts[1].c_str()};
  const int rows = results_.rowCount;
  const double* const series[2] = {results_.current[0], results_.compared[0]};
  const auto names = static_cast<RowNameList>(results_.rowNames);
  const bool compares = request_.Compares();
  if (kind == kPie) {
    // Holds at least one element so that setting explode[0] stays in range when there are no rows.
    std::vector<uint8_t> explode(static_cast<size_t>(std::max(rows, 1)), 0);
    explode[0] = 1;
    if (!compares) {
      DrawPieChart(chartWindow, names, series[0], explode.data(), rows);
      return;
    }
    WindowTextOpaque(chartWindow, 16, 0, titles[0], 14, 7);
    DrawPieChart(chartWindow, names, series[0], explode.data(), rows);
    // Both periods use the same window, so the first pie stays until a key is read and the second
    // then replaces it.
    ReadKey();
    ClearWindow(chartWindow);
    WindowTextOpaque(chartWindow, 16, 0, titles[1], 14, 7);
    DrawPieChart(chartWindow, names, series[1], explode.data(), rows);
  } else if (kind == kLine) {
    if (compares) {
      DrawLineChart2(chartWindow, names, series, rows, 2, titles);
    } else {
      DrawLineChart(chartWindow, names, series[0], rows);
    }
  } else if (kind == kBar) {
    if (compares) {
      DrawBarChart2(chartWindow, names, series, rows, 2, titles);
    } else {
      DrawBarChart(chartWindow, names, series[0], rows);
    }
  }
}

}  // namespace qh
