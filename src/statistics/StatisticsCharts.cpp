/*
 * Draws statistics rows as a pie, as lines or as bars into a screen window. The four line and bar
 * entry points hand their series to LineChart or BarChart, which share AxisChart: its DrawFrame
 * draws the axes, fixes the value scale from the largest value and the row distance from the row
 * count, and only then can the series be placed. The pie needs no scale and works from shares of
 * the positive sum. Canvas calls take screen positions while the window text calls take positions
 * relative to the window, so both forms stand side by side.
 */
#include "statistics/StatisticsCharts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "statistics/StatisticsNumbers.h"

namespace qh {
namespace {

constexpr uint8_t kAxisColour = 3, kLineColour = 9, kLabelColour = 12, kOddLabelColour = 14,
                  kChartBackground = 7;
constexpr int kFrame = 4;

int16_t Rel(int v) {
  return static_cast<int16_t>(v);
}

// The value scale of a line or bar chart: ticks at multiples of a power of
// ten, K of them above the base line, step pixels apart.
struct ChartScale {
  double unit = 1;
  int ticks = 1;
  int step = 50;
  int decimals = 0;  // for the tick labels: enough to tell ticks below 1 apart
};

// For a largest value of 2500 and a height of 300, e is 3, the unit 1000, the ticks 3 and the step
// (300 - 72) / 3 = 76 pixels. A largest value of 0.045 gives the unit 0.01, 5 ticks and 2
// decimals. Without a positive value the defaults stay, since log10 has no finite result there.
ChartScale ScaleFor(double max, int h) {
  ChartScale scale;
  if (max <= 0) return scale;
  const int e = static_cast<int>(std::floor(std::log10(max)));
  scale.unit = std::pow(10.0, e);
  // The 1 added before rounding down puts the top tick above the largest value, even when that is
  // itself a multiple of the unit: 1000 gives 2 ticks.
  scale.ticks = static_cast<int>(std::floor(max / scale.unit + 1));
  scale.step = (h - 72) / scale.ticks;
  scale.decimals = e < 0 ? -e : 0;
  return scale;
}

// Pixels above the base line for a value; negative values stay on it.
int HeightOf(double value, const ChartScale& scale) {
  // Written as a negated test so that a NaN, too, ends at height 0.
  if (!(value > 0)) return 0;
  // With the unit 1000 and the step 76, a value of 2500 comes to 190 pixels.
  return static_cast<int>(std::floor(value / scale.unit * scale.step));
}

// Starts from 0, so series of only negative values give 0 and ScaleFor keeps its defaults.
double LargestOf(const double* const series[], int seriesCount, int n) {
  double max = 0;
  for (int s = 0; s < seriesCount; ++s) {
    for (int i = 0; i < n; ++i) max = std::max(max, series[s][i]);
  }
  return max;
}

// What the line and bar charts share: the axes, the value ticks and the
// row names under the x ticks.
struct AxisChart {
  ScreenWindow* window;
  ChartCanvas canvas;
  int x0, y0;  // the left axis and the base line
  // Set by DrawValueTicks; HeightOf needs it, so the series are drawn after DrawFrame.
  ChartScale scale;
  // Pixels between the ticks of two rows; 0 until DrawRowTicks has run.
  int dx = 0;

  explicit AxisChart(ScreenWindow* w)
      : window(w), canvas(ChartArea(*w)), x0(w->x + 64), y0(w->y + w->height - 58) {}

  void DrawAxes() {
    canvas.SetColour(kAxisColour);
    canvas.Line(x0, window->y + 18, x0, y0);
    canvas.Line(window->x + 56, y0, window->x + window->width - 24, y0);
  }

  void DrawValueTicks(double max) {
    scale = ScaleFor(max, window->height);
    for (int k = 0; k <= scale.ticks; ++k) {
      const int y = y0 - k * scale.step;
      canvas.Line(x0 - 4, y, x0, y);
      char text[48];
      std::snprintf(text, sizeof text, "%.*f", scale.decimals, k * scale.unit);
      WindowTextOpaque(window, 0, Rel(window->height - 58 - k * scale.step - 18), text,
                       kLabelColour, kChartBackground);
    }
  }

  // The axes, and for rows the value ticks and the row names; false when
  // there are no rows.
  bool DrawFrame(RowNameList names, const double* const series[], int seriesCount, int n,
                 int nameOffset) {
    // The axes come before the row check, so an empty chart still shows them. The check also keeps
    // DrawRowTicks from dividing by 0.
    DrawAxes();
    if (n <= 0) return false;
    DrawValueTicks(LargestOf(series, seriesCount, n));
    DrawRowTicks(names, n, nameOffset);
    return true;
  }

