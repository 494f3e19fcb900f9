/*
 * Draws chart shapes into the machine's screen surface, keeping them inside a clip rectangle.
 * PieSlice turns an arc into points for FillPolygon, which fills row by row through FillSpan and
 * then outlines through Line, so the outline lies over the fill. Plot clips lines pixel by pixel,
 * while CutRun clips spans and rectangles as whole runs. Colour and fill style stay on the canvas
 * between calls.
 */
#include "screen/ChartDrawing.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/Machine.h"
#include "screen/Surface.h"

namespace qh {

// The index is the pattern number given to SetFillStyle, so the order of the entries must stay.
const std::array<FillPatternRows, kFillPatternCount> kFillPatterns = {{
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // empty
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // solid
    {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00},  // horizontal lines
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // light slashes
    {0x07, 0x0E, 0x1C, 0x38, 0x70, 0xE0, 0xC1, 0x83},  // thick slashes
    {0xE0, 0x70, 0x38, 0x1C, 0x0E, 0x07, 0x83, 0xC1},  // thick back-slashes
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // light back-slashes
    {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88},  // hatch
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // cross-hatch
    {0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33},  // interleaving lines
    {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00},  // widely spaced dots
}};

namespace {

constexpr uint8_t kBackgroundColour = 0;

// The part of [from, from + length) that lies in [low, high).
bool CutRun(int& from, int& length, int low, int high) {
  // The end is taken before from moves, since length counts from the old start: from -5 with
  // length 20 in [0, 10) gives from 0, length 10.
  int end = std::min(from + length, high);
  from = std::max(from, low);
  length = end - from;
  return length > 0;
}

constexpr int kLongLine = 4096;

// Cuts the line to the part inside the rectangle (Liang-Barsky), the ends
// rounded to whole pixels; false when no part of it is inside.
bool CutLine(int& x0, int& y0, int& x1, int& y1, const ClipRect& clip) {
  const double dx = static_cast<double>(x1) - x0, dy = static_cast<double>(y1) - y0;
  double low = 0, high = 1;
  // Entries go left, right, top, bottom; the point at t is inside an edge when t * p <= q. A zero
  // p means the line runs parallel to it.
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {static_cast<double>(x0) - clip.left, clip.right - 1.0 - x0,
                       static_cast<double>(y0) - clip.top, clip.bottom - 1.0 - y0};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    // Negative p enters across the edge, positive p leaves. From (-10000, 5) to (10000, 5) with
    // left 0 and right 640, low becomes 0.5 and high 0.53195, so x runs from 0 to 639.
    if (p[i] < 0) {
      low = std::max(low, t);
    } else {
      high = std::min(high, t);
    }
  }
  if (low > high) return false;
  const int ox = x0, oy = y0;
  x0 = static_cast<int>(std::lround(ox + low * dx));
  y0 = static_cast<int>(std::lround(oy + low * dy));
  x1 = static_cast<int>(std::lround(ox + high * dx));
  y1 = static_cast<int>(std::lround(oy + high * dy));
  return true;
}

}  // namespace

ChartCanvas::ChartCanvas(ClipRect clip) : clip_(clip) {
  // Left and top are settled first because they bound right and bottom from below; a reversed
  // rectangle becomes an empty one.
  clip_.left = std::clamp(clip_.left, 0, kScreenWidth);
  clip_.right = std::clamp(clip_.right, clip_.left, kScreenWidth);
  clip_.top = std::clamp(clip_.top, 0, kScreenHeight);
  clip_.bottom = std::clamp(clip_.bottom, clip_.top, kScreenHeight);
}

void ChartCanvas::SetFillStyle(uint8_t pattern, uint8_t colour) {
  pattern_ = pattern < kFillPatternCount ? pattern : 1;
  fillColour_ = colour & 0x0F;
}

void ChartCanvas::Plot(int x, int y, uint8_t colour) {
  if (clip_.Contains(x, y)) TheMachine().screen.At(x, y) = colour;
}

