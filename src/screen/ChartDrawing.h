// Chart drawing: lines, filled polygons and filled pie slices in ten 8 x 8
// fill patterns, all kept inside one clip rectangle, for the statistics
// charts. The drawing colour outlines and draws lines; the fill style
// fills. Pixels a pattern leaves clear take the background colour 0, as
// pattern fills always did on this screen. Coordinates are signed, so
// shapes that reach past the clip rectangle or the screen are cut there.
#pragma once
#include <array>
#include <cstdint>
#include <span>

namespace qh {

// The fill patterns: 0 empty (background only), 1 solid, 2 horizontal
// lines, 3 light slashes, 4 thick slashes, 5 thick back-slashes, 6 light
// back-slashes, 7 hatch, 8 cross-hatch, 9 interleaving lines, 10 widely
// spaced dots. Row r of a pattern lies on screen rows y with y mod 8 = r;
// bit 7 is column x mod 8 = 0.
constexpr int kFillPatternCount = 11;
using FillPatternRows = std::array<uint8_t, 8>;
extern const std::array<FillPatternRows, kFillPatternCount> kFillPatterns;

// A rectangle of pixels: left and top inside, right and bottom outside.
struct ClipRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

struct ChartPoint {
  int x = 0, y = 0;
};

class ChartCanvas {
 public:
  // The clip rectangle is cut to the screen.
  explicit ChartCanvas(ClipRect clip);

  const ClipRect& Clip() const { return clip_; }
  void SetColour(uint8_t colour) { colour_ = colour & 0x0F; }
  uint8_t Colour() const { return colour_; }
  // A pattern outside 0-10 is taken as solid.
  void SetFillStyle(uint8_t pattern, uint8_t colour);
  uint8_t FillPattern() const { return pattern_; }
  uint8_t FillColour() const { return fillColour_; }

  // A line in the drawing colour, both end points included.
  void Line(int x0, int y0, int x1, int y1);
  // Fills the polygon (even-odd rule, a pixel belongs to it when its
  // centre does) with the fill style and outlines it in the drawing colour.
  void FillPolygon(std::span<const ChartPoint> points);
  // A pie slice of the circle round (cx, cy): angles in degrees counter-
  // clockwise from the positive x direction, the screen's y axis pointing
  // down; filled and outlined as a polygon whose arc has a point for every
  // degree. end - start of 360 or more is the whole circle.
  void PieSlice(int cx, int cy, int startDegrees, int endDegrees, int radius);

  // The surface's solid fill and dithered lines, cut to the clip rectangle;
  // a height or width of 0 or below draws nothing.
  void SolidRect(int x, int y, int w, int h, uint8_t colour);
  void DitherHLine(int x, int y, int length, uint8_t colour, uint8_t shade);
  void DitherVLine(int x, int y, int length, uint8_t colour, uint8_t shade);

 private:
  void Plot(int x, int y, uint8_t colour);
  void FillSpan(int y, int x0, int x1);  // x0 .. x1 - 1 in the fill style

  ClipRect clip_;
  uint8_t colour_ = 15;
  uint8_t pattern_ = 1;
  uint8_t fillColour_ = 15;
};

}  // namespace qh