  // nameOffset: where a name starts right of its tick, in window position.
  void DrawRowTicks(RowNameList names, int n, int nameOffset) {
    dx = (window->width - 96) / n;
    // A name may take the width of two ticks because neighbours are written on different lines: dx
    // 40 gives (40 / 8) * 2 = 10 cells of 8 pixels.
    int cells = std::min((dx / 8) * 2, window->width - 80);
    for (int i = 0; i < n; ++i) {
      const int x = x0 + i * dx;
      canvas.Line(x, y0, x, y0 + 4);
      // The last name has no neighbour to its right and may run to screen column 624: starting at
      // 560 it gets 8 cells. The lower bound of 0 keeps a negative count from wrapping in the
      // unsigned cast.
      if (i == n - 1) cells = std::max(0, (624 - (window->x + i * dx + nameOffset)) / 8);
      const bool odd = i % 2 != 0;
      WindowTextField(window, Rel(i * dx + nameOffset), Rel(window->height - (odd ? 36 : 54)),
                      names[i], odd ? kOddLabelColour : kLabelColour, kChartBackground,
                      static_cast<uint16_t>(cells));
    }
  }
};

// Runs through the colours 8 to 15, beginning with 9 for series 0 and 10 for series 1.
uint8_t SeriesColour(int s) {
  return static_cast<uint8_t>((s + 1) % 8 + 8);
}

uint8_t LineChart(ScreenWindow* window, RowNameList names, const double* const series[],
                  int seriesCount, int n, const char* const titles[]) {
  if (window == nullptr) return 1;
  AxisChart chart(window);
  if (!chart.DrawFrame(names, series, seriesCount, n, 24)) return 1;
  for (int s = 0; s < seriesCount; ++s) {
    chart.canvas.SetColour(seriesCount == 1 ? kLineColour : SeriesColour(s));
    // Each segment joins two neighbouring rows, so a single row draws no line.
    for (int i = 0; i + 1 < n; ++i) {
      chart.canvas.Line(chart.x0 + i * chart.dx, chart.y0 - HeightOf(series[s][i], chart.scale),
                        chart.x0 + (i + 1) * chart.dx,
                        chart.y0 - HeightOf(series[s][i + 1], chart.scale));
    }
    if (titles == nullptr) continue;
    const int legendY = window->y + 18 * (s + 1);
    chart.canvas.Line(window->x + window->width - 128, legendY, window->x + window->width - 112,
                      legendY);
    WindowTextField(window, Rel(window->width - 112), Rel(18 * s), titles[s], kLabelColour,
                    kChartBackground, 10);
  }
  return 0;
}

uint8_t BarChart(ScreenWindow* window, RowNameList names, const double* const series[],
                 int seriesCount, int n, const char* const titles[]) {
  if (window == nullptr) return 1;
  AxisChart chart(window);
  if (!chart.DrawFrame(names, series, seriesCount, n, 60)) return 1;
  const int dx = chart.dx;
  for (int s = 0; s < seriesCount; ++s) {
    for (int i = 0; i < n; ++i) {
      const int b = HeightOf(series[s][i], chart.scale);
      if (seriesCount == 1) {
        // Two thirds of dx for the body leave room for its depth: dx 40 gives a width of 26 and a
        // depth of 8, which ends before the next tick.
        DrawBlock(chart.canvas, chart.x0 + 1 + i * dx, chart.y0 - b, (2 * dx) / 3, b,
                  static_cast<uint8_t>(i % 8 + 8));
      } else {
        // Two series share the distance of one row: with dx 40 the second starts 20 pixels after
        // the first, whose 13 pixels of body and 4 of depth stay clear of it.
        DrawBlock(chart.canvas, chart.x0 + 1 + i * dx + (dx * s) / 2, chart.y0 - b,
                  (2 * dx) / (2 * 3), b, SeriesColour(s));
      }
    }
    if (titles == nullptr) continue;
    chart.canvas.SetColour(SeriesColour(s));
    for (int k = 0; k < 16; ++k) {
      const int y = window->y + 18 * s + 8 + k;
      chart.canvas.Line(window->x + window->width - 128, y, window->x + window->width - 112, y);
    }
    WindowTextField(window, Rel(window->width - 112), Rel(18 * s), titles[s], kLabelColour,
                    kChartBackground, 10);
  }
  return 0;
}

}  // namespace

ClipRect ChartArea(const ScreenWindow& window) {
  return {window.x + kFrame, window.y + kFrame, window.x + window.width - kFrame,
          window.y + window.height - kFrame};
}

void DrawBlock(ChartCanvas& canvas, int x, int y, int w, int h, uint8_t colour) {
  // A width under 3 gives a depth of 0 and so a bar without a top or right face.
  const int depth = w / 3;
  if (h <= 0) h = 1;
  if (w <= 0) w = 1;
  canvas.SolidRect(x, y, w, h, colour);
  // Each step moves one pixel right and one up, which slants both faces at 45 degrees.
  for (int k = 0; k < depth; ++k) {
    canvas.DitherHLine(x + k, y - k, w, colour, 1);
    canvas.DitherVLine(x + w + k, y - k, h, colour, 0);
  }
}

uint8_t DrawPieChart(ScreenWindow* window, RowNameList names, const double* values,
                     const uint8_t* explode, int n) {
  if (window == nullptr) return 1;
  constexpr int kCentreX = 320, kCentreY = 240, kRadius = 100;
  ChartCanvas canvas(ChartArea(*window));
  const int x = window->x, y = window->y, w = window->width;
  // The pie is built over the positive values: a negative share has no
  // slice, as a share of 0 has none.
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += std::max(values[i], 0.0);
  int legendTop = y + 8;
  const int legendLeft = x + w - 96;
  int start = 0;
  for (int i = 0; i < n; ++i) {
    // Set even for a row without a slice, because the legend square below is filled with the same
    // style. The pairs of pattern and colour repeat after 40 rows.
    canvas.SetFillStyle(static_cast<uint8_t>(i % 10 + 1), static_cast<uint8_t>(i % 8 + 8));
    const double ratio = sum > 0 ? std::max(values[i], 0.0) / sum : 0;
    // Rounded down to whole degrees, so the angles may add up to less than 360: seven equal shares
    // give 51 each, 357 together. An unexploded last slice is therefore drawn on to 360 and closes
    // the gap.
    const int angle = static_cast<int>(std::floor(ratio * 360));
    if (angle > 0) {
      if (explode[i]) {
        canvas.PieSlice(kCentreX + 10, kCentreY - 5, start, start + angle, kRadius);
      } else {
        canvas.PieSlice(kCentreX, kCentreY, start, i == n - 1 ? 360 : start + angle, kRadius);
      }
    }
    // The label stands outside the circle at the middle of the slice, and the quadrant decides to
    // which side it is moved. A slice from 90 to 150 has its middle at 120 and its label at 222,
    // 105 on the screen.
    const int mid = (2 * start + angle) / 2;
    const double rad = mid * std::numbers::pi / 180.0;
    const double cx = kRadius * std::cos(rad), cy = kRadius * std::sin(rad);
    double lx = kCentreX + cx + 16, ly = kCentreY - cy + 16;
    if (mid < 90) {
      ly = kCentreY - cy - 32;
    } else if (mid < 180) {
      lx = kCentreX + cx - 48;
      ly = kCentreY - cy - 48;
    } else if (mid < 270) {
      lx = kCentreX + cx - 48;
    }
    int labelX = static_cast<int>(lx), labelY = static_cast<int>(ly);
    if (labelX < 152) labelX = 152;
    if (labelX > 544) labelX = 496;
    if (labelY < 72) labelY = 72;
    // Under the pie a label can come to 240 + 100 + 16 = 356 and is lifted to 342.
    if (labelY > 342) labelY = 342;
    WindowTextOpaque(window, Rel(labelX - x), Rel(labelY - y), FormatPercent(ratio).c_str(),
                     kLabelColour, kChartBackground);
    // Later rows keep their slice and percentage but get no legend line.
    if (i < 20) {
      WindowTextField(window, Rel(w - 80), Rel(18 * i), names[i], kLabelColour, kChartBackground,
                      8);
      const ChartPoint square[] = {{legendLeft, legendTop},
                                   {legendLeft, legendTop + 16},
                                   {legendLeft + 16, legendTop + 16},
                                   {legendLeft + 16, legendTop}};
      canvas.FillPolygon(square);
      legendTop += 18;
    }
    start += angle;
  }
  return 0;
}

uint8_t DrawLineChart(ScreenWindow* window, RowNameList names, const double* values, int n) {
  const double* const series[1] = {values};
  return LineChart(window, names, series, 1, n, nullptr);
}

// The series count follows n here but precedes it in LineChart. It is clamped because series and
// titles hold two entries; with rows present, a count of 0 draws the frame alone and returns 0.
uint8_t DrawLineChart2(ScreenWindow* window, RowNameList names, const double* const series[2],
                       int n, int seriesCount, const char* const titles[2]) {
  return LineChart(window, names, series, std::clamp(seriesCount, 0, 2), n, titles);
}

uint8_t DrawBarChart(ScreenWindow* window, RowNameList names, const double* values, int n) {
  const double* const series[1] = {values};
  return BarChart(window, names, series, 1, n, nullptr);
}

uint8_t DrawBarChart2(ScreenWindow* window, RowNameList names, const double* const series[2], int n,
                      int seriesCount, const char* const titles[2]) {
  return BarChart(window, names, series, std::clamp(seriesCount, 0, 2), n, titles);
}

}  // namespace qh
