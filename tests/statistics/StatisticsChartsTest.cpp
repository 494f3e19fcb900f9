#include "statistics/StatisticsCharts.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "screen/ScreenFixture.h"

namespace qh::test {
namespace {

// The chart window of the result menu, shown over a screen painted 5.
class StatisticsChartsTest : public ScreenTest {
 protected:
  StatisticsChartsTest() {
    Paint(5);
    window = WindowCreate(144, 50, 496, 370, 7, 9);
    WindowShow(window);
    before = machine.screen.pixels;
  }
  ~StatisticsChartsTest() override { WindowDestroy(window); }

  void SetNames(std::initializer_list<const char*> list) {
    names.assign(list.size(), {});
    size_t i = 0;
    for (const char* n : list) std::strcpy(names[i++].data(), n);
  }
  RowNameList Names() const { return reinterpret_cast<RowNameList>(names.data()); }

  // Outside the window and on its frame nothing changed.
  void ExpectOnlyInsideTheFrame() const {
    const ClipRect inside = ChartArea(*window);
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        if (inside.Contains(x, y)) continue;
        ASSERT_EQ(Pixel(x, y), before[y * kScreenWidth + x]) << x << "," << y;
      }
    }
  }

  bool ShowsText(const std::string& text, int fg = 12) const {
    for (const std::string& line : ReadoutLines()) {
      if (line.find(" " + std::to_string(fg) + " 7 " + text) != std::string::npos) return true;
    }
    return false;
  }

  // A pattern-filled pixel: the fill colour where the pattern is set, else 0.
  static uint8_t Filled(int pattern, uint8_t colour, int x, int y) {
    return (kFillPatterns[pattern][y % 8] >> (7 - x % 8)) & 1 ? colour : 0;
  }

  static std::pair<int, int> OnCircle(int cx, int cy, double degrees, double radius) {
    const double rad = degrees * std::numbers::pi / 180;
    return {static_cast<int>(cx + radius * std::cos(rad)),
            static_cast<int>(cy - radius * std::sin(rad))};
  }

  ScreenWindow* window = nullptr;
  std::array<uint8_t, kScreenWidth * kScreenHeight> before{};
  std::vector<std::array<char, kRowNameSize>> names;
};

constexpr int kX0 = 144 + 64, kY0 = 50 + 370 - 58;

TEST_F(StatisticsChartsTest, PieSlicesTakeTheirSharesColoursAndPatternsWithLabelsAndLegend) {
  SetNames({"North", "South", "East"});
  const double values[] = {50, 30, 20};
  const uint8_t explode[] = {1, 0, 0};
  ASSERT_EQ(DrawPieChart(window, Names(), values, explode, 3), 0);
  // Row 0: 180 degrees, exploded to (330, 235), solid in colour 8.
  auto [x0, y0] = OnCircle(330, 235, 90, 60);
  EXPECT_EQ(Pixel(x0, y0), 8);
  // Row 1: 180 to 288 degrees, horizontal lines in colour 9.
  auto [x1, y1] = OnCircle(320, 240, 234, 60);
  EXPECT_EQ(Pixel(x1, y1), Filled(2, 9, x1, y1));
  // Row 2, the last: 288 to 360, light slashes in colour 10.
  for (int r = 30; r < 90; r += 7) {
    auto [x, y] = OnCircle(320, 240, 330, r);
    EXPECT_EQ(Pixel(x, y), Filled(3, 10, x, y)) << x << "," << y;
  }
  EXPECT_TRUE(ShowsText("50%"));
  EXPECT_TRUE(ShowsText("30%"));
  EXPECT_TRUE(ShowsText("20%"));
  EXPECT_TRUE(ShowsText("North"));
  // The legend squares, 18 pixels apart at the right of the window.
  const int legendX = 144 + 496 - 96 + 8;
  EXPECT_EQ(Pixel(legendX, 50 + 8 + 8), 8);
  EXPECT_EQ(Pixel(legendX, 50 + 8 + 18 + 8), Filled(2, 9, legendX, 50 + 8 + 18 + 8));
  ExpectOnlyInsideTheFrame();
}

TEST_F(StatisticsChartsTest, NegativeValuesTakeNoPartOfThePie) {
  SetNames({"Loss", "Gain", "Rest"});
  const double values[] = {-10, 30, 10};
  const uint8_t explode[] = {1, 0, 0};
  ASSERT_EQ(DrawPieChart(window, Names(), values, explode, 3), 0);
  // "Gain" starts at 0 degrees and runs to 270: where a slice for the loss
  // would have gone, it lies in its own pattern.
  for (double degrees : {10.0, 45.0, 135.0, 260.0}) {
    auto [x, y] = OnCircle(320, 240, degrees, 50);
    EXPECT_EQ(Pixel(x, y), Filled(2, 9, x, y)) << degrees;
  }
  auto [x, y] = OnCircle(320, 240, 300, 50);
  EXPECT_EQ(Pixel(x, y), Filled(3, 10, x, y));
  EXPECT_TRUE(ShowsText("0%"));
  EXPECT_TRUE(ShowsText("75%"));
  EXPECT_TRUE(ShowsText("25%"));
  ExpectOnlyInsideTheFrame();
}

