// The statistics charts: a pie of the rows' shares, and line and bar charts
// of one or two series (the statistics and the comparison period) over the
// rows, drawn into the chart window with their axes, labels and legends.
// Nothing is drawn outside the window's frame; negative values stand on the
// base line and take no part of the pie.
#pragma once
#include <cstdint>

#include "screen/ChartDrawing.h"
#include "screen/Window.h"
#include "statistics/StatisticsPeriods.h"

namespace qh {

using RowNameList = const char (*)[kRowNameSize];

// Each returns 0, or 1 when nothing could be drawn (no window, or a line or
// bar chart of no rows, which draws only its axes).
uint8_t DrawPieChart(ScreenWindow* window, RowNameList names, const double* values,
                     const uint8_t* explode, int n);
uint8_t DrawLineChart(ScreenWindow* window, RowNameList names, const double* values, int n);
uint8_t DrawLineChart2(ScreenWindow* window, RowNameList names, const double* const series[2],
                       int n, int seriesCount, const char* const titles[2]);
uint8_t DrawBarChart(ScreenWindow* window, RowNameList names, const double* values, int n);
uint8_t DrawBarChart2(ScreenWindow* window, RowNameList names, const double* const series[2], int n,
                      int seriesCount, const char* const titles[2]);

// One bar with depth: the body, a top face and a right face w / 3 pixels
// deep in dark-grey dither; a height or width of 0 is drawn as 1.
void DrawBlock(ChartCanvas& canvas, int x, int y, int w, int h, uint8_t colour);

// The part of the screen a chart in the window may draw on: inside its frame.
ClipRect ChartArea(const ScreenWindow& window);

}  // namespace qh