void ChartCanvas::Line(int x0, int y0, int x1, int y1) {
  if (std::max(x0, x1) < clip_.left || std::min(x0, x1) >= clip_.right ||
      std::max(y0, y1) < clip_.top || std::min(y0, y1) >= clip_.bottom) {
    return;
  }
  // A line that runs far beyond the screen is first cut to the clip
  // rectangle, so that its walk stays short; ordinary lines are walked
  // whole, which keeps every pixel of them exact.
  if (std::max(std::abs(int64_t{x1} - x0), std::abs(int64_t{y1} - y0)) > kLongLine &&
      !CutLine(x0, y0, x1, y1, clip_)) {
    return;
  }
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  // Both tests use the error from before the step, so one pass can move in x and y together. From
  // (0, 0) to (3, 1) err starts at 2 and the pixels are (0, 0), (1, 0), (2, 1), (3, 1).
  for (int err = dx + dy;;) {
    Plot(x0, y0, colour_);
    if (x0 == x1 && y0 == y1) return;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

void ChartCanvas::FillSpan(int y, int x0, int x1) {
  int length = x1 - x0;
  if (y < clip_.top || y >= clip_.bottom || !CutRun(x0, length, clip_.left, clip_.right)) return;
  // The pattern is anchored to the screen, not to the shape, so neighbouring fills line up; column
  // 10 reads bit 5.
  const uint8_t rowBits = kFillPatterns[pattern_][y & 7];
  uint8_t* row = &TheMachine().screen.At(0, y);
  for (int x = x0; x < x0 + length; ++x) {
    row[x] = (rowBits >> (7 - (x & 7))) & 1 ? fillColour_ : kBackgroundColour;
  }
}

void ChartCanvas::FillPolygon(std::span<const ChartPoint> points) {
  if (points.empty()) return;
  int minY = points[0].y, maxY = points[0].y;
  for (const ChartPoint& p : points) {
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  minY = std::max(minY, clip_.top);
  maxY = std::min(maxY, clip_.bottom - 1);
  std::vector<double> crossings;
  for (int y = minY; y <= maxY; ++y) {
    // Vertices have whole coordinates, so a centre at y + 0.5 never meets one: horizontal edges
    // drop out before the division and crossings come in pairs.
    const double centre = y + 0.5;
    crossings.clear();
    for (size_t i = 0; i < points.size(); ++i) {
      const ChartPoint& a = points[i];
      const ChartPoint& b = points[(i + 1) % points.size()];
      if ((a.y <= centre) == (b.y <= centre)) continue;
      crossings.push_back(a.x + (centre - a.y) * (b.x - a.x) / (b.y - a.y));
    }
    std::sort(crossings.begin(), crossings.end());
    // In a square from 0 to 4 the crossings 0 and 4 fill pixels 0 to 3; the outline adds column 4.
    for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
      // Pixels whose centres x + 0.5 lie between the two crossings.
      FillSpan(y, static_cast<int>(std::ceil(crossings[i] - 0.5)),
               static_cast<int>(std::ceil(crossings[i + 1] - 0.5)));
    }
  }
  for (size_t i = 0; i < points.size(); ++i) {
    const ChartPoint& a = points[i];
    const ChartPoint& b = points[(i + 1) % points.size()];
    Line(a.x, a.y, b.x, b.y);
  }
}

void ChartCanvas::PieSlice(int cx, int cy, int startDegrees, int endDegrees, int radius) {
  // The order of the angles does not matter, so a slice across 0 degrees must be given as 330 to
  // 390; 330 to 30 draws the other 300 degrees.
  if (endDegrees < startDegrees) std::swap(startDegrees, endDegrees);
  const bool whole = endDegrees - startDegrees >= 360;
  if (whole) endDegrees = startDegrees + 360;
  std::vector<ChartPoint> points;
  points.reserve(static_cast<size_t>(endDegrees - startDegrees) + 2);
  // A full circle leaves out the centre, or the outline would show a radius.
  if (!whole) points.push_back({cx, cy});
  for (int a = startDegrees; a <= endDegrees; ++a) {
    // The point at 360 degrees would repeat the first.
    if (whole && a == endDegrees) break;
    const double rad = a * std::numbers::pi / 180.0;
    points.push_back({cx + static_cast<int>(std::lround(radius * std::cos(rad))),
                      cy - static_cast<int>(std::lround(radius * std::sin(rad)))});
  }
  FillPolygon(points);
}

void ChartCanvas::SolidRect(int x, int y, int w, int h, uint8_t colour) {
  // Cutting comes before the casts, where a negative coordinate would wrap: -5 would become 65531.
  if (!CutRun(x, w, clip_.left, clip_.right) || !CutRun(y, h, clip_.top, clip_.bottom)) return;
  FillRect(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(w),
           static_cast<uint16_t>(h), colour);
}

void ChartCanvas::DitherHLine(int x, int y, int length, uint8_t colour, uint8_t shade) {
  if (y < clip_.top || y >= clip_.bottom || !CutRun(x, length, clip_.left, clip_.right)) return;
  DrawDitherHLine(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(length),
                  colour, shade);
}

void ChartCanvas::DitherVLine(int x, int y, int length, uint8_t colour, uint8_t shade) {
  if (x < clip_.left || x >= clip_.right || !CutRun(y, length, clip_.top, clip_.bottom)) return;
  DrawDitherVLine(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(length),
                  colour, shade);
}

}  // namespace qh