TEST_F(StatisticsChartsTest,
       BarsRiseByTheScaleNegativesStandOnTheBaseLineAndNothingPassesTheFrame) {
  SetNames({"A", "B", "C", "D"});
  const double values[] = {100, 250, -40, 0};
  ASSERT_EQ(DrawBarChart(window, Names(), values, 4), 0);
  // Largest 250: unit 100, three ticks 99 pixels apart; rows 100 apart.
  const int step = (370 - 72) / 3, dx = 100;
  const int top = kY0 - static_cast<int>(std::floor(2.5 * step));
  EXPECT_EQ(Pixel(kX0 + 1 + dx + 5, top + 1), 9);
  EXPECT_EQ(Pixel(kX0 + 1 + dx + 5, kY0 - 1), 9);
  EXPECT_EQ(Pixel(kX0 + 1 + 5, kY0 - static_cast<int>(std::floor(1.0 * step)) + 1), 8);
  // The negative bar is one row on the base line; nothing of it below.
  const int negativeX = kX0 + 1 + 2 * dx + 5 + (kX0 + 1 + 2 * dx + 5 + kY0 + 1) % 2;
  EXPECT_EQ(Pixel(negativeX, kY0), 10);
  for (int y = kY0 + 1; y < 50 + 370 - 4; ++y) {
    EXPECT_NE(Pixel(kX0 + 1 + 2 * dx + 5, y), 10) << y;
  }
  EXPECT_TRUE(ShowsText("300"));
  // The axis.
  EXPECT_EQ(Pixel(kX0, kY0 - 100), 3);
  ExpectOnlyInsideTheFrame();
}

TEST_F(StatisticsChartsTest, AWideBarsTopFaceIsCutAtTheWindowFrame) {
  SetNames({"Only"});
  const double values[] = {95};
  ASSERT_EQ(DrawBarChart(window, Names(), values, 1), 0);
  // A 266-pixel bar with a depth of 88 rises to row 54, the frame's edge.
  EXPECT_EQ(Pixel(kX0 + 1 + 88, 54), 8);
  ExpectOnlyInsideTheFrame();
}

TEST_F(StatisticsChartsTest, SmallRangesAreLabelledWithTheirDecimals) {
  SetNames({"A", "B"});
  const double values[] = {0.5, 0.25};
  ASSERT_EQ(DrawLineChart(window, Names(), values, 2), 0);
  for (const char* label : {"0.0", "0.1", "0.3", "0.6"}) EXPECT_TRUE(ShowsText(label)) << label;
  ExpectOnlyInsideTheFrame();
}

TEST_F(StatisticsChartsTest, LinesOfZerosLieOnTheBaseLineWithTicksAtZeroAndFifty) {
  SetNames({"A", "B", "C"});
  const double zeros[] = {0, 0, 0};
  ASSERT_EQ(DrawLineChart(window, Names(), zeros, 3), 0);
  const int dx = 400 / 3;
  EXPECT_EQ(Pixel(kX0 + dx / 2, kY0), 9);
  EXPECT_EQ(Pixel(kX0 - 2, kY0 - 50), 3);
  EXPECT_TRUE(ShowsText("0"));
  EXPECT_TRUE(ShowsText("1"));
  ExpectOnlyInsideTheFrame();
}

TEST_F(StatisticsChartsTest, TwoSeriesTakeColoursNineAndTenWithTheirTitles) {
  SetNames({"A", "B"});
  const double now[] = {10, 10}, then[] = {5, 5};
  const double* const series[2] = {now, then};
  const char* const titles[2] = {"This week", "Last week"};
  ASSERT_EQ(DrawLineChart2(window, Names(), series, 2, 2, titles), 0);
  const int step = (370 - 72) / 2;  // largest 10: unit 10, two ticks
  EXPECT_EQ(Pixel(kX0 + 100, kY0 - step), 9);
  EXPECT_EQ(Pixel(kX0 + 100, kY0 - step / 2), 10);
  EXPECT_EQ(Pixel(144 + 496 - 120, 50 + 18), 9);
  EXPECT_EQ(Pixel(144 + 496 - 120, 50 + 36), 10);
  EXPECT_TRUE(ShowsText("This week"));
  EXPECT_TRUE(ShowsText("Last week"));
  ExpectOnlyInsideTheFrame();

  ASSERT_EQ(DrawBarChart2(window, Names(), series, 2, 2, titles), 0);
  // Row 1's bars: series 0 at its tick, series 1 half a row further on.
  EXPECT_EQ(Pixel(kX0 + 1 + 200 + 3, kY0 - 2), 9);
  EXPECT_EQ(Pixel(kX0 + 1 + 200 + 100 + 3, kY0 - 2), 10);
  ExpectOnlyInsideTheFrame();
}

TEST_F(StatisticsChartsTest, AChartOfNoRowsDrawsOnlyItsAxes) {
  EXPECT_EQ(DrawLineChart(window, Names(), nullptr, 0), 1);
  EXPECT_EQ(DrawBarChart(window, Names(), nullptr, 0), 1);
  EXPECT_EQ(Pixel(kX0, kY0 - 10), 3);
  EXPECT_EQ(ReadoutLines().size(), 0u);
}

}  // namespace
}  // namespace qh::test
