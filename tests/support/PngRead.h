// Screenshots read back with libpng, for the tests that look at the pixels
// the program wrote: each pixel as its palette index, which is the
// surface's colour number.
#pragma once
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

namespace qh::test {

struct ReadImage {
  png_uint_32 width = 0, height = 0;
  int colourType = -1;
  std::vector<png_color> palette;
  std::vector<std::vector<png_byte>> rows;  // one palette index a pixel
};

inline bool ReadPng(const std::string& path, ReadImage& image) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_read_png(png, info, PNG_TRANSFORM_PACKING, nullptr);
  image.width = png_get_image_width(png, info);
  image.height = png_get_image_height(png, info);
  image.colourType = png_get_color_type(png, info);
  png_colorp palette = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &palette, &count)) image.palette.assign(palette, palette + count);
  png_bytepp rows = png_get_rows(png, info);
  for (png_uint_32 y = 0; y < image.height; ++y) {
    image.rows.emplace_back(rows[y], rows[y] + image.width);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return true;
}

}  // namespace qh::test
