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

add_library(findrect_formats STATIC
  ${PROJECT_SOURCE_DIR}/imageio/format_sniff.cpp
  ${PROJECT_SOURCE_DIR}/imageio/picture_metadata.cpp
  ${PROJECT_SOURCE_DIR}/imageio/pixel_limit.cpp
  ${PROJECT_SOURCE_DIR}/imageio/webp_decode.cpp
  ${PROJECT_SOURCE_DIR}/imageio/heif_decode.cpp
  ${PROJECT_SOURCE_DIR}/imageio/tiff_decode.cpp
  ${PROJECT_SOURCE_DIR}/imageio/rgb_resize.cpp
  ${PROJECT_SOURCE_DIR}/imageio/exif_rewrite.cpp
  ${PROJECT_SOURCE_DIR}/imageio/webp_encode.cpp)
target_include_directories(findrect_formats PUBLIC ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(findrect_formats PUBLIC findrect_imageio PkgConfig::WEBP PkgConfig::HEIF PkgConfig::TIFF PkgConfig::SWSCALE)
target_compile_definitions(findrect_formats PUBLIC FINDRECT_HAVE_EXTRA_FORMATS=1)
