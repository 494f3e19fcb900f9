# The font tables the program carries, generated into the build tree from
# Debian font files by tools/make_fonts.cpp (a small host program) and
# compiled into the static library qh_fonts. Nothing reads a font file at
# run time.
find_package(ZLIB REQUIRED)

set(QIHENG_ASCII_FONT /usr/share/consolefonts/def2_8x16.psf.gz CACHE FILEPATH
    "PSF1 8 x 16 console font for the ASCII glyphs (package console-data)")
set(QIHENG_HANZI_FONT /usr/share/fonts/X11/misc/guob16.pcf.gz CACHE FILEPATH
    "GB2312 16 x 16 PCF bitmap font (package xfonts-intl-chinese)")
foreach(font IN ITEMS ${QIHENG_ASCII_FONT} ${QIHENG_HANZI_FONT})
  if(NOT EXISTS ${font})
    message(FATAL_ERROR "Font file ${font} is missing; run tools/install-deps.sh")
  endif()
endforeach()

add_executable(qh_make_fonts ${CMAKE_SOURCE_DIR}/tools/make_fonts.cpp)
target_include_directories(qh_make_fonts PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(qh_make_fonts PRIVATE ZLIB::ZLIB)

set(font_tables ${CMAKE_BINARY_DIR}/generated/FontTables.cpp)
add_custom_command(
  OUTPUT ${font_tables}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND qh_make_fonts ${QIHENG_ASCII_FONT} ${QIHENG_HANZI_FONT} ${font_tables}
  DEPENDS qh_make_fonts ${QIHENG_ASCII_FONT} ${QIHENG_HANZI_FONT}
  COMMENT "Generating the font tables"
  VERBATIM)

add_library(qh_fonts STATIC ${font_tables})
target_include_directories(qh_fonts PRIVATE ${CMAKE_SOURCE_DIR}/src)
