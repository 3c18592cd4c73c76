# SPDX-License-Identifier: Apache-2.0
# Picture formats beyond JPEG and PNG: WebP (libwebp), HEIF/HEIC/AVIF
# (libheif) and TIFF (libtiff), each found through pkg-config, and the
# sniffing that picks a decoder by a file's first bytes; resizing through
# libswscale.
# Cross builds leave them out by default: their sysroots carry only the
# JPEG/PNG stack the core's tests need, and the extra codecs add no arithmetic
# of the library's own to check on another processor. Code that uses them
# checks FINDRECT_HAVE_EXTRA_FORMATS.
if(CMAKE_CROSSCOMPILING)
  set(_extra_formats_default OFF)
else()
  set(_extra_formats_default ON)
endif()
option(FINDRECT_EXTRA_FORMATS "Read WebP, HEIF/AVIF and TIFF and resize thumbnails (libwebp, libheif, libtiff, libswscale)"
       ${_extra_formats_default})
if(NOT FINDRECT_EXTRA_FORMATS)
  message(STATUS "WebP, HEIF/AVIF and TIFF support and resizing left out (FINDRECT_EXTRA_FORMATS=OFF)")
  return()
endif()
find_package(PkgConfig REQUIRED)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp libwebpdemux libwebpmux)
pkg_check_modules(HEIF REQUIRED IMPORTED_TARGET libheif)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4>=4.5)
pkg_check_modules(SWSCALE REQUIRED IMPORTED_TARGET libswscale)

# The decoders join the imageio library itself, so every caller of
# DecodeImage reads these formats; findrect_formats carries the codecs'
# headers to the tests that make pictures with them.
target_sources(findrect_imageio PRIVATE
  webp_decode.cpp
  heif_decode.cpp
  tiff_decode.cpp
  rgb_resize.cpp
  webp_encode.cpp)
target_link_libraries(findrect_imageio PRIVATE PkgConfig::WEBP PkgConfig::HEIF PkgConfig::TIFF PkgConfig::SWSCALE)
target_compile_definitions(findrect_imageio PUBLIC FINDRECT_HAVE_EXTRA_FORMATS=1)
# Converting colours to sRGB (findrect --colour srgb) through lcms2, where it
# is installed; without it the tool refuses that option in words.
pkg_check_modules(LCMS2 IMPORTED_TARGET lcms2)
if(LCMS2_FOUND)
  target_sources(findrect_imageio PRIVATE colour_convert.cpp)
  target_link_libraries(findrect_imageio PRIVATE PkgConfig::LCMS2)
  target_compile_definitions(findrect_imageio PUBLIC FINDRECT_HAVE_LCMS2=1)
else()
  message(STATUS "lcms2 not found: findrect --colour srgb left out")
endif()
add_library(findrect_formats INTERFACE)
target_link_libraries(findrect_formats INTERFACE findrect_imageio PkgConfig::WEBP PkgConfig::HEIF PkgConfig::TIFF
                      PkgConfig::SWSCALE)
