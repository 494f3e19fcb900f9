/*
 * Writes the screen to a PNG file with four bits a pixel, by way of libpng. The composed pixels
 * are packed into rows and the palette is built first; libpng's structures come after, so its
 * error jump passes over no C++ object still being made. A file that cannot be opened gives false,
 * and a failure inside libpng also removes the partly written file.
 */
#include "platform/Png.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "platform/Composition.h"

namespace qh {

bool WritePng(const Framebuffer& screen, const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  // The shot shows what the display shows, text being composed included.
  ScreenPixels shown;
  PixelsWithComposition(screen, shown);
  const auto at = [&shown](int x, int y) {
    return shown[static_cast<size_t>(y) * kScreenWidth + x];
  };
  // Two pixels a byte: 16 colours fit four bits.
  std::vector<png_byte> rows(static_cast<size_t>(kScreenWidth / 2) * kScreenHeight);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; x += 2) {
      // The left pixel takes the high four bits: colours 3 and 12 side by side pack to 0x3C.
      rows[static_cast<size_t>(y) * (kScreenWidth / 2) + x / 2] =
          static_cast<png_byte>(((at(x, y) & 0x0F) << 4) | (at(x + 1, y) & 0x0F));
    }
  }
  std::vector<png_bytep> rowPointers(kScreenHeight);
  for (int y = 0; y < kScreenHeight; ++y) {
    rowPointers[y] = rows.data() + static_cast<size_t>(y) * (kScreenWidth / 2);
  }
  png_color palette[16];
  for (int i = 0; i < 16; ++i) {
    // Each cast keeps the low eight bits, so an entry of 0xAA5500 splits into 0xAA, 0x55 and 0x00.
    palette[i].red = static_cast<png_byte>(kVgaPalette[i] >> 16);
    palette[i].green = static_cast<png_byte>(kVgaPalette[i] >> 8);
    palette[i].blue = static_cast<png_byte>(kVgaPalette[i]);
  }

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  // A null png leaves info null too, so one test covers both failed allocations.
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    std::fclose(file);
    std::remove(path.c_str());
    return false;
  }
  // libpng reports a failure by jumping back here; nothing below owns more
  // than what is cleaned up in this branch.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    std::remove(path.c_str());
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 4, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, 16);
  png_set_rows(png, info, rowPointers.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may reach the disk only at the close, so its result decides success.
  return std::fclose(file) == 0;
}

}  // namespace qh
